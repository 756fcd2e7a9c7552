// Declaration blocks and routine declarations parsed from source: the block loop's words and
// their errors, forwards completed, overloads added, method implementations matched with their
// class declarations, and routines that match nothing.

#include <gmock/gmock.h>

#include <string>

#include "attributes.h"
#include "diagnostics.h"
#include "memory.h"
#include "block_fixture.h"
#include "block_services.h"
#include "declaration_blocks.h"
#include "directive_words.h"
#include "name_hash.h"
#include "options.h"
#include "routine_blocks.h"
#include "routine_declarations.h"
#include "routine_flags.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DeclarationBlockTest : public BlockTest {};

TEST_F(DeclarationBlockTest, ABareHeadingCompletesAForwardWithItsParameters) {
    Unit(
        "procedure P(A: Integer); forward;\n"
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
    Unit(
        "procedure P(A: Integer); overload; forward;\n"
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
    for (const Case& c :
         {Case{"procedure P(A: Integer); begin end;", {}},
          {"procedure P(B: Integer); begin end;", {"E2037 Declaration of 'P' differs from previous declaration"}},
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
    Unit(
        "procedure P; begin end;\n"
        "procedure P; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'P'"));
}

TEST_F(DeclarationBlockTest, AnOverloadWithoutTheDirectiveIsReportedAtItsHeading) {
    Unit(
        "procedure P(A: Integer); begin end;\n"
        "procedure P(B: string\n"
        "  ); begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2267 Previous declaration of 'P' was not marked with the 'overload' directive",
                                      "E2254 Overloaded procedure 'P' must be marked with the 'overload' directive"));
    // The second report comes once the heading is over, but names the heading's line.
    EXPECT_THAT(ErrorLines(), ElementsAre(3, 2));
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
          {"procedure P; threadvar T: Integer; begin end; end.",
           false,
           {"E2189 Thread local variables cannot be local to a function"}},
          {"procedure P; var X: Integer; end; end.", false, {"E2029 'BEGIN' expected but 'END' found"}},
          {"procedure P; implementation var X: Integer; begin end; end.",
           false,
           {"E2029 Declaration expected but 'IMPLEMENTATION' found"}},
          {"X: Integer; var Y: Integer; end.", false, {"E2029 Declaration expected but identifier 'X' found"}}}) {
        NextCase();
        Unit(c.text, c.inInterface);
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
}

TEST_F(DeclarationBlockTest, NestedRoutinesAreMarkedAndHandedOverInOneTree) {
    std::int32_t heap = HZSize(heapZone);
    Unit(
        "procedure Outer;\n"
        "  procedure Inner; begin end;\n"
        "  function Second: Integer; begin end;\n"
        "begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_EQ(flushedTrees.size(), 1u);
    const FlushedTree& tree = flushedTrees[0];
    Symbol* outer = Find("Outer");
    EXPECT_EQ(tree.routine, outer);
    EXPECT_NE(tree.tree, nullptr);
    ASSERT_EQ(tree.children.size(), 2u);
    Symbol* inner = tree.children[0];
    EXPECT_STREQ(inner->name, "Inner");
    EXPECT_STREQ(tree.children[1]->name, "Second");
    EXPECT_EQ(inner->flags & 0x80, 0x80);
    EXPECT_EQ(inner->memberFlags, 8);
    EXPECT_EQ(GetOuterProcSym(inner), outer);
    EXPECT_EQ(outer->flags & 0x80, 0);
    // Nothing generated one body at a time; the records are freed with the tree.
    EXPECT_THAT(generated, IsEmpty());
    EXPECT_GT(tree.heapSize, heap);
    EXPECT_EQ(HZSize(heapZone), heap);
    EXPECT_EQ(rootBlock, nullptr);
    EXPECT_EQ(currBlock, nullptr);
    EXPECT_EQ(decLevel, 0);
}

TEST_F(DeclarationBlockTest, WithErrorsBodiesAreGeneratedOneByOneWithoutBlocks) {
    errCnt = 1;
    blockServices.appendUnitRoutine = [](Symbol* routine) { active->calls.push_back(routine->name); };
    Unit(
        "procedure Outer;\n"
        "  var X: Integer;\n"
        "  procedure Inner; begin end;\n"
        "begin end;\n"
        "end.");
    EXPECT_THAT(calls, ElementsAre("Inner", "Outer"));
    EXPECT_THAT(flushedTrees.size(), 1u);
    // The scope's declarations became the routine's parameter list.
    EXPECT_THAT(Names(Find("Outer")->type->proc.params), ElementsAre("X", "Inner"));
}

TEST_F(DeclarationBlockTest, TypeParametersOnRoutinesThatCannotHaveThem) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c :
         {Case{"procedure P<T>; begin end; end.", "E2530 Type parameters not allowed on global procedure or function"},
          {"procedure P; procedure Q<T>; begin end; begin end; end.",
           "E2528 Type parameters not allowed on this method"}}) {
        NextCase();
        Unit(c.text);
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << c.text;
    }
}

TEST_F(DeclarationBlockTest, LocalRoutinesOfGenericMethodsAreRefused) {
    TypeRecord* generic = Class("TG`1");
    TypeRecord* param = NewGenericParamRecord();
    param->form = kFormTypeParam;
    generic->gen.typeParams = NewSymbol(kSymType, param, "T");
    DeclareMethod(generic, "Run", "");
    Unit(
        "procedure TG<T>.Run;\n"
        "  procedure Local; begin end;\n"
        "begin end;\n"
        "end.");
    EXPECT_THAT(Errors(),
                ElementsAre("E2570 Local procedure in generic method or method of generic type is not supported"));
}

TEST_F(DeclarationBlockTest, SectionsGoToTheirParsersAndAttributesOnlyToDeclarations) {
    std::vector<std::string> applied;
    static std::vector<std::string>* appliedTo;
    appliedTo = &applied;
    blockServices.parseCustomAttributes = [] {
        Scan();
        void* list = reinterpret_cast<void*>(static_cast<std::uintptr_t>(HashName(::token.text) + 1));
        while (::token.code != tRBracket) Scan();
        Scan();
        return list;
    };
    blockServices.applyCustomAttributes = [](Symbol* target, void*, std::uint32_t*) {
        appliedTo->push_back(target->name);
    };
    // A "[" inside a var section is read by the section's own hook; here it leaves the list pending
    // in the scope as the block does, so the routine after the section gets it.
    SectionServices savedSections = sectionServices;
    sectionServices.parseCustomAttributes = [] { ParsePendingAttributes(); };
    Unit(
        "[A] const C = 1;\n"
        "[A] type T = Integer;\n"
        "[A] resourcestring S = 'x';\n"
        "[A] var V: Integer;\n"
        "[A] procedure P; begin end;\n"
        "exports P;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(calls, ElementsAre("const", "type", "resourcestring", "exports"));
    EXPECT_THAT(applied, ElementsAre("P"));
    sectionServices = savedSections;
}

TEST_F(DeclarationBlockTest, AStrayImplementationIsReportedOnceAndTheDeclarationsGoOn) {
    Unit(
        "procedure P;\n"
        "implementation\n"
        "var X: Integer;\n"
        "begin end;\n"
        "end.");
    // The var section and the body after it were parsed as usual.
    EXPECT_THAT(Errors(), ElementsAre("E2029 Declaration expected but 'IMPLEMENTATION' found"));
    EXPECT_THAT(bodyLines, ElementsAre(4));
    EXPECT_EQ(::token.code, tDot);
}

TEST_F(DeclarationBlockTest, AttributesBeforeTheMainBlockGoToAProgramOnly) {
    std::vector<std::string> applied;
    static std::vector<std::string>* appliedTo;
    appliedTo = &applied;
    blockServices.parseCustomAttributes = [] {
        while (::token.code != tRBracket) Scan();
        Scan();
        return static_cast<void*>(&appliedTo);
    };
    blockServices.applyCustomAttributes = [](Symbol* target, void*, std::uint32_t*) {
        appliedTo->push_back(target->name);
    };
    for (TokenCode heading : {tProgram, tUnit}) {
        NextCase();
        scannerState.unitKind = heading;
        Unit("[A] begin end.");
        EXPECT_THAT(Errors(), IsEmpty());
    }
    EXPECT_THAT(applied, ElementsAre("Main"));
}

TEST_F(DeclarationBlockTest, AHeadingGoesOnWithTheNextName) {
    Unit(
        "procedure 1 Q; begin end;\n"
        "procedure P; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2029 Identifier expected but number found"));
    EXPECT_NE(Find("Q"), nullptr);
    EXPECT_NE(Find("P"), nullptr);
}

TEST_F(DeclarationBlockTest, InitializationAndFinalizationEndTheDeclarations) {
    Unit(
        "procedure P; begin end;\n"
        "initialization\n"
        "  P;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_THAT(calls, ElementsAre("init tables"));
    EXPECT_THAT(bodyLines, ElementsAre(1, 3));
    NextCase();
    Unit(
        "procedure P; begin end;\n"
        "finalization\n"
        "  P;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2029 Declaration expected but 'FINALIZATION' found"));
    EXPECT_THAT(calls, ElementsAre("init tables"));
    EXPECT_THAT(bodyLines, ElementsAre(1, 3));
    EXPECT_EQ(::token.code, tDot);
}

TEST_F(DeclarationBlockTest, AnOverloadAddedToAForwardMarksTheInterfaceChange) {
    Unit(
        "procedure P(A: Integer); forward;\n"
        "procedure P(A: Integer); overload; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(GetSymFlagsEx(Find("P")) & 0x200000u, 0x200000u);
}

TEST_F(DeclarationBlockTest, AutomaticInliningMarksRoutinesButNotMethods) {
    compOptions.inlineMode = 2;
    TypeRecord* type = Class("TC");
    Symbol* run = DeclareMethod(type, "Run", "");
    Unit(
        "procedure P; begin end;\n"
        "procedure TC.Run; procedure Local; begin end; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_NE(Find("P")->type->proc.routineFlags & kProcFlagAutoInline, 0u);
    EXPECT_EQ(run->type->proc.routineFlags & kProcFlagAutoInline, 0u);
    ASSERT_EQ(flushedTrees.size(), 2u);
    ASSERT_EQ(flushedTrees[1].children.size(), 1u);
    EXPECT_NE(flushedTrees[1].children[0]->type->proc.routineFlags & kProcFlagAutoInline, 0u);
}

TEST_F(DeclarationBlockTest, InterfaceHeadingsBecomeForwards) {
    Unit(
        "procedure P(A: Integer);\n"
        "function F: Integer; external 'lib';\n"
        "procedure P(A: Integer);\n"
        "implementation",
        true);
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'P'"));
    Symbol* p = Find("P");
    EXPECT_EQ(p->kind, kSymForwardProc);
    FwdEntry* first = symtabState.curScope->fwdList;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->symbol, p);
    EXPECT_EQ(first->line, 1);
    EXPECT_EQ(::token.code, tImplementation);
}

TEST_F(DeclarationBlockTest, StandardRoutinesAreDeclaredFromTheirTexts) {
    Symbol* sym = nullptr;
    FwdEntry* before = symtabState.curScope->fwdList;
    ASSERT_EQ(Protected([&] {
                  Open("function Succ(X: Integer): Integer;");
                  sym = StdProcDecl();
              }),
              0);
    EXPECT_THAT(Errors(), IsEmpty());
    ASSERT_NE(sym, nullptr);
    EXPECT_STREQ(sym->name, "Succ");
    EXPECT_EQ(sym->kind, kSymForwardProc);
    EXPECT_NE(sym->type->proc.routineFlags & kProcFlagFunction, 0u);
    EXPECT_EQ(symtabState.curScope->fwdList, before);
    EXPECT_NE(Protected([&] {
                  Open("var X: Integer;");
                  StdProcDecl();
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("F2084 Internal Error: D4451"));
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
    Unit(
        "procedure TC.Run(A: Integer); begin end;\n"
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

TEST_F(MethodImplementationTest, AttributesBeforeAnImplementationGoToTheDeclaredMember) {
    Symbol* run = DeclareMethod(type, "Run", "");
    static Symbol* target;
    target = nullptr;
    blockServices.parseCustomAttributes = [] {
        while (::token.code != tRBracket) Scan();
        Scan();
        return static_cast<void*>(&target);
    };
    blockServices.applyCustomAttributes = [](Symbol* sym, void*, std::uint32_t*) { target = sym; };
    Unit(
        "[A] procedure TC.Run; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(target, run);
}

TEST_F(MethodImplementationTest, NestedTypesLeadToTheirMethods) {
    TypeRecord* inner = Class("TInner", nullptr, type);
    Symbol* go = DeclareMethod(inner, "Go", "");
    Unit(
        "procedure TC.TInner.Go; begin end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(RoutineOf(go)->kind, kSymProc);
    EXPECT_EQ(GetContainerType(RoutineOf(go)), inner);
}

TEST_F(MethodImplementationTest, ClassConstructorsAndOperatorsFindTheirMembers) {
    Symbol* create = DeclareMethod(type, "Create@", "", kSymMethod, kProcFlagClassMethod | kProcFlagConstructor);
    Symbol* add = DeclareMethod(type, "&op_Addition", "(A, B: Integer): Integer", kSymMethod,
                                kProcFlagClassMethod | kProcFlagFunction);
    Symbol* in =
        DeclareMethod(type, "&op_In", "(A, B: Integer): Boolean", kSymMethod, kProcFlagClassMethod | kProcFlagFunction);
    Unit(
        "class constructor TC.Create; begin end;\n"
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
    for (const Case& c :
         {Case{"class operator TC.Plus(A, B: Integer): Integer; begin end;", "E2393 Invalid operator declaration"},
          {"class operator TC.Subtract(A, B: Integer): Integer; begin end;", "E2003 Undeclared identifier: 'Subtract'"},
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
