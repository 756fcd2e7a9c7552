// The data directives' items as they leave through the byte and fixup callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_errors.h"
#include "assembler_test_support.h"
#include "data_items.h"

namespace {

using x86asm_test::AssemblerTest;
using x86asm_test::Fixup;
using x86asm_test::recorded;

class X86DataItems : public AssemblerTest {};

struct DataCase {
    const char* name;
    int (*list)();
    std::string text;
    std::vector<std::uint8_t> bytes;  // emitted, also before an error
    int error;
};

TEST_F(X86DataItems, ItemsAreEmittedInRangeOrRejected) {
    const DataCase cases[] = {
        {"DB string", CHASM::bytes, "'ABCDE'", {'A', 'B', 'C', 'D', 'E'}, 0},
        {"DB string with NUL", CHASM::bytes, "\"a\\0b\", 1", {'a', 0, 'b', 1}, 0},
        {"DB -128 and 255", CHASM::bytes, "-128, 255", {0x80, 0xFF}, 0},
        {"DB -129", CHASM::bytes, "-129", {}, CHASM::kNumericOverflow},
        {"DB 1, 2, 300", CHASM::bytes, "1, 2, 300", {1, 2}, CHASM::kNumericOverflow},
        {"DB variable", CHASM::bytes, "var1", {}, CHASM::kConstantExpected},
        {"DW 65535", CHASM::words, "65535", {0xFF, 0xFF}, 0},
        {"DW -32768", CHASM::words, "-32768", {0x00, 0x80}, 0},
        {"DW 'AB'", CHASM::words, "'AB'", {0x42, 0x41}, 0},
        {"DW -32769", CHASM::words, "-32769", {}, CHASM::kNumericOverflow},
        {"DW 65536", CHASM::words, "65536", {}, CHASM::kNumericOverflow},
        {"DD -1", CHASM::dwords, "-1", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"DD 4294967295", CHASM::dwords, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"DD 4294967296", CHASM::dwords, "4294967296", {}, CHASM::kNumericOverflow},
        {"DD -2147483649", CHASM::dwords, "-2147483649", {}, CHASM::kNumericOverflow},
        {"DD memory", CHASM::dwords, "[EAX]", {}, CHASM::kSyntaxError},
        {"DD variable with offset", CHASM::dwords, "varoff", {}, CHASM::kSyntaxError},
        {"DQ -2", CHASM::qwords, "-2", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"DQ register", CHASM::qwords, "EAX", {}, CHASM::kSyntaxError},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.name);
        recorded = x86asm_test::Recorded();
        x86asm_test::Outcome o = x86asm_test::parse_data(c.list, c.text);
        EXPECT_EQ(o.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(o.result, 1);
        }
        EXPECT_EQ(recorded.bytes, c.bytes);
        EXPECT_TRUE(recorded.fixups.empty());
    }
}

TEST_F(X86DataItems, AddressesBecomeAbsoluteFixups) {
    void* var4 = &x86asm_test::var4;
    EXPECT_EQ(x86asm_test::parse_data(CHASM::dwords, "var4, var4 + 8, OFFSET var4 - 4").result, 1);
    std::vector<Fixup> expected = {
        {0, 0, var4, CHASM::FC_LONG}, {8, 0, var4, CHASM::FC_LONG}, {-4, -1, var4, CHASM::FC_LONG}};
    EXPECT_EQ(recorded.fixups, expected);
    EXPECT_TRUE(recorded.bytes.empty());

    recorded = x86asm_test::Recorded();
    EXPECT_EQ(x86asm_test::parse_data(CHASM::qwords, "var4, 1").result, 1);
    ASSERT_EQ(recorded.fixups.size(), 1u);
    EXPECT_EQ(recorded.fixups[0].cls, CHASM::FC_LONG);
    // The fixup's high half is zero, so each item is 8 bytes.
    EXPECT_EQ(recorded.bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(X86DataItems, AMissingItemIsASyntaxFailure) {
    EXPECT_EQ(x86asm_test::parse_data(CHASM::bytes, "1,").result, -1);
    EXPECT_EQ(x86asm_test::parse_data(CHASM::dwords, "").result, -1);
}

}  // namespace
