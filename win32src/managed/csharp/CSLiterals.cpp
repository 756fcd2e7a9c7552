// Literal constants: the value and element type a literal's text gives. Integers accumulate
// modulo 2^64 and take the first of I4, U4, I8 and U8 that holds them unless a suffix decides;
// every real is a double whatever its suffix; strings and characters keep their escape sequences
// as written.
#include <cstdlib>
#include <cstring>
#include <string>

#include "CSNode.h"
#include "CSTokens.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"

namespace {

Node* csLitConst(uint8_t elemTy, uint32_t size, const void* data) {
    auto* p = new Node(NodeTy_CONST, 0);
    p->constant = new ElementVal(elemTy, size, data);
    return p;
}

int csLitHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Node* csLitInteger(const char* text) {
    const char* s = text;
    uint64_t v = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        for (s += 2; csLitHexDigit(*s) >= 0; ++s) v = v * 16 + uint64_t(csLitHexDigit(*s));
    } else {
        for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + uint64_t(*s - '0');
    }
    bool u = std::strpbrk(s, "uU") != nullptr;
    bool l = std::strpbrk(s, "lL") != nullptr;
    uint8_t ty;
    // A suffix chooses the family, and the value the width within it: 4294967296u is a U8, never a
    // U4 cut to 0, and a value past Int64's range with L is a U8 rather than a negative I8.
    if (u && l)
        ty = ELEMENT_TYPE_U8;
    else if (l)
        ty = v <= 0x7FFFFFFFFFFFFFFFu ? ELEMENT_TYPE_I8 : ELEMENT_TYPE_U8;
    else if (u)
        ty = v <= 0xFFFFFFFFu ? ELEMENT_TYPE_U4 : ELEMENT_TYPE_U8;
    else if (v <= 0x7FFFFFFFu)
        ty = ELEMENT_TYPE_I4;
    else if (v <= 0xFFFFFFFFu)
        ty = ELEMENT_TYPE_U4;
    else if (v <= 0x7FFFFFFFFFFFFFFFu)
        ty = ELEMENT_TYPE_I8;
    else
        ty = ELEMENT_TYPE_U8;
    uint32_t size = ty == ELEMENT_TYPE_I4 || ty == ELEMENT_TYPE_U4 ? 4 : 8;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (8 * i));
    return csLitConst(ty, size, bytes);
}

}  // namespace

Node* mkLit(int32_t tok, const char* text) {
    switch (tok) {
        case Tok_INTEGER_LIT: return csLitInteger(text);
        case Tok_REAL_LIT: {
            // The suffix letter ends the number.
            double d = std::strtod(text, nullptr);
            if (dbkDebugEnabled) dbkOds("mkLitFP %g from %s", d, text);
            return csLitConst(ELEMENT_TYPE_R8, 8, &d);
        }
        case Tok_STRING_LIT: {
            const char* open = std::strchr(text, '"');
            const char* close = std::strrchr(text, '"');
            std::string s = open && close > open ? std::string(open + 1, close) : std::string();
            if (dbkDebugEnabled) dbkOds("mkLitStr %s from %s", s.c_str(), text);
            return csLitConst(ELEMENT_TYPE_STRING, uint32_t(s.size() + 1), s.c_str());
        }
        case Tok_CHAR_LIT: {
            auto c = uint16_t(uint8_t(text[0] ? text[1] : 0));
            if (dbkDebugEnabled) dbkOds("mkLitChar %c from %s", char(c), text);
            return csLitConst(ELEMENT_TYPE_CHAR, 2, &c);
        }
        case Tok_TRUE:
        case Tok_FALSE: {
            uint8_t b = tok == Tok_TRUE ? 1 : 0;
            return csLitConst(ELEMENT_TYPE_BOOLEAN, 1, &b);
        }
        default: dbkAssertFct("!\"unrecognized literal type\"", __FILE__, __LINE__); return nullptr;
    }
}
