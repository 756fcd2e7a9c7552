// The in-place scanner of cref references.

#include "cref_scanner.h"

#include <cstring>

namespace {

bool CsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool CsPunctuation(char c) { return c != '\0' && std::strchr("(),.:", c) != nullptr; }

void CsPutBack(CRefScanState* state) {
    if (state->tokenStart) *state->pos = state->savedByte;
}

}  // namespace

void CRefScanCreate(CRefScanState* state, char* text) {
    state->tokenStart = nullptr;
    state->kind = kCRefEnd;
    state->pos = text;
    state->savedByte = *text;
    CRefScan(state);
}

std::uint8_t CRefScan(CRefScanState* state) {
    CsPutBack(state);
    char* p = state->pos;
    while (CsSpace(*p)) ++p;
    state->tokenStart = p;
    if (*p == '\0') {
        state->kind = kCRefEnd;
    } else if (CsPunctuation(*p)) {
        state->kind = static_cast<std::uint8_t>(*p++);
    } else {
        // Bytes from 0x80 up always belong to the word.
        while (*p && !CsSpace(*p) && !CsPunctuation(*p)) ++p;
        state->kind = kCRefWord;
    }
    state->pos = p;
    state->savedByte = *p;
    *p = '\0';
    return state->kind;
}

void CRefScanRestore(CRefScanState* state, const CRefScanState* saved) {
    CsPutBack(state);
    *state = *saved;
    if (state->tokenStart) *state->pos = '\0';
}

void CRefScanDestroy(CRefScanState* state) {
    CsPutBack(state);
    state->tokenStart = nullptr;
}
