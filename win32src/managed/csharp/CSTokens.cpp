// Token spellings for traces and operator messages.
#include "CSTokens.h"

#include <cstdio>

namespace {

const char* const csOnePunct[] = {".", "&", "+", "?", ":", "*", "(", ")", "@", ";", "{", "}", "<",
                                  ">", "-", "/", "%", "|", "!", "~", "^", "=", "[", "]", ","};

}  // namespace

const char* csTokSpelling(int tok) {
    if (tok >= Tok_DOT && tok <= Tok_COMMA) return csOnePunct[tok - Tok_DOT];
    switch (tok) {
        case Tok_SHL: return "<<";
        case Tok_SHR: return ">>";
        case Tok_EQ: return "==";
        case Tok_NE: return "!=";
        case Tok_LE: return "<=";
        case Tok_GE: return ">=";
        case Tok_ANDAND: return "&&";
        case Tok_OROR: return "||";
        case Tok_NULL: return "null";
        case Tok_CAST: return "cast";
        default: break;
    }
    // Per thread: evaluator threads of two processes may spell at once.
    thread_local char unspelled[32];
    std::snprintf(unspelled, sizeof unspelled, "?\?(%d)", tok);
    return unspelled;
}
