#pragma once
// The scanner's two global records: the scanner state (position, reader, lines, conditional
// stacks, code pages) and the current token.

#include <cstdint>
#include <cstring>

#include "token_codes.h"

struct SourceReader;
struct TokenSnapshot;

struct ScannerState {
    // What an include saves and restores begins here.
    char* cur;
    char* limit;
    SourceReader* reader;
    ScannerState* outer;
    void* defines;
    std::int32_t line;
    std::int32_t srcLineBase;
    std::int32_t lineAtBase;
    std::int32_t insightLine;
    std::int32_t fileIndex;
    std::int32_t ifDepth;
    std::uint32_t skipBits;
    std::uint32_t ifKindBits;
    std::uint32_t takenBits;
    std::uint32_t elseSeenBits;
    std::int32_t ifLines[32];
    std::uint8_t scanMode;  // bit 0 quiet, bit 1 evaluating a conditional expression
    std::uint8_t unitKind;
    std::uint8_t breakNesting;
    std::uint8_t noKeywords;
    char fileName[260];
    std::uint32_t codePage;
    std::uint32_t ansiCodePage;
    TokenSnapshot* pushedBack;
};

enum : std::uint8_t { kScanQuiet = 0x1, kScanCondExpr = 0x2 };

constexpr int kMaxIdentLength = 255;
constexpr int kTokenTextSize = 768;
constexpr int kTokenWideSize = 257;

struct Token {
    TokenCode code;
    char* start;
    std::int32_t column;
    std::uint8_t hash;
    std::uint8_t noKeywordScan;
    std::uint32_t value;
    long double realValue;
    std::uint64_t int64Value;
    std::int32_t length;
    std::int32_t wideLength;
    char text[kTokenTextSize];
    char16_t wideText[kTokenWideSize];
};

extern ScannerState scannerState;
extern Token token;

// Copies the current token's text through its terminator into a buffer of kTokenTextSize: a name
// kept across Scan costs its own length, not the whole buffer, on every identifier.
inline void CopyTokenText(char* to) { std::memcpy(to, token.text, std::strlen(token.text) + 1); }

// True while the scanner's own diagnostics are suppressed: quiet mode or skipped text.
bool ScannerQuiet();
// True while conditional text is skipped.
bool ScannerSkipping();
