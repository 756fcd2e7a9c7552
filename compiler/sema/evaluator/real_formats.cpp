// Extended values written in the five real formats of the language. Single, Double and Extended
// are the processor's own; Real48 is a 6-byte format of its own (exponent byte biased by 129, then
// 39 fraction bits and the sign in the top bit); Comp is a 64-bit integer, rounded to nearest.

#include "real_formats.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "expression_values.h"
#include "type_records.h"

namespace {

int WriteReal48(long double x, std::uint8_t* out) {
    std::memset(out, 0, 6);
    if (std::isnan(x)) return 1;
    bool negative = std::signbit(x);
    long double magnitude = std::fabs(x);
    if (magnitude == 0) return 0;
    int exponent = 0;
    // magnitude = m * 2^exponent with 0.5 <= m < 1; the format's value is 1.f * 2^(e - 129).
    long double m = std::frexp(magnitude, &exponent);
    // 40 significant bits, the leading one implied: round the fraction to 39 bits.
    auto bits = static_cast<std::uint64_t>(std::nearbyint(std::ldexp(m, 40)));
    if (bits >> 40) {  // rounding carried into a new bit
        bits >>= 1;
        ++exponent;
    }
    int biased = exponent - 1 + 129;
    if (biased <= 0) return 0;  // below the format's smallest value: zero
    bool overflow = std::isinf(x) || biased > 255;
    if (overflow) {
        biased = 255;
        bits = (std::uint64_t{1} << 40) - 1;
    }
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 39) - 1);
    out[0] = static_cast<std::uint8_t>(biased);
    for (int i = 0; i < 5; ++i) out[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
    if (negative) out[5] |= 0x80;
    return overflow ? 1 : 0;
}

int WriteComp(long double x, std::uint8_t* out) {
    long double whole = std::nearbyint(x);
    std::int64_t v = kIntegerIndefinite;
    int overflow = 1;
    if (whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L) {
        v = static_cast<std::int64_t>(whole);
        overflow = 0;
    }
    std::memcpy(out, &v, 8);
    return overflow;
}

}  // namespace

int ConvertReal(TypeRecord* realType, long double x, std::uint8_t* out) {
    switch (realType ? realType->real.subtype : static_cast<std::uint8_t>(kRealExtended)) {
        case kReal48: return WriteReal48(x, out);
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
        case kRealComp: return WriteComp(x, out);
        case kRealCurrency: return WriteComp(x * 10000.0L, out);
        default: std::memcpy(out, &x, 10); return 0;
    }
}
