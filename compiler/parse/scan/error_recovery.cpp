// Syntax-error reports and skipping to stop sets.

#include "error_recovery.h"

#include <cstdio>

#include "code_insight.h"
#include "diagnostics.h"
#include "scanner.h"
#include "scanner_messages.h"
#include "string_buffers.h"

namespace {

// Reports syntax errors and moves the scanner to a token where parsing can go on. Stop sets are
// bit masks tested against classTab, which gives the classes of each token code. SkipTo and Skip
// report first and scan afterwards, so the message names the token that was found in the wrong
// place; Expected only reports.
struct StopSetText {
    std::uint32_t set;
    std::int32_t text;  // row of the general texts
};

// Sets are matched whole, not bit by bit: 0x30 has its own row besides 0x10 and 0x20. A new
// combination passed to SkipTo as set needs a row here, or StopSetName ends in an internal error.
constexpr StopSetText kStopSetTexts[] = {
    {0x1, 42},     {0x2, 43},     {0x4, 41},     {0xA, 44},     {0x10, 30},    {0x20, 31},
    {0x30, 35},    {0x40, 47},    {0x80, 38},    {0x110, 50},   {0x140, 37},   {0x180, 36},
    {0x300, 40},   {0x800, 45},   {0x2000, 46},  {0xA201, 73},  {0x10000, 48}, {0x10100, 91},
    {0x10300, 49}, {0x40280, 39}, {0x80100, 93}, {0x80180, 96}, {0x801C0, 97},
};

const char* StopSetName(std::uint32_t set) {
    for (const StopSetText& t : kStopSetTexts)
        if (t.set == set) return MsgText(MsgId(0, t.text));
    InternalError("S", kScanUnknownStopSet);
}

// The current token is tested first, so nothing is consumed when it already belongs to stop.
void ScanUntil(std::uint32_t stop) {
    while (!(classTab[token.code] & stop)) Scan();
}

void Quote(const char* name, char* buffer) { std::snprintf(buffer, kTokStrSize, "'%s'", name); }

}  // namespace

int ValidToken(std::uint32_t set, TokenCode code) { return (classTab[code] & set) != 0 ? 1 : 0; }

char* TokStr(TokenCode code, char* buffer) {
    switch (code) {
        case tIdent: strmaxcpy(buffer, MsgText(kTextIdentifier), kTokStrSize); break;
        case tNumber: strmaxcpy(buffer, MsgText(kTextNumber), kTokStrSize); break;
        case tReal: strmaxcpy(buffer, MsgText(kTextRealConstant), kTokStrSize); break;
        case tString:
        case tWideString: strmaxcpy(buffer, MsgText(kTextStringConstant), kTokStrSize); break;
        case tEndOfFile: strmaxcpy(buffer, MsgText(kTextEndOfFile), kTokStrSize); break;
        default: Quote(GetTokenString(code), buffer);
    }
    return buffer;
}

// Unlike TokStr, this shows an identifier's own text. The buffer must hold kTokStrSize bytes.
char* CurTokStr(char* buffer) {
    switch (token.code) {
        case tIdent: std::snprintf(buffer, kTokStrSize, "%s '%s'", MsgText(kTextIdentifierLower), token.text); break;
        case tNumber:
        case tNumber64: strmaxcpy(buffer, MsgText(kTextNumberLower), kTokStrSize); break;
        default: TokStr(token.code, buffer);
    }
    return buffer;
}

// With set 0 nothing is reported and the result is 0; the call then just skips to extra. cNoSkip
// in extra leaves the scanner where it is.
int SkipTo(std::uint32_t set, std::uint32_t extra) {
    if (set != 0) {
        const char* expected = StopSetName(set);
        char found[kTokStrSize];
        Error(kMsgExpectedButFound, expected, CurTokStr(found));
    }
    if (!(extra & cNoSkip)) {
        ScanUntil(set | extra | cAlwaysStop);
        if (token.code == tTamblorPoint) TamblorTokens(set | extra);
    }
    return ValidToken(set, token.code);
}

void Expected(TokenCode code) {
    if (token.code == tTamblorPoint) TamblorToken(code);
    char expected[kTokStrSize], found[kTokStrSize];
    Error(kMsgExpectedButFound, TokStr(code, expected), CurTokStr(found));
}

// The result holds the matching class bits, including those of cAlwaysStop, so non-zero alone does
// not mean that set was reached; callers have to test the bits.
std::uint32_t Skip(TokenCode code, std::uint32_t set) {
    Expected(code);
    ScanUntil(set | cAlwaysStop);
    return classTab[token.code] & (set | cAlwaysStop);
}
