// x87 control word handling and conversions of the older real formats to the 80-bit extended format.

#include "extended_real.h"

#include <cstring>
#include <limits>

#ifdef QX_TARGET_X86
#include "decimal_reals.h"
#endif

// Switches the x87 control word and turns 6-byte reals, 64-bit integers and decimal text into long
// double. Values are assembled as raw bytes in the 80-bit layout, which is why the mantissa width
// is checked here. _fpuinit and _fpufinit bracket a stretch of work, the second taking the word
// the first returned. On the x86 target rounding relies on the control word in force, and _Trunc
// swaps it around a call to _Round.
static_assert(std::numeric_limits<long double>::digits == 64, "extended reals need the x87 80-bit format");

std::uint16_t FpuControlWord() {
    std::uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SetFpuControlWord(std::uint16_t controlWord) { __asm__ volatile("fldcw %0" : : "m"(controlWord)); }

std::uint16_t _fpuinit() {
    // Must be read before fninit, which overwrites the control word.
    std::uint16_t cw = FpuControlWord();
    __asm__ volatile("fninit");
    return cw;
}

void _fpufinit(std::uint16_t controlWord) {
    // Also clears pending exception flags, which could otherwise trap once the loaded word unmasks
    // them.
    __asm__ volatile("fninit");
    SetFpuControlWord(controlWord);
}

namespace {

// The exponent is already biased and must fit 15 bits, as bit 15 holds the sign; the mantissa
// carries its leading 1 explicitly in bit 63.
long double MakeExtended(bool negative, std::uint16_t exponent, std::uint64_t mantissa) {
    unsigned char bytes[sizeof(long double)] = {};
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    std::uint16_t top = static_cast<std::uint16_t>(exponent | (negative ? 0x8000 : 0));
    bytes[8] = static_cast<unsigned char>(top);
    bytes[9] = static_cast<unsigned char>(top >> 8);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

long double _Real2Ext(const void* p) {
    auto* b = static_cast<const std::uint8_t*>(p);
    // A zero exponent byte means zero, whatever the other bytes hold.
    if (b[0] == 0) return 0.0L;
    // 39 fraction bits below the implicit 1: byte 5 (without the sign) down to byte 1.
    std::uint64_t fraction = static_cast<std::uint64_t>(b[5] & 0x7F) << 32 | static_cast<std::uint64_t>(b[4]) << 24 |
                             static_cast<std::uint64_t>(b[3]) << 16 | static_cast<std::uint64_t>(b[2]) << 8 | b[1];
    std::uint64_t mantissa = (std::uint64_t{1} << 63) | (fraction << 24);
    // 0x3F7E converts the exponent bias from 129 to 16383: for 1.0 the byte is 0x81, and 0x81 +
    // 0x3F7E = 0x3FFF.
    return MakeExtended((b[5] & 0x80) != 0, static_cast<std::uint16_t>(b[0] + 0x3F7E), mantissa);
}

long double _Comp2Ext(const void* p) {
    std::int64_t v;
    std::memcpy(&v, p, sizeof v);
    // Exact for every input, since the 64-bit mantissa holds any int64 magnitude.
    return static_cast<long double>(v);
}

long double _Fabs(const void* p) {
    long double v;
    // Reads sizeof(long double) bytes, padding included, so p must point to more than the ten
    // value bytes.
    std::memcpy(&v, p, sizeof v);
    return __builtin_fabsl(v);
}

#ifdef QX_TARGET_X86
std::int64_t _Round(const void* p) {
    std::int64_t result;
    // The load and the popping store balance, leaving the x87 stack as it was. Under round to
    // nearest 2.5 gives 2 and 3.5 gives 4.
    __asm__ volatile("fldt %1\n\tfistpll %0" : "=m"(result) : "m"(*static_cast<const long double*>(p)));
    return result;
}

std::int64_t _Trunc(const void* p) {
    std::uint16_t saved = FpuControlWord();
    SetFpuControlWord(0x1F3F);  // all exceptions masked, 64-bit precision, toward zero
    std::int64_t result = _Round(p);
    SetFpuControlWord(saved);
    return result;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponents beyond any that matters stop growing, instead of wrapping round.
constexpr std::int64_t kExponentCeiling = 1000000000;
constexpr std::int64_t kInfinityTotal = 5120;

std::int32_t PositionOf(const char* text, const char* p) { return static_cast<std::int32_t>(p - text) + 1; }

}  // namespace

long double _Str2Ext(const char* text, std::int32_t* errorPosition) {
    *errorPosition = 1;
    if (!text) return 0.0L;
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p == 0) {
        *errorPosition = PositionOf(text, p);
        return 0.0L;
    }
    // Kept past blanks and sign, because the conversion gets the unsigned number and the sign is
    // applied to the bytes at the end.
    const char* number = p;
    while (IsDigit(*p)) ++p;
    std::int64_t fractionDigits = 0;
    if (*p == '.') {
        for (++p; IsDigit(*p); ++p) ++fractionDigits;
    }
    std::int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        // "1e+" stops here with position 4, the end of the text.
        if (!IsDigit(*p)) {
            *errorPosition = PositionOf(text, p);
            return 0.0L;
        }
        // Digits past the ceiling are still consumed, so a huge exponent is out of range rather
        // than a syntax error.
        for (; IsDigit(*p); ++p)
            if (exponent < kExponentCeiling) exponent = exponent * 10 + (*p - '0');
        if (negativeExponent) exponent = -exponent;
    }
    if (*p != 0) {
        *errorPosition = PositionOf(text, p);
        return 0.0L;
    }
    // For "1.25e3" this is 3 - 2 = 1, the power of ten that scales the digits 125.
    std::int64_t total = exponent - fractionDigits;
    std::uint8_t bytes[10] = {};
    if (total >= kInfinityTotal) {
        // Infinity is exponent 0x7FFF with only the top mantissa bit set; for a total too small
        // the bytes simply stay zero.
        bytes[7] = 0x80;
        bytes[8] = 0xFF;
        bytes[9] = 0x7F;
    } else if (total > -kInfinityTotal) {
        // The scanner's exact conversion, which reads the same digits, point and exponent.
        DecimalToExtended(number, bytes);
    }
    // Applies to infinity and zero too, so "-0" gives negative zero.
    if (negative) bytes[9] |= 0x80;
    long double value = 0.0L;
    // Only ten bytes carry the value; the wider long double keeps the padding from its
    // initialisation.
    std::memcpy(&value, bytes, 10);
    *errorPosition = 0;
    return value;
}
#else
// On other targets the value comes back unchanged as a long double, and _Trunc passes it through
// the same way.
long double _Round(const void* p) {
    long double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

long double _Trunc(const void* p) { return _Round(p); }
#endif
