// Real literals against the values Python's float() and exact fractions give (generated into
// real_literals.inc): the scanner keeps the exact 80-bit value of the text in both builds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "parse_fixture.h"
#include "scanner.h"
#include "source_reader.h"

namespace {

struct RealCase {
    const char* text;
    std::uint64_t bits;
    std::uint64_t mantissa;
    std::uint16_t signExponent;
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
            std::memcpy(&expected, &r.bits, sizeof expected);
            // The nearest double lies within the double's own rounding of the extended value.
            long double diff = std::fabs(token.realValue - static_cast<long double>(expected));
            EXPECT_LE(diff, std::fabs(static_cast<long double>(expected)) * 0x1p-52L) << r.text;
            std::uint8_t bytes[16] = {};
            std::memcpy(bytes, &token.realValue, 10);
            std::uint64_t mantissa;
            std::memcpy(&mantissa, bytes, 8);
            EXPECT_EQ(mantissa, r.mantissa) << r.text;
            EXPECT_EQ(bytes[8] | bytes[9] << 8, r.signExponent) << r.text;
            ++checked;
        }
    });
    EXPECT_EQ(checked, 1000);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
