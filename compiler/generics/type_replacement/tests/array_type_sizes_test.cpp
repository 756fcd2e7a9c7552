// Sizes of instantiated arrays: counts and products that pass the 2 GB limit, also where they
// would wrap in 64 bits, are reported once and leave the array one element large.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "array_type_sizes.h"
#include "lookup_fixture.h"
#include "type_records.h"

namespace {

// Builds arrays over hand-made index ranges, has their size and alignment worked out again by
// UpdateArrayTypeSizeAndAlign, and reads the results back from the record. Errors are watched
// through the messages that the host collects, where TooLargeReports counts the size error. The
// fixture opens Main before a test makes any types. The cases cover ordinary and empty ranges,
// products and counts past 2147483647, unsigned index bounds, and the split of the alignment byte.
class ArrayTypeSizesTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
    }

    // An index over the standard Int64 record with the given bounds.
    static TypeRecord* Index(std::int64_t low, std::int64_t high) {
        return NewIndexType(StdType(kStdInt64), low, high);
    }

    // Both halves of the text must occur in one message; the type name between the quotes is not
    // checked.
    int TooLargeReports() const {
        int n = 0;
        for (const auto& m : host.messages)
            if (m.text.find("E2543 Instantiated data type '") != std::string::npos &&
                m.text.find("' too large: exceeds 2 GB") != std::string::npos)
                ++n;
        return n;
    }
};

TEST_F(ArrayTypeSizesTest, SizeIsCountTimesElementOrMinusOneWhenEmpty) {
    struct Case {
        const char* what;
        std::int64_t low;
        std::int64_t high;
        int elementSlot;
        std::int32_t size;
    } cases[] = {
        {"ten Integers", 0, 9, kStdInteger, 40}, {"negative bounds", -5, 5, kStdWord, 22},
        {"one element", 7, 7, kStdInt64, 8},     {"exactly the limit", 0, 2147483646, kStdByte, 2147483647},
        {"empty range", 1, 0, kStdInteger, -1},  {"empty far range", 10, -10, kStdByte, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count argument is 1 whatever the bounds are, so 40 for 0..9 (10 * 4) or 22 for -5..5
        // (11 * 2) must come from the update below.
        TypeRecord* array = NewArrayType(Index(c.low, c.high), StdType(c.elementSlot), 1);
        UpdateArrayTypeSizeAndAlign(array);
        EXPECT_EQ(array->size, c.size);
    }
    EXPECT_EQ(TooLargeReports(), 0);
}

TEST_F(ArrayTypeSizesTest, PastTwoGigabytesIsReportedOnceAndTakesOneElement) {
    // 2^44 of these 2^20-byte elements make 2^64 bytes, which is 0 in 64 bits, so a check made
    // after a plain multiplication would miss the overflow.
    TypeRecord* mega = NewArrayType(Index(0, (std::int64_t{1} << 20) - 1), StdType(kStdByte), 1 << 20);
    ASSERT_EQ(mega->size, 1 << 20);
    TypeRecord* uint64Index = NewIndexType(StdType(kStdUInt64), 0, -1);
    uint64Index->ord.rangeMask = kRangeUInt64;
    struct Case {
        const char* what;
        TypeRecord* index;
        TypeRecord* element;
        std::int32_t size;
    } cases[] = {
        {"one byte past the limit", Index(0, 2147483647), StdType(kStdByte), 1},
        {"product past the limit", Index(1, 600000000), StdType(kStdInteger), 4},
        {"2^44 elements of 2^20 bytes wrap 64 bits", Index(0, (std::int64_t{1} << 44) - 1), mega, 1 << 20},
        {"whole Int64 range: the count wraps", Index(INT64_MIN, INT64_MAX), StdType(kStdByte), 1},
        {"whole UInt64 range", uint64Index, StdType(kStdByte), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no messages, so the count of 1 below belongs to this array alone.
        host.messages.clear();
        TypeRecord* array = NewArrayType(c.index, c.element, 1);
        UpdateArrayTypeSizeAndAlign(array);
        EXPECT_EQ(array->size, c.size);
        EXPECT_EQ(TooLargeReports(), 1);
    }
}

TEST_F(ArrayTypeSizesTest, AnIndexOverUInt64CountsItsBoundsAsUnsigned) {
    // 0..2^63 holds 2^63 + 1 elements, though its high bound reads negative as a signed value.
    TypeRecord* index = NewIndexType(StdType(kStdUInt64), 0, INT64_MIN);
    // Read as signed, 0..INT64_MIN would look empty and give -1; the mask makes the high bound
    // 2^63, so the array is reported and takes the size of one Byte.
    index->ord.rangeMask = kRangeUInt64;
    TypeRecord* array = NewArrayType(index, StdType(kStdByte), 1);
    UpdateArrayTypeSizeAndAlign(array);
    EXPECT_EQ(array->size, 1);
    EXPECT_EQ(TooLargeReports(), 1);

    // A small unsigned range is sized as usual; an empty one is empty, not a wrapped count.
    TypeRecord* small = NewIndexType(StdType(kStdUInt64), 3, 6);
    small->ord.rangeMask |= kRangeUInt64;
    TypeRecord* four = NewArrayType(small, StdType(kStdWord), 1);
    UpdateArrayTypeSizeAndAlign(four);
    EXPECT_EQ(four->size, 8);
    // 3 - 6 + 1 is -2, or 2^64 - 2 as an unsigned count, so the order of the bounds has to be
    // judged before the count is used.
    TypeRecord* backwards = NewIndexType(StdType(kStdUInt64), 6, 3);
    backwards->ord.rangeMask |= kRangeUInt64;
    TypeRecord* empty = NewArrayType(backwards, StdType(kStdWord), 1);
    UpdateArrayTypeSizeAndAlign(empty);
    EXPECT_EQ(empty->size, -1);
    EXPECT_EQ(TooLargeReports(), 1);
}

TEST_F(ArrayTypeSizesTest, AlignmentCodeIsTheElementsAndTheHighBitsStay) {
    TypeRecord* array = NewArrayType(Index(0, 3), StdType(kStdByte), 4);
    // The low four bits are cleared here, so the code found there afterwards was written by the
    // update. The new element type also changes the size, from four Bytes to 4 * 8 = 32.
    array->align = 0xA0;
    array->arr.elementType = StdType(kStdInt64);
    UpdateArrayTypeSizeAndAlign(array);
    EXPECT_EQ(array->align & 0x0F, StdType(kStdInt64)->align & 0x0F);
    EXPECT_EQ(array->align & 0xF0, 0xA0);
    EXPECT_EQ(array->size, 32);
}

}  // namespace
