// Declaration blocks and routine declarations parsed from source: the block loop's words and
// their errors, forwards completed, overloads added, method implementations matched with their
// class declarations, and routines that match nothing.

#include <gmock/gmock.h>

#include <string>

#include "attributes.h"
#include "block_fixture.h"
#include "block_services.h"
#include "directive_words.h"
#include "name_hash.h"
#include "options.h"
#include "routine_blocks.h"
#include "routine_declarations.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DeclarationBlockTest : public BlockTest {};

std::vector<std::string> Names(Symbol* params) {
    std::vector<std::string> names;
    for (Symbol* p = params; p; p = p->next) names.push_back(p->name);
    return names;
}

TEST_F(DeclarationBlockTest, ABareHeadingCompletesAForwardWithItsParameters) {
    Unit("procedure P(A: Integer); forward;\n"
         "procedure P; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* p = Find("P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, kSymProc);
    EXPECT_EQ(p->type->proc.nextOverload, nullptr);
    EXPECT_THAT(Names(p->type->proc.params), testing::Contains("A"));
    ASSERT_EQ(flushedTrees.size(), 1u);
    EXPECT_EQ(flushedTrees[0].routine, p);
}

TEST_F(DeclarationBlockTest, ABareHeadingAfterAnOverloadedForwardIsANewOverload) {
    Unit("procedure P(A: Integer); overload; forward;\n"
         "procedure P; overload; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* forward = Find("P");
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->kind, kSymForwardProc);
    Symbol* added = forward->type->proc.nextOverload;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, kSymProc);
    EXPECT_EQ(added->type->proc.params, nullptr);
    EXPECT_NE(added->type->proc.routineFlags & kProcFlagExtraOverload, 0u);
}

TEST_F(DeclarationBlockTest, AForwardImplementedWithItsParametersIsCompletedAndChecked) {
    struct Case {
        const char* implementation;
        std::vector<std::string> errors;
    };
    for (const Case& c : {Case{"procedure P(A: Integer); begin end;", {}},
                          {"procedure P(B: Integer); begin end;",
                           {"E2037 Declaration of 'P' differs from previous declaration"}},
                          {"procedure P(A: Integer = 1); begin end;",
                           {"E2037 Declaration of 'P' differs from previous declaration"}}}) {
        NextCase();
        Unit(std::string("procedure P(A: Integer); stdcall; forward;\n") + c.implementation + "\nend.");
        EXPECT_EQ(Errors(), c.errors) << c.implementation;
        Symbol* p = Find("P");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, kSymProc) << c.implementation;
        EXPECT_EQ(p->type->proc.callConv, kCallStdcall);
    }
}

TEST_F(DeclarationBlockTest, ASecondBodyIsARedeclaration) {
    Unit("procedure P; begin end;\n"
         "procedure P; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'P'"));
}

TEST_F(DeclarationBlockTest, AnOverloadWithoutTheDirectiveIsReportedAtItsHeading) {
    Unit("procedure P(A: Integer); begin end;\n"
         "procedure P(B: string); begin end;\n"
         "end.");
    EXPECT_THAT(Errors(),
                ElementsAre("E2267 Previous declaration of 'P' was not marked with the 'overload' directive",
                            "E2254 Overloaded procedure 'P' must be marked with the 'overload' directive"));
    EXPECT_THAT(ErrorLines(), ElementsAre(2, 2));
}

TEST_F(DeclarationBlockTest, WordsOutOfPlaceAreReported) {
    struct Case {
        const char* text;
        bool inInterface;
        std::vector<std::string> errors;
    };
    for (const Case& c :
         {Case{"class var X: Integer; end.", false, {"E2357 PROCEDURE, FUNCTION, or CONSTRUCTOR expected"}},
          {"procedure P; begin end; implementation", true, {"E2050 Statements not allowed in interface part"}},
          {"label 1; implementation", true, {"E2049 Label declaration not allowed in interface part"}},
          {"procedure P; threadvar T: Integer; begin end; end.", false,
           {"E2189 Thread local variables cannot be local to a function"}},
          {"procedure P; var X: Integer; end; end.", false, {"E2029 'BEGIN' expected but 'END' found"}},
          {"procedure P; implementation var X: Integer; begin end; end.", false,
           {"E2029 Declaration expected but 'IMPLEMENTATION' found"}},
          {"X: Integer; var Y: Integer; end.", false, {"E2029 Declaration expected but identifier 'X' found"}}}) {
        NextCase();
        Unit(c.text, c.inInterface);
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
}

class MethodImplementationTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        type = Class("TC");
    }
    Symbol* RoutineOf(Symbol* member) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value)); }
    TypeRecord* type = nullptr;
};

TEST_F(MethodImplementationTest, AnImplementationTakesTheDeclaredRoutine) {
    Symbol* run = DeclareMethod(type, "Run", "(A: Integer)");
    DeclareMethod(type, "Size", "(): Integer", kSymMethod, kProcFlagFunction);
    Unit("procedure TC.Run(A: Integer); begin end;\n"
         "function TC.Size; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    Symbol* routine = RoutineOf(run);
    EXPECT_EQ(routine->kind, kSymProc);
    EXPECT_EQ(GetContainerType(routine), type);
    ASSERT_EQ(flushedTrees.size(), 2u);
    EXPECT_EQ(flushedTrees[0].routine, routine);
    EXPECT_EQ(flushedTrees[0].kind, kSymMethod);
    // The method context of the body is gone once the declaration ends.
    EXPECT_EQ(symtabState.curMethod, nullptr);
}

TEST_F(MethodImplementationTest, ImplementationsThatDifferFromTheirDeclarationAreReported) {
    struct Case {
        const char* implementation;
        const char* error;
    };
    for (const Case& c :
         {Case{"procedure TC.Run(A: Byte); begin end;", "E2037 Declaration of 'Run' differs from previous declaration"},
          {"function TC.Run(A: Integer): Integer; begin end;",
           "E2037 Declaration of 'Run' differs from previous declaration"},
          {"class procedure TC.Run(A: Integer); begin end;",
           "E2037 Declaration of 'Run' differs from previous declaration"},
          {"constructor TC.Run(A: Integer); begin end;",
           "E2037 Declaration of 'Run' differs from previous declaration"},
          {"procedure TC.Walk; begin end;", "E2003 Undeclared identifier: 'Walk'"},
          {"procedure TC.Data; begin end;", "E2037 Declaration of 'Data' differs from previous declaration"},
          {"procedure TC.Stop; begin end;", "E2136 No definition for abstract method 'TC.Stop' allowed"},
          {"procedure TC.Inner.Data; begin end;", "E2018 Record, object or class type required"},
          {"procedure TC Run; begin end;", "E2029 '.' expected but identifier 'Run' found"}}) {
        NextCase();
        type = Class("TC");
        DeclareMethod(type, "Run", "(A: Integer)");
        Symbol* stop = DeclareMethod(type, "Stop", "");
        stop->type->proc.routineFlags |= kProcFlagAbstract;
        Member(type, kSymField, "Data")->type = StdType(kStdInteger);
        Symbol* inner = Member(type, kSymType, "Inner");
        inner->type = StdType(kStdInteger);
        Unit(std::string(c.implementation) + "\nend.");
        EXPECT_THAT(Errors(), Contains(c.error)) << c.implementation;
        // The body is parsed all the same, under a generated name.
        EXPECT_EQ(bodyLines.size(), 1u) << c.implementation;
    }
}

TEST_F(MethodImplementationTest, NestedTypesLeadToTheirMethods) {
    TypeRecord* inner = Class("TInner", nullptr, type);
    Symbol* go = DeclareMethod(inner, "Go", "");
    Unit("procedure TC.TInner.Go; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(RoutineOf(go)->kind, kSymProc);
    EXPECT_EQ(GetContainerType(RoutineOf(go)), inner);
}

TEST_F(MethodImplementationTest, ClassConstructorsAndOperatorsFindTheirMembers) {
    Symbol* create = DeclareMethod(type, "Create@", "", kSymConstructor, kProcFlagClassMethod | kProcFlagConstructor);
    Symbol* add = DeclareMethod(type, "&op_Addition", "(A, B: Integer): Integer", kSymMethod,
                                kProcFlagClassMethod | kProcFlagFunction);
    Symbol* in = DeclareMethod(type, "&op_In", "(A, B: Integer): Boolean", kSymMethod,
                               kProcFlagClassMethod | kProcFlagFunction);
    Unit("class constructor TC.Create; begin end;\n"
         "class operator TC.Add(A, B: Integer): Integer; begin end;\n"
         "class operator TC.in(A, B: Integer): Boolean; begin end;\n"
         "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    for (Symbol* m : {create, add, in}) EXPECT_EQ(RoutineOf(m)->kind, kSymProc) << m->name;
    EXPECT_EQ(flushedTrees.size(), 3u);
}

TEST_F(MethodImplementationTest, OperatorsAndClassConstructorsWithoutAMember) {
    struct Case {
        const char* implementation;
        const char* error;
    };
    for (const Case& c : {Case{"class operator TC.Plus(A, B: Integer): Integer; begin end;", "E2393 Invalid operator declaration"},
                          {"class operator TC.Subtract(A, B: Integer): Integer; begin end;",
                           "E2003 Undeclared identifier: 'Subtract'"},
                          {"class constructor TC.Make; begin end;", "E2003 Undeclared identifier: 'Make'"},
                          {"class procedure Loose; begin end;", "E2003 Undeclared identifier: 'Loose'"},
                          {"constructor Make; begin end;", "E2003 Undeclared identifier: 'Make'"}}) {
        NextCase();
        type = Class("TC");
        Unit(std::string(c.implementation) + "\nend.");
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << c.implementation;
    }
}

TEST_F(MethodImplementationTest, TheOperatorTableFollowsTheDirectiveWords) {
    EXPECT_STREQ(OperatorMemberName(kDirOperatorFirst), "&op_Explicit");
    EXPECT_STREQ(OperatorMemberName(kDirOperatorFirst + 2), "&op_Addition");
    EXPECT_STREQ(OperatorMemberName(kDirOperatorIn), "&op_In");
    EXPECT_EQ(OperatorMemberName(kDirOperatorFirst - 1), nullptr);
    EXPECT_EQ(OperatorMemberName(kDirOperatorIn + 1), nullptr);
}

}  // namespace
