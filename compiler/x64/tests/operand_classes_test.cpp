// Operand classes and rules on the operands of real statements: the size context that memory
// operands without size take from the rule being tried, the ranges of the immediate classes and
// the size they give a constant for good, register and stack-register classes, and jump targets.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "assembler_recorder.h"
#include "instruction_matcher.h"
#include "operand_classes.h"
#include "operand_rules.h"
#include "statement_state.h"

namespace {

namespace classes = CHASM64::classes;

std::function<void()> class_probe;

// The probe stands in for the form lists; the statement then writes nothing.
bool ClassProbeMatcher() {
    class_probe();
    CHASM64::opcount = 0;
    CHASM64::fixup_class = CHASM64::FC_SELF;
    return true;
}

class AsmOperandClasses : public asm_recorder::AsmStatementTest {
protected:
    void SetUp() override {
        AsmStatementTest::SetUp();
        CHASM64::set_instruction_matcher(ClassProbeMatcher);
    }

    // Parses the statement and runs probe on its operands in place of the matcher.
    void Probe(const std::string& text, std::function<void()> probe) {
        class_probe = std::move(probe);
        asm_recorder::recorded = asm_recorder::Log();
        ASSERT_EQ(Assemble(text), 0) << text;
    }

    static bool At(int k, bool (*test)()) {
        CHASM64::reset_operant();
        CHASM64::current_op = k;
        return test();
    }

    static bool Rule(const char* classes) { return CHASM64::operant_rule(CHASM64::operand_rule_number(classes)); }
};

TEST_F(AsmOperandClasses, RulesNeedExactlyTheirOperands) {
    Probe("NOP EAX,EBX", [] {
        EXPECT_TRUE(Rule("r32,rm32"));
        EXPECT_FALSE(Rule("r32"));
        EXPECT_FALSE(Rule("r32,rm32,imm8"));
        EXPECT_FALSE(CHASM64::operant_rule(CHASM64::kNoOperandRule));
    });
    Probe("NOP", [] {
        EXPECT_TRUE(CHASM64::operant_rule(CHASM64::kNoOperandRule));
        EXPECT_FALSE(Rule("r32"));
        EXPECT_FALSE(Rule("imm8"));
    });
}

TEST_F(AsmOperandClasses, MemoryTakesItsSizeFromTheRule) {
    Probe("NOP QWORD PTR [RBX],1", [] {
        EXPECT_FALSE(Rule("rm32,simm8"));
        EXPECT_TRUE(Rule("rm64,simm8"));
    });
    Probe("NOP [RBX],EAX", [] {
        EXPECT_TRUE(Rule("rm32,r32"));
        EXPECT_FALSE(Rule("rm8,r8"));
    });
    Probe("NOP [RSI],[RDI]", [] {
        EXPECT_TRUE(Rule("m64,m64"));
        EXPECT_EQ(CHASM64::current_type, 8);
        EXPECT_FALSE(Rule("m32,m64"));
    });
    // A declared size is passed on to an operand without one.
    Probe("NOP DWORD PTR [RSI],[RDI]", [] {
        EXPECT_TRUE(Rule("m32,m32"));
        EXPECT_FALSE(Rule("m32,m64"));
    });
}

TEST_F(AsmOperandClasses, ImmediateRanges) {
    struct Case {
        const char* constant;
        bool imm8, simm8, imm16, imm32_, simm32;
    } cases[] = {
        {"-1", true, true, true, true, true},
        {"-200", true, false, true, true, true},
        {"-257", false, false, true, true, true},
        {"300", false, false, true, true, true},
        {"255", true, false, true, true, true},
        {"-128", true, true, true, true, true},
        {"65535", false, false, true, true, true},
        {"-65537", false, false, false, true, true},
        {"0FFFFFFFFh", false, false, false, true, false},
        {"-80000000h", false, false, false, true, true},
        {"100000000h", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Each class on a fresh statement: the first class that accepts a constant sizes it.
        const std::pair<bool (*)(), bool> expected[] = {{classes::imm8, c.imm8},     {classes::simm8, c.simm8},
                                                        {classes::imm16, c.imm16},   {classes::imm32_, c.imm32_},
                                                        {classes::simm32, c.simm32}, {classes::imm64, true}};
        for (const auto& [test, fits] : expected)
            Probe(std::string("NOP ") + c.constant,
                  [test = test, fits = fits, &c] { EXPECT_EQ(At(0, test), fits) << c.constant; });
    }
    Probe("NOP 5", [] {
        EXPECT_TRUE(At(0, classes::imm8));
        EXPECT_FALSE(At(0, classes::imm16));  // 5 is a byte now, for the rest of the statement
        EXPECT_FALSE(At(0, classes::imm32_));
        EXPECT_TRUE(At(0, classes::simm8));
    });
    Probe("NOP OFFSET v4", [] {
        EXPECT_FALSE(At(0, classes::imm32_));
        EXPECT_TRUE(At(0, classes::imm64));
    });
}

TEST_F(AsmOperandClasses, RegisterClasses) {
    Probe("NOP AL,SPL", [] {
        EXPECT_TRUE(At(0, classes::AL) && At(0, classes::r8) && At(0, classes::rm8));
        EXPECT_TRUE(At(1, classes::r8));
        EXPECT_FALSE(At(1, classes::AL));
        EXPECT_FALSE(At(0, classes::r16));
    });
    // A register variable that the lookup made has no token: its class, number and size decide.
    Probe("NOP regvar", [] {
        EXPECT_TRUE(CHASM64::check_register(CHASM64::ops[0], CHASM64::T_RCX));
        EXPECT_FALSE(CHASM64::check_register(CHASM64::ops[0], CHASM64::T_RAX));
        EXPECT_FALSE(CHASM64::check_register(CHASM64::ops[0], CHASM64::T_ECX));
    });
    Probe("NOP ST,ST(3)", [] {
        EXPECT_TRUE(At(0, classes::ST) && At(0, classes::ST_i));
        EXPECT_FALSE(At(1, classes::ST));
        EXPECT_TRUE(At(1, classes::ST_i));
        EXPECT_EQ(CHASM64::i, 3);
    });
    Probe("NOP CR8,DR7,FS", [] {
        EXPECT_TRUE(At(0, classes::CtlReg));
        EXPECT_TRUE(At(1, classes::DbgReg));
        EXPECT_TRUE(At(2, classes::SegReg) && At(2, classes::FS));
        EXPECT_FALSE(At(2, classes::GS));
    });
}

TEST_F(AsmOperandClasses, JumpTargetsAndAbsoluteOffsets) {
    Probe("NOP lbl,v4,v8", [] {
        EXPECT_TRUE(At(0, classes::rel));
        EXPECT_FALSE(At(1, classes::rel));
        EXPECT_TRUE(At(2, classes::branch));
        EXPECT_EQ(CHASM64::fixup_class, CHASM64::FC_BRANCH);
    });
    // A bracketed label keeps the code size: only the classes of memory of any size take it.
    Probe("NOP [lbl]", [] {
        EXPECT_FALSE(At(0, classes::rel));
        EXPECT_FALSE(At(0, classes::m64) || At(0, classes::m32) || At(0, classes::m8));
        EXPECT_TRUE(At(0, classes::m) && At(0, classes::m16a32));
    });
    Probe("NOP ABS [10h],ABS v8,[10h]", [] {
        EXPECT_TRUE(At(0, classes::moff64));
        EXPECT_TRUE(At(1, classes::moff64));
        EXPECT_FALSE(At(1, classes::moff32));
        EXPECT_FALSE(At(2, classes::disp));
    });
}

}  // namespace
