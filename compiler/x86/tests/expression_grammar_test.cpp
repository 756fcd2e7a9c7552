// Operand expressions: what each operator and each lookup answer makes of an operand, the
// operand list, and the assembler error each misuse raises.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "assembler_errors.h"
#include "assembler_test_support.h"
#include "modrm_encoder.h"
#include "statement_state.h"
#include "token_classification.h"
#include "token_codes.h"

namespace {

using CHASM::Expr;
using CHASM::ops;
using x86asm_test::AssemblerTest;
using x86asm_test::parse_operands;

class X86Expressions : public AssemblerTest {};

// The one operand of text, which must parse.
const Expr& OnlyOperand(const std::string& text) {
    x86asm_test::Outcome o = parse_operands(text);
    EXPECT_EQ(o.error, 0) << text;
    EXPECT_EQ(o.result, 1) << text;
    EXPECT_EQ(CHASM::opcount, 1) << text;
    return ops[0];
}

struct ConstantCase {
    const char* text;
    std::int64_t value;
};

TEST_F(X86Expressions, ConstantArithmeticFollowsPrecedence) {
    const ConstantCase cases[] = {
        {"2+3*4", 14},          {"(2+3)*4", 20},          {"1 OR 2 AND 3", 3}, {"6 XOR 3", 5},  {"NOT 0", -1},
        {"-8 SHR 1", -4},       {"1 SHL 63", INT64_MIN},  {"7 / -2", -3},      {"7 MOD -2", 1}, {"10 - 2 - 3", 5},
        {"'AB'", 0x4142},       {"\"ABCD\"", 0x41424344}, {"-(3)", -3},        {"+5", 5},       {"TYPE var8", 8},
        {"TYPE DWORD", 4},      {"VMTOFFSET vm", 12},     {"DMTINDEX dm", 7},  {"ten", 10},     {"OFFSET [EAX+8]", 8},
        {"$10 + 10H + 10", 42},
    };
    for (const ConstantCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Expr& e = OnlyOperand(c.text);
        EXPECT_EQ(e.kind, Expr::K_CONST);
        EXPECT_EQ(e.value, c.value);
    }
}

struct ErrorCase {
    const char* text;
    int code;
};

TEST_F(X86Expressions, MisusesRaiseTheirCodes) {
    const ErrorCase cases[] = {
        {"3*[EBX]", CHASM::kConstantExpected},
        {"[EBX*3]", CHASM::kBadScale},
        {"OFFSET EAX", CHASM::kInvalidCombination},
        {"HIGH 1234H", CHASM::kTypeExpected},
        {"'ABCDE'", CHASM::kStringTooLong},
        {"'abc", CHASM::kStringTooLong},
        {"12AB", CHASM::kNumericConstant},
        {"18446744073709551616", CHASM::kNumericOverflow},
        {"1/0", CHASM::kDivisionByZero},
        {"5 MOD 0", CHASM::kDivisionByZero},
        {"1 SHL 64", CHASM::kNumericOverflow},
        {"1 SHR -1", CHASM::kNumericOverflow},
        {"var4 + var2", CHASM::kRelocatableSum},
        {"[EAX+var4] + var2", CHASM::kRelocatableSum},
        {"EAX + OFFSET var4", CHASM::kSyntaxError},
        {"-EAX", CHASM::kSyntaxError},
        {"TYPE 5", CHASM::kTypeExpected},
        {"5 PTR [EAX]", CHASM::kTypeExpected},
        {"VMTOFFSET dm", CHASM::kNotVirtual},
        {"DMTINDEX vm", CHASM::kNotDynamic},
        {"EAX:[EBX]", CHASM::kSyntaxError},
        {"ST(8)", CHASM::kNumericOverflow},
        {"[EAX+EBX]+[ECX]", CHASM::kRegisterCombination},
        {"[EAX+EBX+ECX]", CHASM::kSyntaxError},
        {"ECX+[EAX+EBX]", CHASM::kSyntaxError},
        {"NOT [EAX]", CHASM::kConstantExpected},
        {"EAX*ECX", CHASM::kConstantExpected},
        {", 1", CHASM::kSyntaxError},
        {"# 1", CHASM::kNumericConstant},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_operands(c.text).error, c.code);
    }
    SCOPED_TRACE("a word longer than the text buffer");
    EXPECT_EQ(parse_operands(std::string(1024, 'w') + " 1").error, CHASM::kSyntaxError);
}

TEST_F(X86Expressions, AddressFormsEncodeAlike) {
    for (const char* text : {"[EBX+ESI*4+8]", "8[EBX+ESI*4]", "[8+EBX+ESI*4]", "[ESI*4+EBX+8]"}) {
        SCOPED_TRACE(text);
        const Expr& e = OnlyOperand(text);
        EXPECT_EQ(e.kind, Expr::K_MEM);
        EXPECT_EQ(e.address, 8);
        CHASM::rm_nm(0);
        ASSERT_EQ(CHASM::current.count, 2);
        EXPECT_EQ(CHASM::current.opcode[0], 0x44);  // mod 01, SIB follows
        EXPECT_EQ(CHASM::current.opcode[1], 0xB3);  // scale 4, index ESI, base EBX
        EXPECT_EQ(CHASM::current.disp_size, 1);
        EXPECT_EQ(CHASM::current.disp, 8);
    }
}

TEST_F(X86Expressions, OnlyOnePostfixIndexIsTaken) {
    x86asm_test::Outcome o = parse_operands("8[EBX][ESI]");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(CHASM::opcount, 1);
    EXPECT_EQ(CHASM::token(), '[');
}

TEST_F(X86Expressions, OperatorsShapeMemoryOperands) {
    const Expr& high = OnlyOperand("HIGH var4");
    EXPECT_EQ(high.symbol, &x86asm_test::var4);
    EXPECT_EQ(high.type, 2);
    EXPECT_EQ(high.address, 2);  // the upper word

    const Expr& low = OnlyOperand("LOW var4");
    EXPECT_EQ(low.type, 2);
    EXPECT_EQ(low.address, 0);

    const Expr& offset = OnlyOperand("OFFSET var4");
    EXPECT_EQ(offset.kind, Expr::K_ADDRESS);
    EXPECT_EQ(offset.type, 4);

    const Expr& ptr = OnlyOperand("WORD PTR [EAX]");
    EXPECT_EQ(ptr.kind, Expr::K_MEM);
    EXPECT_EQ(ptr.type, 2);
    EXPECT_EQ(ptr.reg.num, CHASM::R_EAX);

    EXPECT_EQ(OnlyOperand("inttype PTR [EAX]").type, 4);
    EXPECT_EQ(OnlyOperand("ES:[EDI]").segment, 0x26);
    EXPECT_EQ(OnlyOperand("GS:[EDI]").segment, 0x65);
    const Expr& absolute = OnlyOperand("FS:0");
    EXPECT_EQ(absolute.kind, Expr::K_MEM);
    EXPECT_EQ(absolute.segment, 0x64);
    EXPECT_EQ(OnlyOperand("ES:[EAX]:[EBX]").segment, 0x26);  // copied from a memory reference

    const Expr& negated = OnlyOperand("-[EAX+4]");
    EXPECT_EQ(negated.address, -4);
    EXPECT_EQ(negated.reg.num, CHASM::R_EAX);

    [[maybe_unused]] const Expr& indexed = OnlyOperand("var4[EBX]");
    EXPECT_EQ(ops[0].kind, Expr::K_MEM);
    EXPECT_EQ(ops[0].type, 4);
    EXPECT_EQ(ops[0].reg.num, CHASM::R_EBX);
    EXPECT_EQ(ops[0].symbol, &x86asm_test::var4);

    EXPECT_TRUE(OnlyOperand("SMALL [1234H]").is_small());
    EXPECT_EQ(OnlyOperand("LARGE [1234H]").flags, CHASM::Expr::kLarge);

    const Expr& st = OnlyOperand("ST(3)");
    EXPECT_EQ(st.kind, Expr::K_REG);
    EXPECT_EQ(st.reg.cls, CHASM::RC_X87);
    EXPECT_EQ(st.reg.num, 3);
    EXPECT_EQ(st.reg.token, 0);  // built from its index
    const Expr& plain = OnlyOperand("ST");
    EXPECT_EQ(plain.reg.num, 0);
    EXPECT_EQ(plain.reg.token, CHASM::T_ST);
}

TEST_F(X86Expressions, LookupAnswersBecomeOperands) {
    const Expr& local = OnlyOperand("local");
    EXPECT_EQ(local.kind, Expr::K_MEM);
    EXPECT_EQ(local.reg.num, CHASM::R_EBP);
    EXPECT_EQ(local.reg.size, 32);
    EXPECT_EQ(local.address, -8);
    EXPECT_EQ(local.type, 4);

    const Expr& regvar = OnlyOperand("regvar");
    EXPECT_EQ(regvar.kind, Expr::K_REG);
    EXPECT_EQ(regvar.reg.num, CHASM::R_EBX);
    EXPECT_EQ(regvar.reg.size, 32);
    EXPECT_EQ(regvar.type, 4);
    EXPECT_EQ(OnlyOperand("regvar8").reg.size, 8);

    const Expr& absolute = OnlyOperand("abs");
    EXPECT_EQ(absolute.kind, Expr::K_MEM);
    EXPECT_EQ(absolute.address, 0x1000);
    EXPECT_EQ(absolute.type, 2);

    EXPECT_EQ(OnlyOperand("inttype").kind, Expr::K_NONE);
    EXPECT_EQ(OnlyOperand("where").kind, Expr::K_MEM);
    EXPECT_EQ(OnlyOperand("var4").kind, Expr::K_SYMBOL);
    const Expr& shifted = OnlyOperand("varoff");
    EXPECT_EQ(shifted.kind, Expr::K_MEM);
    EXPECT_EQ(shifted.address, 8);
    EXPECT_EQ(CHASM::lookRec.kind, CHASM::kLookupNothing);  // cleared after use
}

TEST_F(X86Expressions, MemberNamesAreLookedUpInTheKeptScope) {
    const Expr& field = OnlyOperand("rec.f2");
    EXPECT_EQ(field.symbol, &x86asm_test::rec);
    EXPECT_EQ(field.address, 2);
    EXPECT_EQ(field.type, 2);  // the member's type
    ASSERT_EQ(x86asm_test::recorded.contexts.size(), 2u);
    EXPECT_EQ(x86asm_test::recorded.contexts[0], 0);
    EXPECT_NE(x86asm_test::recorded.contexts[1], 0);
}

TEST_F(X86Expressions, NamesGoOutFromOneCharacterBeforeThem) {
    EXPECT_EQ(OnlyOperand("&EAX").symbol, &x86asm_test::var4);
    EXPECT_EQ(OnlyOperand("lock").symbol, &x86asm_test::var4);
    EXPECT_EQ(OnlyOperand("var1").symbol, &x86asm_test::var1);
    const auto& names = x86asm_test::recorded.names;
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "&EAX");
    EXPECT_EQ(names[1], "?lock");
    EXPECT_EQ(names[2], "?var1");
}

TEST_F(X86Expressions, OperandListTakesAtMostThree) {
    EXPECT_EQ(parse_operands("EAX, [EBX], 5").result, 1);
    EXPECT_EQ(CHASM::opcount, 3);

    EXPECT_EQ(parse_operands("1, 2, 3, 4").result, 1);
    EXPECT_EQ(CHASM::opcount, 3);
    EXPECT_EQ(CHASM::token(), ',');  // the statement ends at the fourth comma

    EXPECT_EQ(parse_operands("").result, 1);
    EXPECT_EQ(CHASM::opcount, 0);

    EXPECT_EQ(parse_operands("TWORD PTR [EBX]").result, 1);  // no expression: no operands
    EXPECT_EQ(CHASM::opcount, 0);
    EXPECT_EQ(parse_operands("SEG var4").result, 1);
    EXPECT_EQ(CHASM::opcount, 0);

    EXPECT_EQ(parse_operands("EAX, TWORD PTR [EBX]").result, -1);
    EXPECT_EQ(parse_operands("EAX,").result, -1);
    EXPECT_EQ(parse_operands("[EAX").result, -1);
    EXPECT_EQ(parse_operands("ST(1").result, -1);
}

}  // namespace
