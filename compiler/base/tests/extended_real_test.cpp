// Tests of the x87 control word handling and the real-format conversions.

#include <cmath>
#include <cstring>

#include "compiler_fixture.h"
#include "extended_real.h"
#ifdef QX_TARGET_X86
#include <cstdio>
#include <string>

#include "decimal_reals.h"
#endif

namespace {

struct Real48Case {
    std::uint8_t bytes[6];
    double expected;  // every 6-byte real is exact in a double
};

// References computed independently as (1 + fraction / 2^39) * 2^(exponent - 129).
const Real48Case kReal48Cases[] = {
    {{0x81, 0, 0, 0, 0, 0x00}, 1.0},
    {{0x81, 0, 0, 0, 0, 0x80}, -1.0},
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
#ifndef QX_TARGET_X86
        EXPECT_EQ(_Round(&v), v);
        EXPECT_EQ(_Trunc(&v), v);
#endif
    }
#ifndef QX_TARGET_X86
    long double half = 2.5L;
    EXPECT_EQ(_Round(&half), 2.5L) << "loads the value unchanged";
#endif
}

#ifdef QX_TARGET_X86
TEST(Real, RoundAndTruncToInt64) {
    const std::uint16_t original = FpuControlWord();
    SetFpuControlWord(0x037F);
    struct Case {
        long double value;
        std::int64_t rounded;
        std::int64_t truncated;
    };
    const Case cases[] = {
        {2.5L, 2, 2},
        {3.5L, 4, 3},
        {-2.7L, -3, -2},
        {-2.5L, -2, -2},
        {0.49L, 0, 0},
        {-0.5L, 0, 0},
        {9007199254740993.0L, 9007199254740993LL, 9007199254740993LL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_Round(&c.value), c.rounded) << static_cast<double>(c.value);
        EXPECT_EQ(_Trunc(&c.value), c.truncated) << static_cast<double>(c.value);
        EXPECT_EQ(FpuControlWord(), 0x037F) << "the control word is restored";
    }
    // Rounding follows the control word in force: upward here; truncation is toward zero whatever it is.
    SetFpuControlWord(0x0B7F);
    long double v = -2.7L;
    EXPECT_EQ(_Round(&v), -2);
    v = 2.1L;
    EXPECT_EQ(_Round(&v), 3);
    EXPECT_EQ(_Trunc(&v), 2);
    EXPECT_EQ(FpuControlWord(), 0x0B7F);
    SetFpuControlWord(original);
}

namespace {

std::string BytesOf(long double v) {
    std::uint8_t b[10];
    std::memcpy(b, &v, 10);
    std::string text;
    char hex[4];
    for (int i = 9; i >= 0; --i) {
        std::snprintf(hex, sizeof hex, "%02X", b[i]);
        text += hex;
    }
    return text;
}

// The scanner's value of the unsigned text, with the sign applied.
std::string ScannerBytes(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::uint8_t b[10];
    DecimalToExtended(text.c_str() + at, b);
    if (negative) b[9] |= 0x80;
    long double v = 0;
    std::memcpy(&v, b, 10);
    return BytesOf(v);
}

}  // namespace

TEST(Real, RealTextsAndTheirErrorPositions) {
    struct Case {
        const char* text;
        std::int32_t position;
        const char* bytes;  // the expected value's, when accepted
    };
    const Case cases[] = {
        {"  -1.5e2", 0, "C0069600000000000000"},
        {".5", 0, "3FFE8000000000000000"},
        {"5.", 0, "4001A000000000000000"},
        {"+7", 0, "4001E000000000000000"},
        {"1e", 3, nullptr},
        {"1e+", 4, nullptr},
        {"12x", 3, nullptr},
        {"", 1, nullptr},
        {"   ", 4, nullptr},
        {"-", 2, nullptr},
        {"1.5 ", 4, nullptr},
        {"\t1", 1, nullptr},
        {"1e5x", 4, nullptr},
        {"1.2.3", 4, nullptr},
        {"1e-5120", 0, "00000000000000000000"},
        {"1e5120", 0, "7FFF8000000000000000"},
        {"-1e5120", 0, "FFFF8000000000000000"},
        {"0e5120", 0, "7FFF8000000000000000"},
        // The fraction digits count against the exponent: 10^5119 overflows to infinity anyway,
        // 10^-5119 is zero.
        {"10e5119", 0, "7FFF8000000000000000"},
        {"0.1e-5119", 0, "00000000000000000000"},
        // An exponent beyond 32 bits does not wrap into a small one.
        {"1e4294967297", 0, "7FFF8000000000000000"},
        {"1e-4294967297", 0, "00000000000000000000"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        std::int32_t position = -1;
        long double v = _Str2Ext(text.c_str(), &position);
        EXPECT_EQ(position, c.position) << '"' << text << '"';
        if (c.bytes) EXPECT_EQ(BytesOf(v), c.bytes) << '"' << text << '"';
    }
    std::int32_t position = -1;
    _Str2Ext(nullptr, &position);
    EXPECT_EQ(position, 1);
}

TEST(Real, AcceptedTextsHaveTheScannersValue) {
    std::string longFraction = "0." + std::string(199, '3') + "7e150";
    std::string longInteger = std::string(120, '9') + "." + std::string(200, '1') + "E-300";
    const std::string texts[] = {
        "0.1",
        "-0.1",
        "3.14159265358979323846264338327950288",
        "1e4932",
        "1.18973149535723176502e4932",
        "3.6e-4951",
        "-4.9406564584124654e-324",
        "123456789012345678901234567890",
        "2.5",
        longFraction,
        longInteger,
        "  +1E+10",
        "0.000000000000000000000000000000000000000000001",
    };
    for (const std::string& text : texts) {
        std::int32_t position = -1;
        long double v = _Str2Ext(text.c_str(), &position);
        EXPECT_EQ(position, 0) << text;
        EXPECT_EQ(BytesOf(v), ScannerBytes(text)) << text;
    }
}
#endif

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
