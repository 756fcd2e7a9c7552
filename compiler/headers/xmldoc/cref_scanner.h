#pragma once
// The tokens of a cref reference, read in place: the byte after each token is replaced by a NUL
// so that a word reads as a string, and put back before the next token is read, when an earlier
// state is restored and when the scan ends.

#include <cstdint>

// Token kinds: the end, a word, or the punctuation character itself: ( ) , . :
enum : std::uint8_t { kCRefEnd = 0, kCRefWord = 1 };

struct CRefScanState {
    char* tokenStart;  // null before the first token
    std::uint8_t kind;
    char* pos;  // the byte just after the token
    char savedByte;
};

// Starts on a writable NUL-terminated text and reads the first token.
void CRefScanCreate(CRefScanState* state, char* text);
std::uint8_t CRefScan(CRefScanState* state);
// Back to a copy taken of an earlier state.
void CRefScanRestore(CRefScanState* state, const CRefScanState* saved);
// The text as it was.
void CRefScanDestroy(CRefScanState* state);
