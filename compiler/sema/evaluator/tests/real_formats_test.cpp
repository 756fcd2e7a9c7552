// The real formats written from extended values: Real48 bytes read back by the compiler's own
// Real48 reader, Comp rounded to nearest with its overflow, and the writer installed for typed
// constants.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "data_emission_services.h"
#include "expression_values.h"
#include "folding_fixture.h"
#include "real_formats.h"

namespace {

class RealFormatsTest : public FoldingTest {
protected:
    static std::string Hex(const std::uint8_t* b, int n) {
        std::string s;
        char t[4];
        for (int i = 0; i < n; ++i) {
            std::snprintf(t, sizeof t, "%02x", b[i]);
            s += t;
        }
        return s;
    }
};

TEST_F(RealFormatsTest, Real48Bytes) {
    TypeRecord* real48 = RealType(kReal48);
    struct Case {
        long double x;
        const char* bytes;
    };
    for (const Case& c : {Case{1.0L, "810000000000"},
                          {-1.5L, "8100000000c0"},
                          {0.0L, "000000000000"},
                          {0.75L, "800000000040"},
                          {10.0L, "840000000020"}}) {
        std::uint8_t out[16] = {};
        EXPECT_EQ(ConvertReal(real48, c.x, out), 0) << static_cast<double>(c.x);
        EXPECT_EQ(Hex(out, 6), c.bytes) << static_cast<double>(c.x);
    }
    std::uint8_t out[16];
    EXPECT_NE(ConvertReal(real48, 1e40L, out), 0);  // above 2^126
    // Random values survive to the format's 40 significant bits.
    std::mt19937_64 rng(48);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int i = 0; i < 200; ++i) {
        long double x = std::ldexp(static_cast<long double>(mantissa(rng)), static_cast<int>(rng() % 200) - 100);
        ASSERT_EQ(ConvertReal(real48, x, out), 0);
        long double back = FReal2Ext(out);
        EXPECT_LE(std::fabs(back - x), std::fabs(x) * std::ldexp(1.0L, -40)) << static_cast<double>(x);
    }
}

TEST_F(RealFormatsTest, CompRoundsToNearestAndOverflows) {
    TypeRecord* comp = RealType(kRealComp);
    struct Case {
        long double x;
        std::int64_t v;
    };
    for (const Case& c : {Case{2.5L, 2}, {3.5L, 4}, {-7.2L, -7}, {9.0e18L, 9000000000000000000}}) {
        std::uint8_t out[16];
        EXPECT_EQ(ConvertReal(comp, c.x, out), 0);
        std::int64_t v;
        std::memcpy(&v, out, 8);
        EXPECT_EQ(v, c.v);
    }
    std::uint8_t out[16];
    EXPECT_NE(ConvertReal(comp, 1e30L, out), 0);
    EXPECT_NE(ConvertReal(comp, 9223372036854775808.0L, out), 0) << "2^63 sets the top bit";
    EXPECT_EQ(ConvertReal(comp, 9223372036854775807.0L, out), 0);
}

// The bytes of the edge values: Real48's exponent byte, its rounding carry and its limits;
// Extended through Double (the x86 build keeps its ten bytes); Single and Double beyond their range,
// reported; Comp's ties to even and its sticky bits.
TEST_F(RealFormatsTest, EdgeValuesByteForByte) {
    struct Case {
        std::uint8_t kind;
        long double x;
        const char* bytes;
        int overflow;
        const char* x86Bytes;  // null: the same
    };
    const Case cases[] = {
        {kReal48, 1e40L, "ff", 1, nullptr},                                   // the exponent byte is 255 on overflow
        {kReal48, 1e-40L, "00", 0, nullptr},                                  // below the format: exponent 0
        {kReal48, 1.0L + std::ldexp(1.0L, -40), "810100000000", 0, nullptr},  // the 41st bit rounds up
        {kReal48, 2.0L - std::ldexp(1.0L, -41), "820000000000", 0, nullptr},  // ... carrying into the exponent
        {kReal48, -1.0L, "810000000080", 0, nullptr},
        {kReal48, std::ldexp(1.0L, 126), "ff0000000000", 0, nullptr},  // exponent 255 still fits
        {kReal48, std::ldexp(1.0L, 127), "ff", 1, nullptr},            // 256 does not
        {kRealExtended, 1.0L, "0000000000000080ff3f", 0, nullptr},
        {kRealExtended, -2.0L, "000000000000008000c0", 0, nullptr},
        {kRealExtended, 1.0L + std::ldexp(1.0L, -60), "0000000000000080ff3f", 0, "0800000000000080ff3f"},
        {kRealExtended, 1e-320L, "00000000000000000000", 0, "d138824797b800fdd73b"},
        {kRealSingle, 1e40L, "0000807f", 1, nullptr},
        {kRealSingle, -1.5L, "0000c0bf", 0, nullptr},
        {kRealDouble, 1e400L, "000000000000f07f", 1, nullptr},
        {kRealDouble, 0.1L, "9a9999999999b93f", 0, nullptr},
        {kRealComp, 0.5L, "0000000000000000", 0, nullptr},
        {kRealComp, 1.5L, "0200000000000000", 0, nullptr},
        {kRealComp, 2.5L, "0200000000000000", 0, nullptr},
        {kRealComp, -2.5L, "feffffffffffffff", 0, nullptr},
        {kRealComp, 0.5L + std::ldexp(1.0L, -60), "0100000000000000", 0, nullptr},  // a sticky bit above the half
        {kRealComp, std::ldexp(1.0L, -70), "0000000000000000", 0, nullptr},
        {kRealComp, std::ldexp(1.0L, 63), "0000000000000080", 1, nullptr},
    };
    for (const Case& c : cases) {
        const char* bytes = c.bytes;
#ifdef QX_TARGET_X86
        if (c.x86Bytes) bytes = c.x86Bytes;
#endif
        std::uint8_t out[16] = {};
        EXPECT_EQ(ConvertReal(RealType(c.kind), c.x, out) != 0, c.overflow != 0) << bytes;
        std::string hex = Hex(out, static_cast<int>(std::strlen(bytes) / 2));
        EXPECT_EQ(hex, bytes) << static_cast<double>(c.x);
    }
}

TEST_F(RealFormatsTest, FoldedRealsTakeTheTargetsPrecision) {
    // 0.1 folded as Real48 is the nearest Real48, not the nearest Extended.
    ExprValue v = Value(Op(100, RealType(kReal48), Real(0.05L), Real(0.05L)));
    std::uint8_t bytes[16];
    ConvertReal(RealType(kReal48), 0.1L, bytes);
    EXPECT_EQ(Extended(v), FReal2Ext(bytes));
    EXPECT_NE(Extended(v), 0.1L);
    EXPECT_EQ(dataEmission.convertReal, &ConvertReal);
}

}  // namespace
