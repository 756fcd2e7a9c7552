// Tests of the x87 control word handling and the real-format conversions.

#include <cmath>
#include <cstring>

#include "compiler_fixture.h"
#include "extended_real.h"

namespace {

struct Real48Case {
    std::uint8_t bytes[6];
    double expected;  // every 6-byte real is exact in a double
};

// References computed independently as (1 + fraction / 2^39) * 2^(exponent - 129).
const Real48Case kReal48Cases[] = {
    {{0x81, 0, 0, 0, 0, 0x00}, 1.0},
    {{0x82, 0, 0, 0, 0, 0xA0}, -2.5},
    {{0x80, 0, 0, 0, 0, 0x00}, 0.5},
    {{0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49}, 3.1415926535883045},
    {{0x7F, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}, 879609302221.0 / 2199023255552.0},
    {{0x01, 0, 0, 0, 0, 0x00}, 2.938735877055719e-39},  // 2^-128
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 1.7014118346031449e+38},
    {{0x00, 0x12, 0x34, 0x56, 0x78, 0xFF}, 0.0},  // exponent 0: zero whatever the rest holds
};

}  // namespace

TEST(Real, SixByteRealsBecomeExtended) {
    for (const Real48Case& c : kReal48Cases) {
        long double v = _Real2Ext(c.bytes);
        EXPECT_EQ(static_cast<double>(v), c.expected) << static_cast<int>(c.bytes[0]);
        EXPECT_EQ(v, static_cast<long double>(c.expected));
    }
    // The zero is a positive zero even with the sign bit set.
    EXPECT_FALSE(std::signbit(_Real2Ext(kReal48Cases[7].bytes)));
}

TEST(Real, CompAbsAndPlainLoads) {
    const std::int64_t comps[] = {0, 1, -1, INT64_MIN, INT64_MAX, 1234567890123456789LL};
    for (std::int64_t c : comps) EXPECT_EQ(_Comp2Ext(&c), static_cast<long double>(c));
    long double values[] = {-3.25L, 3.25L, -0.0L, 1e4000L};
    for (long double v : values) {
        EXPECT_EQ(_Fabs(&v), v < 0 ? -v : v);
        EXPECT_FALSE(std::signbit(_Fabs(&v)));
        EXPECT_EQ(_Round(&v), v);
        EXPECT_EQ(_Trunc(&v), v);
    }
    long double half = 2.5L;
    EXPECT_EQ(_Round(&half), 2.5L) << "loads the value unchanged";
}

TEST_F(CompilerTest, HostControlWordIsRestoredAfterACompilation) {
    const std::uint16_t original = FpuControlWord();
    // The host runs with divide-by-zero unmasked and 53-bit precision.
    const std::uint16_t host = static_cast<std::uint16_t>((0x037F & ~0x0004 & ~0x0300) | 0x0200);
    SetFpuControlWord(host);

    std::uint16_t saved = _fpuinit();
    EXPECT_EQ(saved, host);
    EXPECT_EQ(FpuControlWord(), 0x037F) << "masked exceptions, 64-bit precision, round to nearest";
    int result = Protected([] {
        volatile long double zero = 0.0L;
        volatile long double quotient = 1.0L / zero;  // masked now: infinity, no trap
        EXPECT_TRUE(std::isinf(static_cast<long double>(quotient)));
        Fatal(kMsgInternalError, "T", 1);
    });
    _fpufinit(saved);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FpuControlWord(), host);

    SetFpuControlWord(original);
}
