// The real formats written from extended values: Real48 bytes read back by the compiler's own
// Real48 reader, Comp rounded to nearest with its overflow, and the writer installed for typed
// constants.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "MissingPrerequisite.h"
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
// Extended through Double; Comp's ties to even below one.
TEST_F(RealFormatsTest, EdgeValuesByteForByte) {
    struct Case {
        std::uint8_t kind;
        long double x;
        const char* bytes;
        int overflow;
    };
    const Case cases[] = {
        {kReal48, 1e40L, "ff", 1},                                   // the exponent byte is 255 on overflow
        {kReal48, 1e-40L, "00", 0},                                  // below the format: exponent 0
        {kReal48, 1.0L + std::ldexp(1.0L, -40), "810100000000", 0},  // the 41st bit rounds up
        {kReal48, 2.0L - std::ldexp(1.0L, -41), "820000000000", 0},  // ... carrying into the exponent
        {kRealExtended, 1.0L, "0000000000000080ff3f", 0},
        {kRealExtended, -2.0L, "000000000000008000c0", 0},
        {kRealExtended, 1.0L + std::ldexp(1.0L, -60), "0000000000000080ff3f", 0},  // rounded as a Double
        {kRealExtended, 1e-320L, "00000000000000000000", 0},                       // a Double denormal: +0
        {kRealComp, 0.5L, "0000000000000000", 0},
        {kRealComp, 1.5L, "0200000000000000", 0},
        {kRealComp, -2.5L, "feffffffffffffff", 0},
    };
    for (const Case& c : cases) {
        std::uint8_t out[16] = {};
        EXPECT_EQ(ConvertReal(RealType(c.kind), c.x, out) != 0, c.overflow != 0) << c.bytes;
        std::string hex = Hex(out, static_cast<int>(std::strlen(c.bytes) / 2));
        EXPECT_EQ(hex, c.bytes) << static_cast<double>(c.x);
    }
}

// Values written by the Python of the test's host: Real48 from the exact fraction rounded half
// up on its 40th bit, IEEE values by struct, Comp by round().
TEST_F(RealFormatsTest, ValuesAgreeWithPython) {
    const char* script =
        "import struct, fractions\n"
        "vals = ['1.0','-1.5','0.1','3.14159265358979','1e10','-7.25e-5','123456.789','2.5','3.5','-0.5']\n"
        "def r48(s):\n"
        "  f = fractions.Fraction(s)\n"
        "  if f == 0: return '000000000000'\n"
        "  neg = f < 0; f = abs(f); e = 0\n"
        "  while f >= 2: f /= 2; e += 1\n"
        "  while f < 1: f *= 2; e -= 1\n"
        "  m = int(f * 2**39 + fractions.Fraction(1, 2))\n"
        "  if m >> 40: m >>= 1; e += 1\n"
        "  m &= (1 << 39) - 1\n"
        "  if neg: m |= 1 << 39\n"
        "  return bytes([e + 129]).hex() + m.to_bytes(5, 'little').hex()\n"
        "for s in vals:\n"
        "  x = float(s)\n"
        "  print(s, r48(s), struct.pack('<f', x).hex(), struct.pack('<d', x).hex(),"
        " struct.pack('<q', round(x)).hex())\n";
    std::string command = "python3 -c \"" + std::string(script) + "\" 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    if (out.empty()) SKIP_OR_FAIL_MISSING("python3");
    std::istringstream in(out);
    int rows = 0;
    for (std::string text, r48, f32, f64, comp; in >> text >> r48 >> f32 >> f64 >> comp; ++rows) {
        // The literal as the scanner reads it: the nearest extended value, which Real48 and Comp
        // see as the exact decimal for these values.
        long double x = std::strtold(text.c_str(), nullptr);
        std::uint8_t b[16] = {};
        ConvertReal(RealType(kReal48), x, b);
        EXPECT_EQ(Hex(b, 6), r48) << text;
        ConvertReal(RealType(kRealSingle), x, b);
        EXPECT_EQ(Hex(b, 4), f32) << text;
        ConvertReal(RealType(kRealDouble), x, b);
        EXPECT_EQ(Hex(b, 8), f64) << text;
        ConvertReal(RealType(kRealComp), x, b);
        EXPECT_EQ(Hex(b, 8), comp) << text;
    }
    EXPECT_EQ(rows, 10);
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
