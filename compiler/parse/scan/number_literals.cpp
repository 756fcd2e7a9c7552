// Integer literals (decimal and hexadecimal, 32 or 64 bits) and real literals.

#include <cfloat>
#include <cstring>

#include "decimal_reals.h"

#include "name_hash.h"
#include "diagnostics.h"
#include "scanner_internals.h"
#include "scanner_messages.h"
#include "scanner_state.h"

// token.realValue holds the 80-bit extended format.
static_assert(LDBL_MANT_DIG == 64);

namespace {

constexpr std::int32_t kMaxDigits = 765;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool IsNumberLetter(char c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26u || c == '_'; }

bool Silent() { return (scannerState.scanMode & kScanQuiet) != 0 || ScannerSkipping(); }

void Append(std::int32_t* n, char c) {
    if (*n < kMaxDigits) token.text[(*n)++] = c;
}

void TooLarge() {
    if (!Silent()) Error(kMsgIntegerTooLarge);
    token.int64Value = ~std::uint64_t{0};
}

void ConvertDecToInt64() {
    std::uint64_t v = 0;
    for (const char* d = token.text; *d; ++d) {
        auto digit = static_cast<std::uint64_t>(*d - '0');
        if (v > (~std::uint64_t{0} - digit) / 10) return TooLarge();
        v = v * 10 + digit;
    }
    token.int64Value = v;
}

void ConvertHexToInt64() {
    std::uint64_t v = 0;
    for (const char* d = token.text + 1; *d; ++d) {
        if (v >> 60) return TooLarge();
        v = v << 4 | static_cast<std::uint64_t>(HexDigit(*d));
    }
    token.int64Value = v;
}

// Reads the fraction and exponent of a real whose integer digits are already in text.
char* GetReal(char* p, std::int32_t n) {
    if (*p == '.') {
        Append(&n, *p++);
        while (IsAsciiDigit(*p)) Append(&n, *p++);
    }
    if (*p == 'e' || *p == 'E') {
        Append(&n, *p++);
        if (*p == '+' || *p == '-') Append(&n, *p++);
        if (!IsAsciiDigit(*p) && !Silent()) Error(kMsgRealSyntax);
        while (IsAsciiDigit(*p)) Append(&n, *p++);
    }
    token.text[n] = 0;
    token.length = n;
    token.code = tReal;
    // The exact value of the text, the same in both builds and whatever the C locale.
    std::uint8_t extended[16] = {};
    DecimalToExtended(token.text, extended);
    token.realValue = 0;
    std::memcpy(&token.realValue, extended, 10);
    return p;
}

}  // namespace

char* GetDecimal(char* p) {
    std::int32_t n = 0;
    std::uint64_t value = 0;
    bool fits = true;
    while (IsAsciiDigit(*p)) {
        if (fits) {
            value = value * 10 + static_cast<std::uint64_t>(*p - '0');
            if (value > 0xFFFFFFFFu) fits = false;
        }
        Append(&n, *p++);
    }
    if ((*p == '.' && p[1] != '.' && p[1] != ')' && !IsNumberLetter(p[1])) || *p == 'e' || *p == 'E')
        return GetReal(p, n);
    token.text[n] = 0;
    token.length = n;
    if (fits) {
        token.code = tNumber;
        token.value = static_cast<std::uint32_t>(value);
        token.int64Value = value;
    } else {
        token.code = tNumber64;
        token.value = 0xFFFFFFFFu;
        ConvertDecToInt64();
    }
    return p;
}

char* GetHex(char* p) {
    std::int32_t n = 0;
    Append(&n, *p++);
    std::uint32_t value = 0;
    bool fits = true;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        if (value > 0x0FFFFFFFu) fits = false;
        value = value << 4 | static_cast<std::uint32_t>(d);
        Append(&n, *p);
    }
    token.text[n] = 0;
    token.length = n;
    if (fits) {
        token.code = tNumber;
        token.value = value;
        token.int64Value = value;
    } else {
        token.code = tNumber64;
        token.value = 0xFFFFFFFFu;
        ConvertHexToInt64();
    }
    return p;
}
