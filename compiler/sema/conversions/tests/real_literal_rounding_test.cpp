// Real literals rounded to double against the x87 unit emulated by unicorn (fld tbyte, then
// fstp qword and fstp dword with control word 0x037F), and the edges beyond double's range.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "compiler_fixture.h"
#include "emulated_x87.h"
#include "real_literal_rounding.h"

namespace {

struct Extended80 {
    std::uint8_t bytes[10];
};

Extended80 MakeExtended(std::uint64_t mantissa, std::uint16_t signExponent) {
    Extended80 x{};
    std::memcpy(x.bytes, &mantissa, 8);
    std::memcpy(x.bytes + 8, &signExponent, 2);
    return x;
}

Extended80 FromLongDouble(long double v) {
    Extended80 x{};
    std::memcpy(x.bytes, &v, 10);
    return x;
}

class RealLiteralRoundingTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        ASSERT_TRUE(x87_.Ready());
    }

    struct Stored {
        std::uint8_t dbl[8];
        std::uint8_t single[4];
    };

    // The value loaded as an 80-bit real and stored as double and as single.
    Stored Store(const Extended80& x) {
        const std::uint8_t code[] = {
            0xDB, 0x68, 0x10,  // fld tbyte [rax+0x10]
            0xD9, 0xC0,        // fld st(0)
            0xDD, 0x58, 0x40,  // fstp qword [rax+0x40]
            0xD9, 0x58, 0x50,  // fstp dword [rax+0x50]
        };
        std::uint8_t data[0x60] = {};
        std::memcpy(data + 0x10, x.bytes, 10);
        Stored s{};
        EXPECT_TRUE(x87_.Run(code, sizeof code, data, sizeof data));
        std::memcpy(s.dbl, data + 0x40, 8);
        std::memcpy(s.single, data + 0x50, 4);
        return s;
    }

    // Normal doubles: random mantissas, and halfway cases (exactly the rounding bit below the
    // kept bits) with an even and an odd lowest kept bit, and all-ones mantissas that carry.
    static std::vector<Extended80> Samples() {
        std::mt19937_64 rng(20261215);
        std::vector<Extended80> out;
        for (int i = 0; i < 400; ++i) {
            auto exponent = static_cast<std::uint16_t>(16383 - 1000 + static_cast<int>(rng() % 2000));
            auto sign = static_cast<std::uint16_t>((rng() & 1) << 15);
            std::uint64_t top = rng() | (std::uint64_t{1} << 63);
            out.push_back(MakeExtended(top, static_cast<std::uint16_t>(sign | exponent)));
            std::uint64_t kept = top & ~std::uint64_t{0x7FF};
            out.push_back(MakeExtended(kept | 0x400, static_cast<std::uint16_t>(sign | exponent)));
            out.push_back(MakeExtended((kept ^ 0x800) | 0x400, static_cast<std::uint16_t>(sign | exponent)));
        }
        out.push_back(MakeExtended(~std::uint64_t{0}, 16383 + 5));
        out.push_back(MakeExtended(0xFFFFFFFFFFFFFC00ull, 16383 - 3));
        return out;
    }

    EmulatedX87 x87_;
};

#ifndef QX_TARGET_X86

TEST_F(RealLiteralRoundingTest, RoundingToDoubleIsTheX87sBitForBit) {
    for (const Extended80& x : Samples()) {
        Stored oracle = Store(x);
        Extended80 rounded = x;
        TruncateExt(rounded.bytes);
        long double back = 0;
        std::memcpy(&back, rounded.bytes, 10);
        auto asDouble = static_cast<double>(back);
        ASSERT_EQ(std::memcmp(&asDouble, oracle.dbl, 8), 0);
        // Rounded, the value is exact in double and needs nothing more.
        ASSERT_EQ(static_cast<long double>(asDouble), back);
        EXPECT_EQ(NeedExtended80Precision(rounded.bytes), 0);
        double original = 0;
        std::memcpy(&original, oracle.dbl, 8);
        long double input = 0;
        std::memcpy(&input, x.bytes, 10);
        EXPECT_EQ(NeedExtended80Precision(x.bytes), static_cast<long double>(original) != input ? 1 : 0);
    }
}

TEST_F(RealLiteralRoundingTest, WhichLiteralsNeedExtendedPrecision) {
    struct Case {
        long double value;
        int needs;
    };
    for (Case c : {Case{0.5L, 0}, Case{0.1L, 1}, Case{1.0L / 3, 1}, Case{12345.0L, 0}, Case{0.0L, 0}, Case{1e400L, 1},
                   Case{1e-400L, 1}, Case{INFINITY, 0}}) {
        Extended80 x = FromLongDouble(c.value);
        EXPECT_EQ(NeedExtended80Precision(x.bytes), c.needs) << static_cast<double>(c.value);
    }
}

TEST_F(RealLiteralRoundingTest, BeyondTheRangeInfinityBelowItPositiveZero) {
    struct Case {
        long double value;
        std::uint64_t mantissa;
        std::uint16_t signExponent;
    };
    const Case cases[] = {
        {1e400L, 0x8000000000000000ull, 0x7FFF},
        {-1e400L, 0x8000000000000000ull, 0xFFFF},
        {1e-330L, 0, 0},
        {-1e-330L, 0, 0},
        {-INFINITY, 0x8000000000000000ull, 0xFFFF},
    };
    for (const Case& c : cases) {
        Extended80 x = FromLongDouble(c.value);
        TruncateExt(x.bytes);
        std::uint64_t mantissa = 0;
        std::uint16_t signExponent = 0;
        std::memcpy(&mantissa, x.bytes, 8);
        std::memcpy(&signExponent, x.bytes + 8, 2);
        EXPECT_EQ(mantissa, c.mantissa) << static_cast<double>(c.value);
        EXPECT_EQ(signExponent, c.signExponent) << static_cast<double>(c.value);
    }
}

#endif

TEST_F(RealLiteralRoundingTest, SingleRepresentabilityIsTheX87sStore) {
    std::vector<Extended80> samples = Samples();
    for (long double v : {0.5L, 0.1L, 1.0L, 3.0L / 8, 16777217.0L, 1e39L, 1e-50L}) samples.push_back(FromLongDouble(v));
    for (const Extended80& x : samples) {
        Stored oracle = Store(x);
        float single = 0;
        std::memcpy(&single, oracle.single, 4);
        long double input = 0;
        std::memcpy(&input, x.bytes, 10);
        ASSERT_EQ(IsRepresentableAsSingle(x.bytes), static_cast<long double>(single) == input ? 1 : 0);
    }
}

}  // namespace
