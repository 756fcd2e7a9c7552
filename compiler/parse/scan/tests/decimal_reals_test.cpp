// Decimal real texts against their exact 80-bit extended values (computed with Python's exact
// fractions, rounded to nearest with ties to even): the ends of the format's range, denormals,
// ties, and the integer-times-10000 reading of scaled literals.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "decimal_reals.h"

namespace {

struct ExtendedCase {
    const char* text;
    std::uint64_t mantissa;
    std::uint16_t signExponent;
};

void ExpectExtended(const std::uint8_t* bytes, const ExtendedCase& c) {
    std::uint64_t mantissa;
    std::memcpy(&mantissa, bytes, 8);
    EXPECT_EQ(mantissa, c.mantissa) << c.text;
    EXPECT_EQ(bytes[8] | bytes[9] << 8, c.signExponent) << c.text;
}

TEST(DecimalRealsTest, TextsGiveTheirNearestExtendedValue) {
    const ExtendedCase cases[] = {
        {"0", 0, 0},
        {"0.000", 0, 0},
        {"1e4932", 0xD72CB2A95C7EF6CDULL, 0x7FFE},
        {"1.18973149535723176502e4932", 0xFFFFFFFFFFFFFFFFULL, 0x7FFE},  // the largest value
        {"1.2e4932", 0x8000000000000000ULL, 0x7FFF},                     // beyond: infinity
        {"1e99999", 0x8000000000000000ULL, 0x7FFF},
        {"3.36210314311209350626e-4932", 0x8000000000000000ULL, 0x0001},  // smallest normal
        {"1e-4940", 0x0000000663278E62ULL, 0x0000},                       // denormal
        {"3.6e-4951", 0x0000000000000001ULL, 0x0000},                     // smallest denormal
        {"1.9e-4951", 0x0000000000000001ULL, 0x0000},                     // above half of it
        {"1e-5000", 0, 0},
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFFULL, 0x403E},  // 2^64 - 1 is exact
        {"18446744073709551617", 0x8000000000000000ULL, 0x403F},  // a tie: to the even 2^64
        {"18446744073709551619", 0x8000000000000002ULL, 0x403F},  // a tie: to the even neighbour above
        {"0.123456789", 0xFCD6E9B9CB1AF989ULL, 0x3FFB},
        {"922337203685477.5807", 0xD1B71758E219652AULL, 0x4030},
        {"0.1", 0xCCCCCCCCCCCCCCCDULL, 0x3FFB},
    };
    for (const ExtendedCase& c : cases) {
        std::uint8_t bytes[10];
        DecimalToExtended(c.text, bytes);
        ExpectExtended(bytes, c);
    }
}

TEST(DecimalRealsTest, UnsignedIntegersAreExact) {
    const ExtendedCase cases[] = {
        {"0", 0, 0},
        {"1", 0x8000000000000000ULL, 0x3FFF},
        {"9223372036854775807", 0xFFFFFFFFFFFFFFFEULL, 0x403D},
        {"18446744073709551615", 0xFFFFFFFFFFFFFFFFULL, 0x403E},
    };
    const std::uint64_t values[] = {0, 1, 9223372036854775807ULL, ~0ULL};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::uint8_t bytes[10];
        UInt64ToExtended(values[i], bytes);
        ExpectExtended(bytes, cases[i]);
    }
}

TEST(DecimalRealsTest, ScaledReadingNeedsFourDecimalsAtMost) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t units;
    };
    const Case cases[] = {
        {"1.5", true, 15000},
        {"922337203685477.5807", true, 9223372036854775807ULL},
        {"0.0001", true, 1},
        {"12", true, 120000},
        {"1.23456", false, 0},
        {"1e3", false, 0},
        {"1844674407370955.1616", false, 0},  // 2^64 units
        {"1844674407370955.1615", true, ~0ULL},
    };
    for (const Case& c : cases) {
        std::uint64_t units = 0;
        EXPECT_EQ(DecimalTimes10000(c.text, &units), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(units, c.units) << c.text;
        }
    }
}

}  // namespace
