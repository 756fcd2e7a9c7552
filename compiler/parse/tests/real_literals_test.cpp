// Real literals against the values Python's float() gives (generated into real_literals.inc).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"

namespace {

// Pairs each literal's spelling with the bits of its expected double, joins all the spellings into
// one source, a literal to a line, and scans it in table order. Each token must be a real that
// keeps its spelling and has the expected value.
struct RealCase {
    const char* text;
    std::uint64_t bits;
};

const RealCase kReals[] = {
#include "real_literals.inc"
};

TEST_F(ScannerTest, RealLiteralsMatchTheNearestDouble) {
    ASSERT_EQ(std::size(kReals), 1000u);
    std::string text;
    for (const RealCase& r : kReals) text += std::string(r.text) + "\n";
    stringSource = text;
    int checked = 0;
    Protected([&] {
        OpenString(stringSource.data());
        for (const RealCase& r : kReals) {
            Scan();
            ASSERT_EQ(token.code, tReal) << r.text;
            EXPECT_STREQ(token.text, r.text);
            double expected;
            // The table holds a bit pattern, so it is copied into the double, not converted as an
            // integer.
            std::memcpy(&expected, &r.bits, sizeof expected);
#if defined(QX_TARGET_X86)
            // The x86 compiler keeps extended precision: within the double's own rounding.
            long double diff = std::fabs(token.realValue - static_cast<long double>(expected));
            EXPECT_LE(diff, std::fabs(static_cast<long double>(expected)) * 0x1p-52L) << r.text;
#else
            EXPECT_EQ(token.realValue, static_cast<long double>(expected)) << r.text;
#endif
            ++checked;
        }
    });
    // A failed ASSERT inside the lambda leaves only the lambda, so this count is what shows that
    // the loop reached the last literal.
    EXPECT_EQ(checked, 1000);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
