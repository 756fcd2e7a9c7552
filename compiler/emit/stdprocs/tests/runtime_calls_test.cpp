// The builders of run-time calls that lowered standard routines use, on the symbols of a whole
// compile: calls of System routines by name, argument lists, the address of a variable argument and
// the names of the string routines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "runtime_calls.h"
#include "standard_routine_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kSystem[] = "procedure _Halt0;";
constexpr char kSystemBodies[] = "procedure _Halt0; begin end;";
constexpr char kMain[] =
    "type TSmall = 0..10; var S: string; A: AnsiString; W: WideString; SS: ShortString; I: Integer; "
    "Small: TSmall; const K = 5; procedure P; begin end;";

class RuntimeCallsTest : public StdProcTest {
protected:
    static Node* Var(const char* name) { return SymNode(Own(symtabState.curUnit, name)); }
};

TEST_F(RuntimeCallsTest, CallsOfSystemRoutinesAndTheirArguments) {
    std::vector<std::string> seen;
    duringP = [&] {
        // A value of a narrower range than its base type is passed as the base type.
        Node* list = ArgList3(Var("Small"), Var("I"), Var("S"));
        seen.push_back(DumpTree(list));
        seen.push_back(std::to_string(NodeTypeOf(list->op1)->size));
        Node* call = CallStd("@Halt0", ArgList1(Var("I")));
        seen.push_back(DumpTree(call));
        seen.push_back(std::to_string(NodeTypeOf(call)->form));
        // The address of a variable; a constant cannot be passed as one and is reported.
        seen.push_back(DumpTree(TakeDestAddress(Var("I"))));
        host.messages.clear();
        TakeDestAddress(Var("K"));
        seen.push_back(std::to_string(Messages().size()));
    };
    ASSERT_TRUE(CompileMainUnit(kMain, kSystem, kSystemBodies));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], "(34 (174 Small) (34 I (34 S)))");
    EXPECT_EQ(seen[1], "4");
    EXPECT_EQ(seen[2], "(173 @Halt0 (34 I))");
    EXPECT_EQ(seen[3], std::to_string(kFormUntyped));
    EXPECT_EQ(seen[4], "(33)");
    EXPECT_EQ(seen[5], "1");
}

// A routine System lacks ends the compile: System is out of date.
TEST_F(RuntimeCallsTest, ARoutineSystemLacksEndsTheCompile) {
    duringP = [] { CallStd("@Missing", nullptr); };
    EXPECT_FALSE(CompileMainUnit(kMain, kSystem, kSystemBodies));
    EXPECT_THAT(Messages(), ElementsAre("E2158 System unit out of date or corrupted: missing '@Missing'"));
}

TEST_F(RuntimeCallsTest, StringRoutinesAreNamedByTheStringKind) {
    std::vector<std::string> names;
    duringP = [&] {
        char buffer[64];
        for (const char* v : {"A", "W", "S", "SS"}) names.push_back(StrProcName(buffer, "Copy", NodeTypeOf(Var(v))));
        StrProcName(buffer, "Copy", NodeTypeOf(Var("I")));
    };
    EXPECT_FALSE(CompileMainUnit(kMain, kSystem, kSystemBodies));
    EXPECT_THAT(names, ElementsAre("@LStrCopy", "@WStrCopy", "@UStrCopy", "@Copy"));
    EXPECT_THAT(Messages(), ElementsAre("F2084 Internal Error: ST3089"));
}

}  // namespace
