// A repeat count, then letters: each letter sets and clears format flags; F takes a digit count.

#include "format_specifiers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_output.h"
#include "scanner.h"
#include "scanner_code_pages.h"
#include "scanner_state.h"
#include "source_reader.h"

namespace {

constexpr std::int32_t kMaxRepeat = 16384;
constexpr int kMaxLetters = 775;
constexpr int kMaxDigits = 13;

struct LetterRule {
    char letter;
    std::uint16_t sets;
    std::uint16_t clears;
};
const LetterRule kLetterRules[] = {
    {'c', kFmtChar, kFmtString},
    {'d', kFmtDecimal, kFmtHex},
    {'e', kFmtExponent, 0},
    {'f', kFmtFloat, 0},
    {'h', kFmtHex, kFmtDecimal},
    {'x', kFmtHex, kFmtDecimal},
    {'m', kFmtMemory, kFmtFieldNames | kFmtPointer | kFmtDefaultPtr},
    {'p', kFmtPointer, kFmtDefaultPtr},
    {'r', kFmtFieldNames, 0},
    {'s', kFmtString, kFmtChar},
    {'~', kFmtTilde, 0},
};

}  // namespace

int ParseNumber(const char** cursor, std::int32_t* out, std::int32_t low, std::int32_t high) {
    // Behind a leading "0", so that no digits read as 0.
    char digits[kMaxDigits + 2] = "0";
    int count = 0;
    int failed = 0;
    const char* p = *cursor;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (count == kMaxDigits) {
            count = 0;
            failed = 1;
        }
        digits[1 + count++] = *p;
        digits[1 + count] = 0;
    }
    *cursor = p;
    char* end = nullptr;
    long long value = std::strtoll(digits, &end, 10);
    if (*end || value > INT32_MAX) failed = 1;
    *out = static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
    return failed;
}

void ParseFormatSpecifiers(FormatSpec* format) {
    Scan();
    format->repeat = 0;
    if (token.code == tNumber || token.code == tNumber64) {
        std::uint64_t value = token.code == tNumber ? token.value : token.int64Value;
        format->repeat = static_cast<std::int32_t>(value > kMaxRepeat ? kMaxRepeat : value);
        Scan();
    }
    if (token.code != tIdent) return;
    const char* p = token.text;
    for (int n = 0; *p; ++n) {
        if (n > kMaxLetters) InternalError("B", kBOptionsTooLong);
        char c = *p++;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        for (const LetterRule& rule : kLetterRules) {
            if (rule.letter != c) continue;
            format->flags = static_cast<std::uint16_t>((format->flags | rule.sets) & ~rule.clears);
            break;
        }
        if (c == 'f' && ParseNumber(&p, &format->digits, 2, 18)) break;
    }
}

void ParseOptionsString(const char* options, FormatSpec* format) {
    ScannerState saved = scannerState;
    Token savedToken = token;
    format->flags |= kFmtDefaultPtr;
    if (options) {
        OpenString(options);
        ParseFormatSpecifiers(format);
    }
    scannerState = saved;
    token = savedToken;
    ResetScannerCodePage();
}
