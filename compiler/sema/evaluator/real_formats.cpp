// Extended values written in the five real formats of the language, from the bits of the
// processor's 80-bit value: Single and Double are rounded by the processor; Extended is stored as
// the Double it rounds to, widened again; Real48 is a 6-byte format of its own (exponent byte
// biased by 129, then 39 fraction bits and the sign in the top bit), rounded on its 40th bit;
// Comp is a 64-bit integer, rounded to nearest with ties to even. The x86 build stores Single and
// Double through the x87 under its control word and keeps an Extended's ten bytes as they are.

#include "real_formats.h"

#include <cmath>
#include <cstring>

#include "diagnostics.h"
#include "type_records.h"

namespace {

struct Bits80 {
    std::uint64_t mantissa;  // the explicit leading bit in bit 63
    std::uint16_t exponent;  // biased by 16383
    bool negative;
};

Bits80 Split(long double x) {
    std::uint8_t raw[sizeof(long double) > 10 ? sizeof(long double) : 10] = {};
    std::memcpy(raw, &x, sizeof x);
    Bits80 b{};
    std::memcpy(&b.mantissa, raw, 8);
    std::uint16_t se = static_cast<std::uint16_t>(raw[8] | raw[9] << 8);
    b.exponent = se & 0x7FFF;
    b.negative = (se & 0x8000) != 0;
    return b;
}

void Store32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int WriteReal48(long double x, std::uint8_t* out) {
    Bits80 b = Split(x);
    auto h = static_cast<std::uint32_t>(b.mantissa >> 32);
    auto l = static_cast<std::uint32_t>(b.mantissa);
    std::uint32_t round = (l >> 23) & 1;
    std::uint32_t top = l >> 24;
    bool carryIntoHigh = round && top == 0xFF;
    std::int32_t exponent = static_cast<std::int32_t>(b.exponent) - 16254;
    if (carryIntoHigh && (h & 0x7FFFFFFF) == 0x7FFFFFFF) ++exponent;
    int overflow = exponent > 255 ? 1 : 0;
    if (exponent < 0) exponent = 0;
    if (exponent > 255) exponent = 255;
    std::uint32_t high = h & 0x7FFFFFFF;
    if (carryIntoHigh) high = (high + 1) & 0x7FFFFFFF;
    if (b.negative) high |= 0x80000000u;
    out[0] = static_cast<std::uint8_t>(exponent);
    out[1] = static_cast<std::uint8_t>(top + round);
    Store32(out + 2, high);
    return overflow;
}

// The magnitude shifted right until its units are whole, rounded to nearest with ties to even.
int WriteComp(long double x, std::uint8_t* out) {
    Bits80 b = Split(x);
    std::int32_t shift = 16446 - static_cast<std::int32_t>(b.exponent);
    if (shift < 0) shift = 0;
    if (shift > 65) shift = 65;
    std::uint64_t q = 0;
    std::uint64_t rest = 0;
    std::uint64_t half = 0;
    if (shift == 0) {
        q = b.mantissa;
    } else if (shift < 64) {
        q = b.mantissa >> shift;
        rest = b.mantissa & ((std::uint64_t{1} << shift) - 1);
        half = std::uint64_t{1} << (shift - 1);
    } else if (shift == 64) {
        rest = b.mantissa;
        half = std::uint64_t{1} << 63;
    }
    // A shift of 65 leaves the whole significand below a half: zero.
    if (half && (rest > half || (rest == half && (q & 1)))) ++q;
    int overflow = (q >> 63) ? 1 : 0;
    std::uint64_t v = b.negative ? ~q + 1 : q;
    std::memcpy(out, &v, 8);
    return overflow;
}

#ifndef QX_TARGET_X86
void WriteExtended(long double x, std::uint8_t* out) {
    auto d = static_cast<double>(x);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    auto dexp = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
    std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    std::uint64_t mantissa = 0;
    std::uint16_t exponent = 0;
    if (dexp == 0) {
        sign = 0;  // zeros and denormals: +0
    } else if (dexp == 0x7FF) {
        exponent = 0x7FFF;
        mantissa = std::uint64_t{1} << 63;
    } else {
        exponent = static_cast<std::uint16_t>(dexp - 1023 + 16383);
        mantissa = std::uint64_t{1} << 63 | (bits & ((std::uint64_t{1} << 52) - 1)) << 11;
    }
    std::memcpy(out, &mantissa, 8);
    std::uint16_t se = static_cast<std::uint16_t>(exponent | sign);
    out[8] = static_cast<std::uint8_t>(se);
    out[9] = static_cast<std::uint8_t>(se >> 8);
}
#endif

#ifdef QX_TARGET_X86
// The x86 build's x87 stores the value under its control word in force. What the format cannot
// hold becomes its infinity, which is still reported: no finite constant silently becomes one.
int StoreSingle(long double x, std::uint8_t* out) {
    float f;
    __asm__ volatile("fldt %1\n\tfstps %0" : "=m"(f) : "m"(x));
    std::memcpy(out, &f, 4);
    return std::isinf(f) && !std::isinf(x);
}

int StoreDouble(long double x, std::uint8_t* out) {
    double d;
    __asm__ volatile("fldt %1\n\tfstpl %0" : "=m"(d) : "m"(x));
    std::memcpy(out, &d, 8);
    return std::isinf(d) && !std::isinf(x);
}
#endif

}  // namespace

int ConvertReal(TypeRecord* realType, long double x, std::uint8_t* out) {
    switch (realType ? realType->real.subtype : static_cast<std::uint8_t>(kRealExtended)) {
        case kReal48: return WriteReal48(x, out);
#ifdef QX_TARGET_X86
        case kRealSingle: return StoreSingle(x, out);
        case kRealDouble: return StoreDouble(x, out);
        // The extended value is the constant's own: its ten bytes.
        case kRealExtended: std::memcpy(out, &x, 10); return 0;
#else
        // A value the format turns into an infinity is reported, so that no constant silently
        // becomes one.
        case kRealSingle: {
            auto f = static_cast<float>(x);
            std::memcpy(out, &f, 4);
            return std::isinf(f) && !std::isinf(x);
        }
        case kRealDouble: {
            auto d = static_cast<double>(x);
            std::memcpy(out, &d, 8);
            return std::isinf(d) && !std::isinf(x);
        }
        case kRealExtended: WriteExtended(x, out); return 0;
#endif
        case kRealComp: return WriteComp(x, out);
        case kRealCurrency: return WriteComp(x * 10000.0L, out);
        default: InternalError("NI", kNiRealKind);
    }
}
