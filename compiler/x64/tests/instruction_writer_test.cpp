// Writing matched instructions through the callbacks: the order of prefixes and the segment
// override, opcode bytes, constants, references with their class, addend and width, and branches.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler_recorder.h"
#include "statement_state.h"

namespace {

using asm_recorder::Fixup;
using asm_recorder::recorded;
using WriterBytes = std::vector<std::uint8_t>;

using AsmInstructionWriting = asm_recorder::AsmStatementTest;

TEST_F(AsmInstructionWriting, PrefixesThenTheFirstOverrideThenOpcodes) {
    ASSERT_EQ(Assemble("LOCK CMPXCHG [RAX], GS:[RBX], FS:[RCX]"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{0x9B, 0xF0, 0x67, 0x66, 0x65, 0x0F, 0xB1, 0x08}));

    recorded = asm_recorder::Log();
    ASSERT_EQ(Assemble("REP CMPXCHG FS:[RAX], GS:[RBX]"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{0x9B, 0xF3, 0x67, 0x66, 0x64, 0x0F, 0xB1, 0x08}));
}

// The processor counts a RIP-relative displacement from the end of the instruction, so a
// reference followed by a constant is lowered by the constant's size.
TEST_F(AsmInstructionWriting, PcRelativeReferenceBeforeAConstant) {
    struct Case {
        const char* text;
        std::int64_t addend;
    } cases[] = {
        {"MOV DWORD PTR [v4+8], 5", 4},
        {"MOV DWORD PTR v4, 5", -4},
        {"MOV v4, 5", -4},
    };
    for (const Case& c : cases) {
        recorded = asm_recorder::Log();
        ASSERT_EQ(Assemble(c.text), 0) << c.text;
        EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var4, c.addend, 4}}))
            << c.text;
        EXPECT_EQ(recorded.calls,
                  (std::vector<std::string>{"lookup", "byte", "byte", "fixup", "byte", "byte", "byte", "byte"}))
            << c.text;
        EXPECT_EQ(recorded.bytes, (WriterBytes{0xC7, 0x05, 0x05, 0x00, 0x00, 0x00})) << c.text;
    }

    recorded = asm_recorder::Log();
    ASSERT_EQ(Assemble("MOV ECX, [v8+16]"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{0x8B, 0x0D}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_SELF, &asm_recorder::var8, 16, 4}}));
}

TEST_F(AsmInstructionWriting, AbsoluteReferencesAreEightBytesWide) {
    ASSERT_EQ(Assemble("MOV RDX, OFFSET v8+8"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{0x48, 0xBA}));
    EXPECT_EQ(recorded.fixups, (std::vector<Fixup>{{CHASM64::FC_LONG, &asm_recorder::var8, 8, 8}}));
}

// The processor reads an 8-byte address in the moffs forms of MOV.
TEST_F(AsmInstructionWriting, NumericMoffsAddressInEightBytes) {
    ASSERT_EQ(Assemble("MOV EAX, ABS [12345678h]"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{0xA1, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(recorded.fixups.empty());
}

// No 32-bit absolute field exists for such an operand in 64-bit code.
TEST_F(AsmInstructionWriting, AbsoluteOffsetNeedingAPcRelativeField) {
    EXPECT_EQ(Assemble("MOV EAX, ABS v4"), -18);  // E2577
    EXPECT_EQ(recorded.bytes, (WriterBytes{0x8B, 0x05}));
    EXPECT_TRUE(recorded.fixups.empty());
}

TEST_F(AsmInstructionWriting, BranchGoesWholeToTheJumpRoutine) {
    ASSERT_EQ(Assemble("JMP lbl"), 0);
    EXPECT_EQ(recorded.jumps,
              (std::vector<asm_recorder::Jump>{{static_cast<std::int8_t>(0xEB), &asm_recorder::label_sym, 0}}));
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"lookup", "jump"}));

    recorded = asm_recorder::Log();
    ASSERT_EQ(Assemble("JMP proc+4"), 0);
    EXPECT_EQ(recorded.jumps,
              (std::vector<asm_recorder::Jump>{{static_cast<std::int8_t>(0xEB), &asm_recorder::routine_sym, 4}}));
    EXPECT_TRUE(recorded.bytes.empty());
}

// A statement that fails after a data item keeps what reached the byte routine; the next
// statement starts clean.
TEST_F(AsmInstructionWriting, BytesBeforeAnErrorStay) {
    EXPECT_EQ(Assemble("DB 1, 2, 3/0"), -14);
    EXPECT_EQ(recorded.bytes, (WriterBytes{1, 2}));
    ASSERT_EQ(Assemble("NOP"), 0);
    EXPECT_EQ(recorded.bytes, (WriterBytes{1, 2, 0x90}));
    EXPECT_EQ(CHASM64::opcount, 0);
    EXPECT_EQ(CHASM64::current.lock_prefix, 0);
}

TEST_F(AsmInstructionWriting, ModifiedMaskAndStopPosition) {
    ASSERT_EQ(Assemble("NOP ; comment"), 0);
    EXPECT_EQ(line_.text, text_ + 4);
    EXPECT_EQ(line_.modified, 0);
}

}  // namespace
