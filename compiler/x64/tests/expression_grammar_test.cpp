// Operand expressions read from whole statements: constant folding over the precedence levels,
// address arithmetic with registers, scales and symbols, size and segment suffixes, identifiers
// answered by the lookup routine, and the errors of each level.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "assembler_recorder.h"
#include "operand_values.h"
#include "registers.h"
#include "statement_state.h"

namespace {

using asm_recorder::recorded;
using CHASM64::Expr;

class AsmExpressionTest : public asm_recorder::AsmStatementTest {
protected:
    // The value DQ writes for expression, or the failing result in result.
    std::int64_t QuadOf(const std::string& expression, std::int32_t& result) {
        recorded.bytes.clear();
        result = Assemble("DQ " + expression);
        std::uint64_t v = 0;
        if (result == 0 && recorded.bytes.size() == 8)
            for (int k = 7; k >= 0; --k) v = v << 8 | recorded.bytes[k];
        else if (result == 0)
            ADD_FAILURE() << expression << " wrote " << recorded.bytes.size() << " bytes";
        return static_cast<std::int64_t>(v);
    }

    // The second operand of LEA RAX, operand (the stand-in matcher takes anything).
    Expr OperandOf(const std::string& operand) {
        EXPECT_EQ(Assemble("LEA RAX, " + operand), 0) << operand;
        return CHASM64::ops[1];
    }
};

void ExpectSameMemory(const Expr& a, const Expr& b, const std::string& what) {
    EXPECT_EQ(a.kind(), b.kind()) << what;
    EXPECT_EQ(a.reg().num, b.reg().num) << what;
    EXPECT_EQ(a.reg().size, b.reg().size) << what;
    EXPECT_EQ(a.reg().scale, b.reg().scale) << what;
    EXPECT_EQ(a.reg2().num, b.reg2().num) << what;
    EXPECT_EQ(a.reg2().size, b.reg2().size) << what;
    EXPECT_EQ(a.reg2().scale, b.reg2().scale) << what;
    EXPECT_EQ(a.address(), b.address()) << what;
    EXPECT_EQ(a.symbol(), b.symbol()) << what;
    EXPECT_EQ(a.type(), b.type()) << what;
    EXPECT_EQ(a.segment(), b.segment()) << what;
}

TEST_F(AsmExpressionTest, ConstantsFoldByPrecedence) {
    struct Case {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"5 AND 3 OR 8", 9},
        {"6 XOR 3", 5},
        {"NOT 0", -1},
        {"NOT 1+2", -4},
        {"1 SHL 70", 64},
        {"-8 SHR 1", -4},
        {"1 SHL 63 SHR 63", -1},
        {"-7/2", -3},
        {"7/-2", -3},
        {"-7 MOD 2", -1},
        {"7 MOD -2", 1},
        {"(-9223372036854775807-1) / -1", INT64_MIN},  // the lowest value gives itself
        {"(-9223372036854775807-1) MOD -1", 0},
        {"10-2-3", 5},
        {"-(2+3)", -5},
        {"+5", 5},
        {"'AB'", 0x4142},
        {"'ABCD'", 0x41424344},
        {"''", 0},
        {"0FFFFFFFFFFFFFFFFh", -1},
        {"TYPE v2", 2},
        {"TYPE QWORD", 8},
        {"K*2", 84},
        {"VMTOFFSET vm", 24},
        {"DMTINDEX dm", 5},
        {"OFFSET [RAX+8]", 8},
    };
    for (const Case& c : cases) {
        std::int32_t result = 0;
        std::int64_t v = QuadOf(c.text, result);
        EXPECT_EQ(result, 0) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST_F(AsmExpressionTest, ErrorsOfEachLevelEndTheStatement) {
    struct Case {
        const char* text;
        std::int32_t result;
    } cases[] = {
        {"7/0", -14},                  // E2118
        {"7 MOD 0", -14},              // E2118
        {"RAX*RBX", -5},               // E2109: a product of registers
        {"v4 AND 1", -5},              // E2109
        {"NOT RAX", -5},               // E2109
        {"[RAX*3]", -1},               // E2105: not a scale
        {"[RAX+RBX+RCX]", -1},         // E2105: the second slot is taken
        {"[RAX+RBX]+[RCX]", -8},       // E2112
        {"v4+v8", -7},                 // E2111
        {"v4-v8", -1},                 // E2105: a symbol is not negated
        {"TYPE 5", -6},                // E2110
        {"HIGH 1234h", -6},            // E2110
        {"5 PTR v4", -6},              // E2110
        {"CS:[RAX]", -1},              // E2105
        {"OFFSET RAX", -12},           // E2116
        {"VMTOFFSET dm", -1},          // E2105
        {"DMTINDEX vm", -1},           // E2105
        {"'ABCDE'", -10},              // E2114
        {"12AB", -11},                 // E2115
        {"99999999999999999999", -9},  // E2113
        {"2+", -1},                    // a missing operand
        {"(2+3", -1},                  // a missing closing parenthesis
        {"[RAX", -1},
        {"2+)", -1},  // punctuation where a primary belongs
        {"NOT", -1},
    };
    for (const Case& c : cases) {
        std::int32_t result = 0;
        QuadOf(c.text, result);
        EXPECT_EQ(result, c.result) << c.text;
    }
}

TEST_F(AsmExpressionTest, AddressRegistersScalesAndDisplacements) {
    Expr first = OperandOf("[RBX+RSI*4+8]");
    EXPECT_EQ(first.kind(), Expr::K_MEM);
    EXPECT_EQ(first.reg().num, CHASM64::RSI);
    EXPECT_EQ(first.reg().scale, 4);
    EXPECT_EQ(first.reg2().num, CHASM64::RBX);
    EXPECT_EQ(first.reg2().size, 64);
    EXPECT_EQ(first.address(), 8);
    ExpectSameMemory(OperandOf("[RSI*4+RBX+8]"), first, "scaled register first");
    ExpectSameMemory(OperandOf("[RBX+8][RSI*4]"), first, "postfix brackets");

    Expr rbp8 = OperandOf("[RBP+8]");
    EXPECT_EQ(rbp8.reg().num, CHASM64::RBP);
    EXPECT_EQ(rbp8.address(), 8);
    ExpectSameMemory(OperandOf("8(RBP)"), rbp8, "8(RBP)");
    ExpectSameMemory(OperandOf("[RBP]+8"), rbp8, "[RBP]+8");
    ExpectSameMemory(OperandOf("[RBP+12-4]"), rbp8, "[RBP+12-4]");
}

TEST_F(AsmExpressionTest, SizeSegmentAndHalves) {
    Expr qword = OperandOf("QWORD PTR [RAX]");
    EXPECT_EQ(qword.kind(), Expr::K_MEM);
    EXPECT_EQ(qword.type(), 8);
    EXPECT_EQ(qword.reg().num, CHASM64::RAX);

    Expr fs = OperandOf("DWORD PTR FS:[RAX]");
    EXPECT_EQ(fs.type(), 4);
    EXPECT_EQ(fs.segment(), 0x64);
    EXPECT_EQ(fs.reg().num, CHASM64::RAX);

    Expr gs = OperandOf("GS:10h");
    EXPECT_EQ(gs.kind(), Expr::K_MEM);
    EXPECT_EQ(gs.address(), 16);
    EXPECT_EQ(gs.segment(), 0x65);

    Expr plus = OperandOf("DWORD PTR v8 + 4");
    EXPECT_EQ(plus.kind(), Expr::K_SYMBOL);
    EXPECT_EQ(plus.symbol(), &asm_recorder::var8);
    EXPECT_EQ(plus.address(), 4);
    EXPECT_EQ(plus.type(), 4);

    Expr high = OperandOf("HIGH v4");
    EXPECT_EQ(high.symbol(), &asm_recorder::var4);
    EXPECT_EQ(high.type(), 2);
    EXPECT_EQ(high.address(), 2);
    Expr low = OperandOf("LOW v4");
    EXPECT_EQ(low.type(), 2);
    EXPECT_EQ(low.address(), 0);

    Expr offset = OperandOf("OFFSET v4+4");
    EXPECT_EQ(offset.kind(), Expr::K_OFFSET);
    EXPECT_EQ(offset.symbol(), &asm_recorder::var4);
    EXPECT_EQ(offset.address(), 4);
    EXPECT_EQ(offset.type(), 8);

    // RIP adds nothing to the address; as the left operand it lends the sum its own size, none.
    Expr rip_first = OperandOf("[RIP+v4]");
    EXPECT_EQ(rip_first.symbol(), &asm_recorder::var4);
    EXPECT_TRUE(rip_first.untyped());
    Expr rip_last = OperandOf("[v4+RIP]");
    EXPECT_EQ(rip_last.symbol(), &asm_recorder::var4);
    EXPECT_EQ(rip_last.type(), 4);

    EXPECT_TRUE(OperandOf("ABS [RAX+8]").is_abs_offset());
    EXPECT_TRUE(OperandOf("SMALL v4").is_small());
    ExpectSameMemory(OperandOf("REL v4"), OperandOf("v4"), "REL");
}

// TWORD, SEG and ] begin no operand: first they leave none, after a comma the statement fails.
TEST_F(AsmExpressionTest, WordsThatBeginNoOperand) {
    for (const char* absent : {"TWORD", "SEG", "]"}) {
        EXPECT_EQ(Assemble(std::string("LEA ") + absent), 0) << absent;
        EXPECT_EQ(CHASM64::opcount, 0) << absent;
        EXPECT_EQ(Assemble(std::string("LEA RAX, ") + absent), -1) << absent;
    }
    Expr size_only = OperandOf("DWORD");
    EXPECT_EQ(size_only.kind(), Expr::K_NONE);
    EXPECT_EQ(size_only.type(), 4);
}

TEST_F(AsmExpressionTest, IdentifiersResolvedByTheLookupRoutine) {
    Expr reg = OperandOf("regvar");
    EXPECT_EQ(reg.kind(), Expr::K_REG);
    EXPECT_EQ(reg.reg().num, CHASM64::RCX);
    EXPECT_EQ(reg.reg().size, 64);
    EXPECT_EQ(reg.reg().cls, CHASM64::RC_GENERAL);
    EXPECT_EQ(reg.type(), 8);

    Expr xmm = OperandOf("xmmvar");
    EXPECT_EQ(xmm.kind(), Expr::K_REG);
    EXPECT_EQ(xmm.reg().num, 6);
    EXPECT_EQ(xmm.reg().cls, CHASM64::RC_XMM);
    EXPECT_EQ(xmm.reg().size, 128);

    Expr frame = OperandOf("frame");
    ExpectSameMemory(frame, OperandOf("QWORD PTR [RBP+16]"), "frame slot");
    Expr stack = OperandOf("stack");
    ExpectSameMemory(stack, OperandOf("DWORD PTR [RSP+40]"), "stack slot");

    Expr absolute = OperandOf("absolute");
    EXPECT_EQ(absolute.kind(), Expr::K_MEM);
    EXPECT_EQ(absolute.address(), 0x1000);
    EXPECT_FALSE(absolute.reg());

    // A record variable leaves itself as the context of the next lookup: .F is its field.
    recorded.lookups.clear();
    Expr field = OperandOf("R.F");  // R at offset 9 of the statement, F at 11
    ASSERT_EQ(recorded.lookups.size(), 2u);
    EXPECT_EQ(recorded.lookups[0].context, nullptr);
    EXPECT_EQ(recorded.lookups[0].name, text_ + 8);
    EXPECT_EQ(recorded.lookups[1].context, &asm_recorder::record_var);
    EXPECT_EQ(recorded.lookups[1].name, text_ + 10);
    EXPECT_EQ(field.kind(), Expr::K_SYMBOL);
    EXPECT_EQ(field.symbol(), &asm_recorder::record_var);
    EXPECT_EQ(field.address(), 8);
    EXPECT_EQ(field.type(), 4);

    // An absolute address qualifies no further name, whatever context the lookup left.
    recorded.lookups.clear();
    ASSERT_EQ(Assemble("LEA absolute, regvar"), 0);
    ASSERT_EQ(recorded.lookups.size(), 2u);
    EXPECT_EQ(recorded.lookups[1].context, nullptr);

    // The context is kept for one statement only.
    recorded.lookups.clear();
    ASSERT_EQ(Assemble("DQ K"), 0);
    ASSERT_EQ(recorded.lookups.size(), 1u);
    EXPECT_EQ(recorded.lookups[0].context, nullptr);

    // An "&" makes a mnemonic an identifier and is itself the character the callee skips.
    recorded.lookups.clear();
    Expr named = OperandOf("&mov");
    ASSERT_EQ(recorded.lookups.size(), 1u);
    EXPECT_EQ(recorded.lookups[0].name, text_ + 9);
    EXPECT_EQ(*recorded.lookups[0].name, '&');
    EXPECT_EQ(named.symbol(), &asm_recorder::var4);
}

}  // namespace
