// The types integer constants take by their value: the smallest standard type that holds it,
// with 2^63 still Int64's as the negation of Low(Int64) is written.

#include <gtest/gtest.h>

#include <cstdint>

#include "folding_fixture.h"
#include "integer_constant_types.h"
#include "type_records.h"

namespace {

using IntConstTypeTest = FoldingTest;

TEST_F(IntConstTypeTest, ConstantsTakeTheFirstTypeThatHoldsThem) {
    struct Case {
        std::int64_t value;
        int slot;
    };
    const Case cases[] = {
        {0, kStdPosShortInt},
        {127, kStdPosShortInt},
        {128, kStdByte},
        {255, kStdByte},
        {256, kStdPosSmallInt},
        {32767, kStdPosSmallInt},
        {32768, kStdWord},
        {65535, kStdWord},
        {65536, kStdPosInteger},
        {2147483647, kStdPosInteger},
        {2147483648, kStdCardinal},
        {4294967295, kStdCardinal},
        {4294967296, kStdInt64},
        {INT64_MAX, kStdInt64},
        {-1, kStdShortInt},
        {-128, kStdShortInt},
        {-129, kStdSmallInt},
        {-32768, kStdSmallInt},
        {-32769, kStdInteger},
        {INT32_MIN, kStdInteger},
        {static_cast<std::int64_t>(INT32_MIN) - 1, kStdInt64},
        {INT64_MIN, kStdInt64},
    };
    for (const Case& c : cases) EXPECT_EQ(IntConstType(c.value), StdType(c.slot)) << c.value;
}

TEST_F(IntConstTypeTest, UnsignedConstantsAboveTwoToTheSixtyThreeAreUInt64) {
    struct Case {
        std::uint64_t value;
        int slot;
    };
    const Case cases[] = {
        {200, kStdByte},
        {4294967295u, kStdCardinal},
        {9223372036854775807u, kStdInt64},
        {9223372036854775808u, kStdInt64},
        {9223372036854775809u, kStdUInt64},
        {UINT64_MAX, kStdUInt64},
    };
    for (const Case& c : cases) EXPECT_EQ(UIntConstType(c.value), StdType(c.slot)) << c.value;
}

}  // namespace
