// The token lists of code insight: the one token expected, or every token of the expected
// classes, each as a pseudo-symbol whose name is the token's lower-cased text.

#include <cstring>

#include "error_recovery.h"
#include "memory.h"
#include "symbol.h"
#include "tamblor_lists.h"
#include "token_codes.h"

namespace {

// One past the last real symbol kind: a token, never a symbol of the program.
constexpr std::uint8_t kTokenPseudoKind = kSymKindCount;
constexpr std::uint8_t kKindOneToken = 9;

// The list of the last token request, kept until the next so that the IDE can read the names.
Symbol* tokSymList = nullptr;

void FreeTokenList() {
    while (tokSymList) {
        Symbol* next = tokSymList->next;
        MemFree(tokSymList);
        tokSymList = next;
    }
}

// The token's text without its quotes, lower-cased; quoted texts are spelled tokens, the others
// token classes.
Symbol* MakeTokenSymbol(TokenCode code, Symbol*** tail) {
    char text[kTokStrSize];
    TokStr(code, text);
    char* p = text;
    std::size_t n = std::strlen(p);
    bool spelled = n >= 2 && p[0] == '\'' && p[n - 1] == '\'';
    if (spelled) {
        ++p;
        n -= 2;
        p[n] = 0;
    }
    std::size_t size = static_cast<std::size_t>(kSymFixedSize) + n + 1;
    auto* s = static_cast<Symbol*>(MemAlloc(size));
    std::memset(static_cast<void*>(s), 0, size);
    s->kind = kTokenPseudoKind;
    s->flags = spelled ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        s->name[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    **tail = s;
    *tail = &s->next;
    return s;
}

}  // namespace

void ValidTokens(TamblorListOut* out) {
    FreeTokenList();
    Symbol** tail = &tokSymList;
    const TamblorResult* r = tamblorListRequest;
    for (int code = 0; code < kTokenCount; ++code) {
        auto c = static_cast<TokenCode>(code);
        bool wanted = r->kind == kKindOneToken ? code == r->expectedToken
                                               : ValidToken(static_cast<std::uint32_t>(r->tokenSet), c) != 0;
        if (!wanted) continue;
        Symbol* s = MakeTokenSymbol(c, &tail);
        TamblorStore(out, s, s->flags ? kMarkTokenClass : kMarkValid);
    }
}
