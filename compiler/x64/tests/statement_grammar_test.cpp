// Whole statements: labels, data directives, frame and alignment directives, prefixes and the
// mnemonic, the operand list, and the result codes of statements that fail.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assembler_errors.h"
#include "assembler_recorder.h"
#include "statement_state.h"

namespace {

using asm_recorder::recorded;
using GrammarBytes = std::vector<std::uint8_t>;

// The tests hand a text to Assemble and then compare its result, 0 or a negative code, with what
// the callbacks left in recorded. The log grows from one statement to the next until a test
// replaces it, and several tests count on that.
class AsmStatements : public asm_recorder::AsmStatementTest {
protected:
    // The bytes are compared for failing statements too, because items are written as they are
    // read and are not taken back.
    struct Case {
        const char* text;
        std::int32_t result;
        GrammarBytes bytes;
    };

    // Each statement alone: its result and the bytes it wrote, and no reference.
    void ExpectStatements(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Without a new log the bytes of earlier cases would be counted against this one.
            recorded = asm_recorder::Log();
            EXPECT_EQ(Assemble(c.text), c.result) << c.text;
            EXPECT_EQ(recorded.bytes, c.bytes) << c.text;
            EXPECT_TRUE(recorded.fixups.empty()) << c.text;
        }
    }
};

TEST_F(AsmStatements, DataItemsWriteTheirBytesInOrder) {
    // A value fits when either its signed or its unsigned reading fits the width, so DB takes -128
    // to 255 and gives -9 for -129 and 256. Numbers are written low byte first: -32768 is 0x8000
    // and becomes 00 80. A string in DW is read as a number with its last character lowest, so
    // 'AB' is 0x4142 and becomes 42 41.
    ExpectStatements({
        {"DB 'abc',0", 0, {0x61, 0x62, 0x63, 0x00}},
        {"DB -128", 0, {0x80}},
        {"DB 255", 0, {0xFF}},
        {"DB ''", 0, {}},
        {"DB 256", -9, {}},
        {"DB -129", -9, {}},
        {"DB", -1, {}},
        {"DB 1,", -1, {0x01}},
        {"DB RAX", -5, {}},
        {"DB 1, 2, 256", -9, {0x01, 0x02}},  // earlier items stay written
        {"DW 'AB'", 0, {0x42, 0x41}},
        {"DW -32768, 65535", 0, {0x00, 0x80, 0xFF, 0xFF}},
        {"DW 65536", -9, {}},
        {"DD -1", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"DD 4294967295", 0, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"DD -2147483648", 0, {0x00, 0x00, 0x00, 0x80}},
        {"DD 4294967296", -9, {}},
        {"DD -2147483649", -9, {}},
        {"DD EAX", -1, {}},
        {"DD [RBX]", -1, {}},
        {"DQ -1", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"DQ 0102030405060708h", 0, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"DQ RAX", -1, {}},
    });
}

// A string item is consumed on its own: what follows it is the next statement.
TEST_F(AsmStatements, StringItemEndsBeforeAnOperator) {
    ASSERT_EQ(Assemble("DB 'A'+1"), 0);
    EXPECT_EQ(recorded.bytes, GrammarBytes{0x41});
    // DB 'A' is six characters long, so the line now stands on the plus sign.
    EXPECT_EQ(line_.text, text_ + 6);
    EXPECT_EQ(Assemble("+1"), -1);
    EXPECT_EQ(recorded.bytes, GrammarBytes{0x41});
}

TEST_F(AsmStatements, SymbolItemsAreAbsoluteReferencesOfTheirWidth) {
    using asm_recorder::Fixup;
    // The four statements share one log, so the references are checked together and in order.
    // Their width comes from the directive and not from the symbol: OFFSET v2 is 8 bytes wide in
    // DQ and 4 in DD.
    ASSERT_EQ(Assemble("DD v4"), 0);
    ASSERT_EQ(Assemble("DQ v8+8"), 0);
    ASSERT_EQ(Assemble("DQ OFFSET v2"), 0);
    ASSERT_EQ(Assemble("DD OFFSET v2, 7"), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_LONG, &asm_recorder::var4, 0, 4},
                                                   {CHASM64::FC_LONG, &asm_recorder::var8, 8, 8},
                                                   {CHASM64::FC_LONG, &asm_recorder::var2, 0, 8},
                                                   {CHASM64::FC_LONG, &asm_recorder::var2, 0, 4}}));
    // References add nothing to the recorded bytes; these four come from the 7 alone.
    EXPECT_EQ(recorded.bytes, (GrammarBytes{0x07, 0x00, 0x00, 0x00}));
}

// The value has to be tested at full width: 4294967304 is 2^32 + 8 and would pass as 8 if it were
// cut to 32 bits first. With flags 0 or 2 even a valid alignment is refused, with -1.
TEST_F(AsmStatements, AlignmentOnlyWherePermittedAndOfPowersOfTwo) {
    struct Case {
        const char* text;
        std::uint16_t flags;
        std::int32_t result;
    } cases[] = {
        {".ALIGN 2", 1, 0},   {".ALIGN 4", 1, 0},   {".ALIGN 8", 1, 0},    {".ALIGN 16", 1, 0},
        {".ALIGN 1", 1, -12}, {".ALIGN 3", 1, -12}, {".ALIGN 32", 1, -12}, {".ALIGN 4294967304", 1, -12},
        {".ALIGN 8", 0, -1},  {".ALIGN 8", 2, -1},  {"ALIGN 4", 1, -1},    {".ALIGN RAX", 1, -5},
        {".ALIGN", 1, -1},
    };
    for (const Case& c : cases) {
        recorded = asm_recorder::Log();
        EXPECT_EQ(Assemble(c.text, c.flags), c.result) << c.text << " flags " << c.flags;
        // The expected value is read from the text after the seven characters of ".ALIGN ". This
        // happens only for rows that succeed, since the bare .ALIGN row has nothing at that
        // position.
        if (c.result == 0)
            EXPECT_EQ(recorded.aligns, std::vector<std::int32_t>{std::stoi(c.text + 7)}) << c.text;
        else
            EXPECT_TRUE(recorded.aligns.empty()) << c.text;
    }
}

TEST_F(AsmStatements, FrameDirectives) {
    using Prologue = std::pair<std::int32_t, std::int32_t>;
    // A prologue is a pair of directive kind and argument. The argument is a register number for
    // .PUSHNV and .SAVENV, so RBX gives 3, a count for .PARAMS, and 0 for .NOFRAME.
    struct Case {
        const char* text;
        std::int32_t result;
        std::vector<Prologue> prologues;
    } cases[] = {
        {".PUSHNV RBX", 0, {{0, 3}}},
        {".PUSHNV R12", 0, {{0, 12}}},
        {".SAVENV XMM6", 0, {{1, 6}}},
        {".PARAMS 4", 0, {{2, 4}}},
        {".NOFRAME", 0, {{3, 0}}},
        {".pushnv rbx", 0, {{0, 3}}},
        {".PUSHNV EBX", -1, {}},
        {".PUSHNV XMM1", -1, {}},
        {".SAVENV RAX", -1, {}},
        {".PARAMS RAX", -5, {}},
        {".PARAMS", -1, {}},
        {".FOO", -1, {}},
        {".", -1, {}},
    };
    for (const Case& c : cases) {
        recorded = asm_recorder::Log();
        EXPECT_EQ(Assemble(c.text), c.result) << c.text;
        EXPECT_EQ(recorded.prologues, c.prologues) << c.text;
    }
}

// The label routine gets the position one before the label's name, before the colon is tested;
// what follows the colon is the next statement.
TEST_F(AsmStatements, LabelThenInstructionAreTwoStatements) {
    ASSERT_EQ(Assemble("foo: nop"), 0);
    // The vectors hold pointers, so this compares positions in the text and not names.
    EXPECT_EQ(recorded.labels, std::vector<const char*>{text_ - 1});
    // The blank after the colon is skipped as well: offset 5 is the n of nop.
    EXPECT_EQ(line_.text, text_ + 5);
    EXPECT_TRUE(recorded.bytes.empty());
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"label"});

    std::string rest(line_.text);
    ASSERT_EQ(Assemble(rest), 0);
    EXPECT_EQ(recorded.bytes, GrammarBytes{0x90});

    recorded = asm_recorder::Log();
    // The missing colon fails the statement, but the label routine has already run. The name
    // starts at offset 2, so it got offset 1.
    EXPECT_EQ(Assemble("  bar"), -1);
    EXPECT_EQ(recorded.labels, std::vector<const char*>{text_ + 1});
}

TEST_F(AsmStatements, PrefixesAndMnemonics) {
    // One prefix is accepted and it needs a mnemonic after it. Its byte comes before the opcode,
    // and REP, REPE and REPZ share F3.
    ExpectStatements({
        {"LOCK", -1, {}},
        {"REP", -1, {}},
        {"LOCK REP MOVSB", -1, {}},
        {"REPZ CMPSB", 0, {0xF3, 0xA6}},
        {"REPE CMPSB", 0, {0xF3, 0xA6}},
        {"REPNE CMPSB", 0, {0xF2, 0xA6}},
        {"REPNZ CMPSB", 0, {0xF2, 0xA6}},
        {"REP MOVSB", 0, {0xF3, 0xA4}},
        {"LOCK NOP", 0, {0xF0, 0x90}},
        {"5 NOP", -1, {}},
        {"'x'", -1, {}},
        {"+", -1, {}},
        {"MOV EAX, BL", -3, {}},  // E2107
        {"MOV EAX", -12, {}},     // E2116
        {"MOV", -12, {}},
        {"AND EAX, 1", -3, {}},  // a mnemonic, though an operator word; no form in the stand-in
        {"NOP EAX", -12, {}},
    });
    // Run once more because the list above ended with NOP EAX, and current_operator has to be read
    // right after the AND statement.
    ASSERT_EQ(Assemble("AND EAX, 1"), -3);
    EXPECT_EQ(CHASM64::current_operator, 567);
}

TEST_F(AsmStatements, OperandListOfUpToThree) {
    ASSERT_EQ(Assemble("LEA"), 0);
    EXPECT_EQ(CHASM64::opcount, 0);
    ASSERT_EQ(Assemble("LEA RAX, RBX, RCX"), 0);
    EXPECT_EQ(CHASM64::opcount, 3);
    EXPECT_EQ(CHASM64::r, CHASM64::RAX);
    EXPECT_EQ(CHASM64::r2, CHASM64::RBX);
    EXPECT_EQ(CHASM64::i2, CHASM64::RBX);

    // A fourth operand is not read: the statement stops at the third comma.
    ASSERT_EQ(Assemble("LEA RAX, RBX, RCX, RDX"), 0);
    EXPECT_EQ(CHASM64::opcount, 3);
    // Offset 17 is the third comma. The statement itself succeeds, and the surplus operand fails
    // only when the rest is read as a statement of its own.
    EXPECT_EQ(line_.text, text_ + 17);
    EXPECT_EQ(Assemble(", RDX"), -1);

    // A comma commits the statement to another operand, so a trailing one is an error.
    EXPECT_EQ(Assemble("LEA RAX,"), -1);
    EXPECT_EQ(Assemble("LEA RAX, RBX,"), -1);
}

TEST_F(AsmStatements, ResultsOfEveryRaisedError) {
    const std::int32_t expected[] = {1, 12, 3, 10, 11, 1, 8, 14, 6, 7, 5, 1, 1, 9, 18};
    // Errors count from 1 and the array from 0, hence n - 1. The mapping cannot be reversed:
    // errors 1, 6, 12 and 13 all give 1.
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(CHASM64::error_map[n], expected[n - 1]) << n;
    // ASSEMBLE is the same entry under a second name.
    CHASM64::AsmLine line{"DB 7", 4, 0};
    EXPECT_EQ(CHASM64::ASSEMBLE(&asm_recorder::table, &line, 1), 0);
    EXPECT_EQ(recorded.bytes, GrammarBytes{0x07});
}

// Without a callback table nothing is written and identifiers stay empty operands.
TEST_F(AsmStatements, NoCallbackTable) {
    CHASM64::AsmLine line{"foo: DB 1", 9, 0};
    // The label is accepted and the call succeeds although there is no routine to report it to.
    EXPECT_EQ(CHASM64::ASSEMBLE64(nullptr, &line, 1), 0);
    // The line is filled in again so that the second statement starts from its own text and
    // length. K cannot be looked up without a table, which leaves DQ without a usable item.
    line = {"DQ K", 4, 0};
    EXPECT_EQ(CHASM64::ASSEMBLE64(nullptr, &line, 1), -1);
    EXPECT_TRUE(recorded.calls.empty());
}

}  // namespace
