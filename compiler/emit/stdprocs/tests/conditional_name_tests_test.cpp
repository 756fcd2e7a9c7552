// Defined and Declared in whole compiles: the standard functions of conditional directives, read
// by the expression analyser as every directive's expression is, and unknown anywhere else; and a
// standard function in a directive or a constant reaches its routine's lowering.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standard_routine_fixture.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConditionalNameTestsTest : public StdProcTest {
protected:
    // The value of the constant the branch chosen declares.
    static std::int64_t Chosen(const char* name) {
        UnitRecord* main = FindCompiledUnit("Main");
        Symbol* s = main ? Own(main, name) : nullptr;
        return s ? static_cast<std::int64_t>(s->value) : -1;
    }
};

constexpr char kSystemDeclarations[] = "type TE = (Red, Green); TRec = record F: Integer; end; const Limit = 3;";

TEST_F(ConditionalNameTestsTest, DefinedAndDeclaredChooseTheBranch) {
    struct Case {
        const char* condition;
        int branch;  // 1 the $IF's, 2 the $ELSE's
    } cases[] = {
        {"Defined(X)", 1},
        {"Defined(y)", 2},
        {"not Defined(Y) and Defined(x)", 1},
        {"Declared(Integer)", 1},
        {"Declared(Limit) and (Limit = 3)", 1},
        {"Declared(Missing)", 2},
        {"Declared(System.TRec)", 1},
        {"Declared(System.Missing)", 2},
        {"Declared(TRec.F)", 1},
        {"Declared(TRec.G)", 2},
        {"Declared(TE.Green)", 1},
        {"Declared(TE.Blue)", 2},
        {"Declared(Missing.F)", 2},
        {"Declared(Local)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ASSERT_TRUE(CompileMainUnit(std::string("const Local = 1; {$DEFINE X} {$IF ") + c.condition +
                                        "} const B = 1; {$ELSE} const B = 2; {$IFEND}",
                                    kSystemDeclarations));
        EXPECT_THAT(Messages(), IsEmpty());
        EXPECT_EQ(Chosen("B"), c.branch);
    }
}

// A test without its parenthesised name is reported and taken as false.
TEST_F(ConditionalNameTestsTest, AMalformedTestIsReportedAndFalse) {
    struct Case {
        const char* condition;
        const char* message;
    } cases[] = {
        {"Defined X", "E2029 '(' expected but identifier 'X' found"},
        {"Declared(3)", "E2029 Identifier expected but number found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        CompileMainUnit(std::string("{$IF ") + c.condition + "} const B = 1; {$ELSE} const B = 2; {$IFEND}");
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages()[0], c.message);
    }
}

// Outside a conditional directive the two names are ordinary identifiers, declared nowhere.
TEST_F(ConditionalNameTestsTest, OutsideADirectiveTheNamesAreUndeclared) {
    CompileMainUnit("procedure P; begin Defined(X); end;");
    EXPECT_THAT(Messages(), ElementsAre("E2003 Undeclared identifier: 'Defined'"));
    CompileMainUnit("const C = Declared(X);");
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], "E2003 Undeclared identifier: 'Declared'");
}

// A standard function in a directive's expression or a constant is a call of the standard routine,
// lowered by its family; what its lowering gives is the value.
std::vector<std::string>* lowered = nullptr;

TEST_F(ConditionalNameTestsTest, StandardFunctionsInDirectivesAndConstantsAreLowered) {
    std::vector<std::string> seen;
    lowered = &seen;
    stdProcLowering.lower[kStdFamilyTypes] = [](StdProcCall* call) -> Node* {
        lowered->push_back(call->name);
        return MakeIntConst(StdType(kStdInteger), 4);
    };
    ASSERT_TRUE(
        CompileMainUnit("{$IF SizeOf(Integer) = 4} const B = 1; {$ELSE} const B = 2; {$IFEND}\n"
                        "const S = SizeOf(Byte) * 2;"));
    lowered = nullptr;
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(seen, ElementsAre("SizeOf", "SizeOf"));
    EXPECT_EQ(Chosen("B"), 1);
    EXPECT_EQ(Chosen("S"), 8);
}

}  // namespace
