// The real formats against the Python of the test's host: Real48 from the exact fraction rounded
// half up on its 40th bit, IEEE values by struct, Comp by round() (ties to even).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "MissingPrerequisite.h"
#include "expression_values.h"
#include "folding_fixture.h"
#include "real_formats.h"

namespace {

class RealFormatsPythonTest : public FoldingTest {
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

TEST_F(RealFormatsPythonTest, ValuesAgreeWithPython) {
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

}  // namespace
