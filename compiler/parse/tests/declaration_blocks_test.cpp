// Declaration blocks and routine declarations parsed from source: the block loop's words and
// their errors, forwards completed, overloads added, method implementations matched with their
// class declarations, and routines that match nothing.

#include <gmock/gmock.h>

#include <string>

#include "attributes.h"
#include "block_fixture.h"
#include "block_services.h"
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
    EXPECT_EQ(flushedTrees[0]->routine, p);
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

}  // namespace
