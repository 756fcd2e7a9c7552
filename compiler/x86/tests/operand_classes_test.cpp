// The operand classes and size tests that instruction forms match against.
#include <gtest/gtest.h>

#include <cstdint>

#include "assembler_test_support.h"
#include "operand_classes.h"
#include "statement_state.h"
#include "token_codes.h"

namespace {

using x86asm_test::AssemblerTest;
using x86asm_test::parse_operands;

class X86OperandClasses : public AssemblerTest {};

struct SizeCase {
    std::int64_t v;
    int is_signed;
    int size;
};

// With is_signed 0 a negative value down to -256 still counts as one byte and -257 is the first to
// need two. With is_signed 1 the two's complement limits hold, so 128 needs two bytes and
// 0x80000000, one above INT32_MAX, needs eight.
TEST(X86ValueSize, SignedAndUnsignedRanges) {
    const SizeCase cases[] = {
        {-1, 0, 1},    {255, 0, 1},    {256, 0, 2},        {-256, 0, 1},        {-257, 0, 2},
        {65535, 0, 2}, {65536, 0, 4},  {0xFFFFFFFF, 0, 4}, {0x100000000, 0, 8}, {-1, 1, 1},
        {127, 1, 1},   {128, 1, 2},    {-128, 1, 1},       {-129, 1, 2},        {32767, 1, 2},
        {32768, 1, 4}, {-32769, 1, 4}, {INT32_MIN, 1, 4},  {0x80000000, 1, 8},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(CHASM::value_size(c.v, c.is_signed != 0), c.size) << c.v << (c.is_signed ? " signed" : "");
}

// The is_ tests look at the current operand, so each group must reset or advance before it asks.
// Order matters inside a group too, because a match can fix the size that later tests see.
TEST_F(X86OperandClasses, ImmediatesTakeTheSizeTheyFit) {
    ASSERT_EQ(parse_operands("-1, 200, 300").result, 1);
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_imm(1));  // -1 as 0xFF
    CHASM::next_operant();
    // 200 lies above 127, so it is no signed byte, yet it is within 255 and passes as a plain
    // one-byte immediate.
    EXPECT_FALSE(CHASM::is_simm8());
    EXPECT_TRUE(CHASM::is_imm(1));
    CHASM::next_operant();
    EXPECT_FALSE(CHASM::is_imm(1));
    EXPECT_TRUE(CHASM::is_imm(2));

    // A size fixed by a test stays, also when the form fails later.
    CHASM::reset_operant();
    // The type 1 was left by the is_imm(1) match on -1 above; it now bars the four-byte form
    // although -1 would fit there.
    EXPECT_EQ(CHASM::ops[0].type, 1);
    EXPECT_FALSE(CHASM::is_imm(4));
    EXPECT_TRUE(CHASM::is_imm(1));

    ASSERT_EQ(parse_operands("OFFSET var4, DWORD PTR 5, var4").result, 1);
    CHASM::reset_operant();
    // An OFFSET is a four-byte address. The refused two-byte test must leave it open to the
    // four-byte one.
    EXPECT_FALSE(CHASM::is_imm(2));
    EXPECT_TRUE(CHASM::is_imm(4));
    CHASM::next_operant();
    EXPECT_FALSE(CHASM::is_imm(1));  // typed: only its own size
    EXPECT_TRUE(CHASM::is_imm(4));
    CHASM::next_operant();
    EXPECT_FALSE(CHASM::is_imm(4));  // a variable is no immediate
}

TEST_F(X86OperandClasses, UntypedMemoryTakesTheSizeOfTheForm) {
    ASSERT_EQ(parse_operands("[EAX], 5").result, 1);
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_m(4));  // the first form to reach it fixes the size
    EXPECT_FALSE(CHASM::is_m(1));
    // After the reset the same [EAX] matches a one-byte form, so the four bytes fixed above do not
    // outlast it.
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_rm(8, 1));

    ASSERT_EQ(parse_operands("AL, [EAX]").result, 1);
    CHASM::reset_operant();
    // is_r counts in bits and is_m in bytes: 8 here and 1 below are the same size.
    EXPECT_TRUE(CHASM::is_r(8));
    CHASM::next_operant();  // AL's size is carried on
    EXPECT_FALSE(CHASM::is_m(4));
    EXPECT_TRUE(CHASM::is_m(1));

    ASSERT_EQ(parse_operands("WORD PTR [EAX], var4").result, 1);
    CHASM::reset_operant();
    EXPECT_FALSE(CHASM::is_m(4));
    EXPECT_TRUE(CHASM::is_m(2));
    EXPECT_TRUE(CHASM::is_m());
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_moffs(4));
    EXPECT_FALSE(CHASM::is_moffs(2));
}

TEST_F(X86OperandClasses, RegisterClassesAndParticularRegisters) {
    ASSERT_EQ(parse_operands("regvar, ST(5), XMM0").result, 1);
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_r(32));
    EXPECT_TRUE(CHASM::is_register(CHASM::T_EBX));  // a register variable qualifies
    // The register must match in width as well, so EBX does not pass for its lower half BX.
    EXPECT_FALSE(CHASM::is_register(CHASM::T_BX));
    EXPECT_FALSE(CHASM::is_m());
    CHASM::next_operant();
    EXPECT_FALSE(CHASM::is_st0());
    EXPECT_TRUE(CHASM::is_sti());
    EXPECT_EQ(CHASM::i, 5);
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_xmm());
    EXPECT_TRUE(CHASM::is_register(CHASM::T_XMM0));
    EXPECT_TRUE(CHASM::is_last_operant());

    ASSERT_EQ(parse_operands("ES, CR3, DR7").result, 1);
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_sreg());
    EXPECT_FALSE(CHASM::is_register(CHASM::T_CS));
    // ES is 16 bits wide, but is_r takes general registers only.
    EXPECT_FALSE(CHASM::is_r(16));
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_crn());
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_drn());

    ASSERT_EQ(parse_operands("ST, MM3").result, 1);
    CHASM::reset_operant();
    EXPECT_TRUE(CHASM::is_st0());
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_mm_m(8));
    EXPECT_FALSE(CHASM::is_xmm_m(16));
}

TEST_F(X86OperandClasses, JumpTargetsAndConstants) {
    ASSERT_EQ(parse_operands("lbl, 1, var4").result, 1);
    CHASM::reset_operant();
    // Matching a label as a branch must also leave FC_BRANCH as the fixup class and kRelative in
    // the operand's flags, which the next two lines check before moving on.
    EXPECT_TRUE(CHASM::is_branch());
    EXPECT_EQ(CHASM::fixup_class, CHASM::FC_BRANCH);
    EXPECT_NE(CHASM::ops[0].flags & CHASM::Expr::kRelative, 0);
    CHASM::next_operant();
    EXPECT_TRUE(CHASM::is_value(1));
    EXPECT_FALSE(CHASM::is_value(3));
    CHASM::next_operant();
    EXPECT_FALSE(CHASM::is_rel());  // a 4-byte variable is no jump target

    // get_op_size takes an operand index and answers in bytes, whatever operand is current; the
    // label has no size and gives 0.
    EXPECT_EQ(CHASM::get_op_size(0), 0);
    ASSERT_EQ(parse_operands("AX, QWORD PTR [EAX]").result, 1);
    EXPECT_EQ(CHASM::get_op_size(0), 2);
    EXPECT_EQ(CHASM::get_op_size(1), 8);
}

}  // namespace
