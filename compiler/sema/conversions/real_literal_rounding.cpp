// Rounding of extended real literals to double and the single-precision test.

#include "real_literal_rounding.h"

#include <cstring>

namespace {

// Works out how an 80-bit real literal rounds to double, using integer arithmetic on its mantissa
// and exponent. NeedExtended80Precision only answers whether the value would change, while
// TruncateExt rewrites the ten bytes; both take the round bit and mask from
// DoubleLiteralRoundingFor, so a change there affects the two together. IsRepresentableAsSingle
// stands apart: it lets the host convert, and so relies on a long double that begins with the same
// ten bytes.
struct ExtendedLiteralParts {
    std::uint64_t mantissa;
    std::uint16_t signExponent;
};

[[maybe_unused]] ExtendedLiteralParts ReadExtendedLiteral(const std::uint8_t* value) {
    ExtendedLiteralParts p;
    std::memcpy(&p.mantissa, value, 8);
    std::memcpy(&p.signExponent, value + 8, 2);
    return p;
}

[[maybe_unused]] void WriteExtendedLiteral(std::uint8_t* value, const ExtendedLiteralParts& p) {
    std::memcpy(value, &p.mantissa, 8);
    std::memcpy(value + 8, &p.signExponent, 2);
}

constexpr std::int32_t kExtendedLiteralBias = 16383;

[[maybe_unused]] std::int32_t ExtendedLiteralExponent(const ExtendedLiteralParts& p) {
    return static_cast<std::int32_t>(p.signExponent & 0x7FFF) - kExtendedLiteralBias;
}

// The rounding bit and the mask of the bits double keeps, moved up in double's denormal range.
struct DoubleLiteralRounding {
    std::uint64_t roundBit;
    std::uint64_t keptMask;
};

[[maybe_unused]] DoubleLiteralRounding DoubleLiteralRoundingFor(std::int32_t e) {
    DoubleLiteralRounding r{0x400, ~std::uint64_t{0x7FF}};
    if (e >= -1075 && e < -1022) {
        // Each exponent step below -1022 costs one more mantissa bit. At -1074 the shift is 52,
        // which puts the round bit at bit 62 and keeps bit 63 alone.
        int shift = -1022 - e;
        r.roundBit <<= shift;
        r.keptMask <<= shift;
    }
    return r;
}

}  // namespace

#ifndef QX_TARGET_X86

int NeedExtended80Precision(const std::uint8_t* value) {
    ExtendedLiteralParts p = ReadExtendedLiteral(value);
    std::int32_t e = ExtendedLiteralExponent(p);
    // An exponent word of 0 (zero itself has it) or 0x7FFF (infinity and NaN) is answered here,
    // before any mantissa bit is looked at.
    if (e < -16382 || e > 16383) return 0;
    DoubleLiteralRounding r = DoubleLiteralRoundingFor(e);
    std::uint64_t discarded = p.mantissa & ~r.keptMask;
    std::uint64_t lowestKept = r.keptMask & (~r.keptMask + 1);
    bool roundsUp = (p.mantissa & r.roundBit) && (discarded != r.roundBit || (p.mantissa & lowestKept));
    if (roundsUp || e < -1074 || e > 1023) return 1;
    return discarded != 0 || !(p.mantissa >> 63) ? 1 : 0;
}

void TruncateExt(std::uint8_t* value) {
    ExtendedLiteralParts p = ReadExtendedLiteral(value);
    std::int32_t e = ExtendedLiteralExponent(p);
    if (e >= -16382 && e <= 16383) {
        DoubleLiteralRounding r = DoubleLiteralRoundingFor(e);
        if (p.mantissa & r.roundBit) {
            std::uint64_t discarded = p.mantissa & ~r.keptMask;
            // Isolates the lowest bit that is kept, 0x800 for normal doubles. A mantissa ending in
            // 0xC00 is a tie with that bit set and goes up to 0x1000; one ending in 0x400 goes
            // down.
            std::uint64_t lowestKept = r.keptMask & (~r.keptMask + 1);
            bool tieToEven = discarded == r.roundBit && !(p.mantissa & lowestKept);
            if (!tieToEven) p.mantissa += r.roundBit;
            p.mantissa &= r.keptMask;
            // Rounding up can carry out of the top: 0xFFFFFFFFFFFFFC00 plus 0x400 wraps to zero,
            // which stands for 1.0 at the next exponent.
            if (p.mantissa == 0) {
                p.mantissa = 0x8000000000000000ull;
                ++e;
            }
        } else {
            p.mantissa &= r.keptMask;
        }
    }
    std::uint16_t sign = p.signExponent & 0x8000;
    // The range is tested after rounding because a carry may have raised e from 1023 to 1024,
    // which must become infinity.
    if (e < -1074) {
        p = ExtendedLiteralParts{0, 0};
    } else if (e > 1023) {
        p = ExtendedLiteralParts{0x8000000000000000ull, static_cast<std::uint16_t>(sign | 0x7FFF)};
    } else {
        p.signExponent = static_cast<std::uint16_t>(sign | (e + kExtendedLiteralBias));
    }
    WriteExtendedLiteral(value, p);
}

#endif

int IsRepresentableAsSingle(const std::uint8_t* value) {
    long double x = 0;
    std::memcpy(&x, value, 10);
    // 0.5 survives the round trip and 0.1 does not; a NaN compares unequal to itself and gives 0.
    auto single = static_cast<float>(x);
    return static_cast<long double>(single) == x ? 1 : 0;
}
