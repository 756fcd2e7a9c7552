// Whole compilation units: headings and unit symbols, the phases, the end of the unit, pending
// code generation, package control and what the interface makes visible.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compilation_units.h"
#include "block_services.h"
#include "unit_list.h"
#include "routine_bodies.h"
#include "scanner.h"
#include "diagnostics.h"
#include "compile_fixture.h"
#include "helpers.h"
#include "lookup_services.h"
#include "options.h"
#include "symbol.h"
#include "symbol_dump.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_freeing.h"
#include "unit_symbols.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The statements of a main block skipped from its BEGIN up to and past its END.
void ExpectEndOfMain() {
    Scan();
    SkipStatements();
    if (token.code == tEnd) Scan();
}

const char* const kSmallSystemGolden =
#include "small_system_golden.inc"
    ;

class CompilationUnitsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
    }
};

TEST_F(CompilationUnitsTest, SystemUnitDumpAndAUserOfItsTypes) {
    // The standard routines, whose table differs between the builds, are checked by their own tests.
    unitCompileServices.initStdProc = nullptr;
    UnitRecord* sys = Compile("System");
    ASSERT_NE(sys, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(DumpUnitSymbols(sys), kSmallSystemGolden);

    Source("Second", "unit Second; interface var W: A; implementation end.");
    UnitRecord* second = Compile("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    Symbol* w = Own(second, "W");
    ASSERT_NE(w, nullptr);
    UnitRecord* system = FindCompiledUnit("System");
    ASSERT_NE(system, nullptr);
    Symbol* a = Own(system, "A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(w->type->typeSym, nullptr);
    EXPECT_STREQ(w->type->typeSym->name, "A");
    EXPECT_EQ(w->type->form, a->type->form);
    EXPECT_EQ(w->type->form, kFormArray);
    EXPECT_EQ(w->type->size, 4);
}

// A whole compile lays records out and declares their methods with the library's own parsers.
TEST_F(CompilationUnitsTest, RecordsOfAUnitAreLaidOutWithTheirMethods) {
    ASSERT_NE(Compile("System"), nullptr);
    Source("Recs",
           "unit Recs; interface type R = record A: Byte; B: Int64; procedure P; end; "
           "implementation procedure R.P; begin end; end.");
    UnitRecord* unit = Compile("Recs");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    Symbol* r = Own(unit, "R");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->type->form, kFormRecord);
    EXPECT_EQ(r->type->size, 16);
    bool hasMethod = false;
    for (Symbol* m = r->type->st.members; m; m = m->next) hasMethod |= m->kind == kSymMethod;
    EXPECT_TRUE(hasMethod);
}

TEST_F(CompilationUnitsTest, HeadingsGiveUnitSymbolAndNamespace) {
    struct Case {
        const char* defaultNamespace;
        const char* text;
        const char* symbol;
        const char* nsName;
    };
    const Case cases[] = {
        {"", "var X: Integer; begin end.", "PROGRAM", "PROGRAM"},
        {"", "program P; var X: Integer; begin end.", "P", "P"},
        {"", "unit A.B.X; interface var X: Integer; implementation end.", "A.B.X", "A.B"},
        {"", "library L; var X: Integer; begin end.", "L", "L"},
        {"Ns", "unit Foo; interface var X: Integer; implementation end.", "Ns.Foo", "Ns"},
        {"Ns", "unit Bar.Foo; interface var X: Integer; implementation end.", "Bar.Foo", "Bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReleaseCompiledUnits();
        defOptions.defaultNamespace[0] = 0;
        ASSERT_NE(Compile("SysInit"), nullptr);
        std::snprintf(defOptions.defaultNamespace, sizeof defOptions.defaultNamespace, "%s", c.defaultNamespace);
        host.messages.clear();
        std::string name = std::string("Case") + std::to_string(&c - cases);
        Source(name.c_str(), c.text);
        unitCompileServices.checkUnitNameCase = nullptr;  // the sources are named by case
        UnitRecord* unit = Compile(name.c_str());
        ASSERT_NE(unit, nullptr);
        EXPECT_THAT(Messages(), IsEmpty());
        ASSERT_NE(unit->unitSym, nullptr);
        EXPECT_STREQ(unit->unitSym->name, c.symbol);
        EXPECT_STREQ(unit->nsName, c.nsName);
        EXPECT_EQ(unit->phase, 3);
        // Complete: the unit symbol has become a routine.
        EXPECT_EQ(unit->unitSym->kind, kSymProc);
        // The first token after the heading (or the file's first) starts the block.
        Symbol* x = Own(unit, "X");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->kind, kSymVar);
    }
}

TEST_F(CompilationUnitsTest, ShortUnitNameUnderDefaultNamespaceGetsBothNamespaces) {
    // The run-time units were compiled before the default namespace was set.
    ASSERT_NE(Compile("SysInit"), nullptr);
    std::snprintf(defOptions.defaultNamespace, sizeof defOptions.defaultNamespace, "Ns");
    Source("Foo", "unit Foo; interface implementation end.");
    UnitRecord* unit = Compile("Foo");
    ASSERT_NE(unit, nullptr);
    for (const char* name : {"Foo", "Ns.Foo"}) {
        Symbol* ns = LookupNsSym(unit, name);
        ASSERT_NE(ns, nullptr) << name;
        EXPECT_EQ(reinterpret_cast<Symbol*>(ns->value), unit->unitSym) << name;
        EXPECT_EQ(ns->level, 0) << name;
    }
}

// The unit manager checks the heading against the file the unit came from.
std::vector<std::string> headingOfFreedUnits;
void QX_HOSTCALL RecordHeadingOfFreedUnit(UnitRecord* unit) {
    headingOfFreedUnits.push_back(unit->unitSym ? unit->unitSym->name : "");
}

TEST_F(CompilationUnitsTest, AUnitIdentifierMustNameItsFile) {
    Source("Bar", "unit Foo; interface implementation end.");
    headingOfFreedUnits.clear();
    UnitFreeHook previous = SetUnitFreeHook(RecordHeadingOfFreedUnit);
    // The error drops the unit, which had taken the heading's name.
    EXPECT_EQ(Compile("Bar"), nullptr);
    SetUnitFreeHook(previous);
    EXPECT_THAT(Messages(), ElementsAre("E1038 Unit identifier 'Foo' does not match file name"));
    EXPECT_THAT(headingOfFreedUnits, ElementsAre("Foo"));
    host.messages.clear();
    Source("Baz", "unit BAZ; interface implementation end.");
    EXPECT_NE(Compile("Baz"), nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(CompilationUnitsTest, TextAfterFinalEndWarnsOnce) {
    const char* const tails[] = {"", " ", "garbage", " x y z; begin end. more ( [ 'unclosed", "\n\n{ comment } 1 2 3"};
    for (std::size_t i = 0; i < std::size(tails); ++i) {
        const char* tail = tails[i];
        SCOPED_TRACE(tail);
        ReleaseCompiledUnits();
        host.messages.clear();
        std::string name = std::string("T").append(std::to_string(i));
        Source(name.c_str(), std::string("unit ") + name + "; interface implementation end." + tail);
        ASSERT_NE(Compile(name.c_str()), nullptr);
        bool garbage = false;
        for (const char* p = tail; *p; ++p) garbage |= *p != ' ' && *p != '\n';
        if (garbage)
            EXPECT_THAT(Messages(), ElementsAre("W1011 Text after final 'END.' - ignored by compiler"));
        else
            EXPECT_THAT(Messages(), IsEmpty());
    }
}

TEST_F(CompilationUnitsTest, MissingSystemAndReservedNames) {
    ClearSources();
    Source("Lonely", "unit Lonely; interface implementation end.");
    EXPECT_EQ(Compile("Lonely"), nullptr);
    EXPECT_THAT(Messages(), ElementsAre("F1027 Unit not found: 'System' or binary equivalents (.xqu)"));

    AddRuntimeUnits();
    for (const char* text :
         {"unit System; interface implementation end.", "unit SysInit; interface implementation end."}) {
        SCOPED_TRACE(text);
        host.messages.clear();
        ReleaseCompiledUnits();
        specialUnits = 0x07;
        Source("Impostor", text);
        EXPECT_EQ(Compile("Impostor"), nullptr);
        std::string expected = std::string("E2272 Cannot use reserved unit name '") +
                               (text[5] == 'S' && text[8] == 't' ? "System" : "SysInit") + "'";
        EXPECT_THAT(Messages(), ElementsAre(expected));
    }
    // Not special: the name may be compiled.
    host.messages.clear();
    ReleaseCompiledUnits();
    specialUnits = 0;
    Compile("Impostor");
    EXPECT_THAT(Messages(), ElementsAre("E1038 Unit identifier 'SysInit' does not match file name"));
}

TEST_F(CompilationUnitsTest, IncompleteForwardRoutineEndsWithoutPendingGeneration) {
    ASSERT_NE(Compile("SysInit"), nullptr);
    static int passes;
    static std::uint8_t extraFlags;
    unitCompileServices.generateInstantiatedProcs = [] {
        ++passes;
        return 0;
    };
    auto savedMain = blockServices.parseProgramMain;
    // The main block leaves a forward routine in the unit-level routine list; it prepares the
    // program's package information table as the parser's own main block does.
    blockServices.parseProgramMain = [](UnitRecord*, Symbol*, std::uint8_t, int) {
        if (blockServices.prepareToFinalizePackage) blockServices.prepareToFinalizePackage();
        Symbol* routine = NewSymbol(kSymForwardProc, nullptr, "Pending");
        routine->extraFlags = extraFlags;
        AppendUnitRoutine(routine);
        ExpectEndOfMain();
    };
    struct Case {
        std::uint8_t extraFlags;
        int passes;
    };
    // A generated forward routine is completed by the pending generation itself.
    for (Case c : {Case{0, 0}, Case{kSymExGenerated, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.extraFlags));
        passes = 0;
        extraFlags = c.extraFlags;
        std::string name = "Fwd" + std::to_string(c.extraFlags);
        Source(name.c_str(), "program " + name + "; begin end.");
        UnitRecord* unit = Compile(name.c_str());
        ASSERT_NE(unit, nullptr);
        EXPECT_THAT(Messages(), IsEmpty());
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(unit->unitSym->kind, kSymProc);
    }
    blockServices.parseProgramMain = savedMain;
}

TEST_F(CompilationUnitsTest, PendingPassesAndTheirResult) {
    struct Case {
        std::vector<int> bits;  // answers of successive passes
        int result;
        int passes;
    };
    const Case cases[] = {
        {{0}, 1, 1},
        {{kGenInstGenerated, kGenInstGenerated, 0}, 1, 3},
        {{kGenInstGenerated, kGenInstStop}, 0, 2},
        {{kGenInstComplete}, 1, 1},
        {{kGenInstStop | kGenInstComplete}, 1, 1},
    };
    static const Case* current;
    static int pass;
    unitCompileServices.generateInstantiatedProcs = [] { return current->bits[static_cast<std::size_t>(pass++)]; };
    for (const Case& c : cases) {
        current = &c;
        pass = 0;
        EXPECT_EQ(GeneratePendingCodeBlocks(), c.result);
        EXPECT_EQ(pass, c.passes);
    }
    // Generating for ever stops after the most passes allowed.
    unitCompileServices.generateInstantiatedProcs = [] {
        ++pass;
        return static_cast<int>(kGenInstGenerated);
    };
    pass = 0;
    EXPECT_EQ(GeneratePendingCodeBlocks(), 0);
    EXPECT_EQ(pass, kMaxPendingPasses);
}

TEST_F(CompilationUnitsTest, HelperSequenceSkipsTheFixedStamp) {
    currentHelperSequence = kFixedHelperStamp - 1;
    Source("Prog", "program Prog; begin end.");
    ASSERT_NE(Compile("Prog"), nullptr);
    EXPECT_NE(currentHelperSequence, kFixedHelperStamp);
    EXPECT_GT(currentHelperSequence, kFixedHelperStamp);
}

TEST_F(CompilationUnitsTest, InterfaceSymbolsAreVisibleAndUnitGetsItsCounter) {
    Source("Vis", "unit Vis; interface var Pub: Integer; implementation var Priv: Cardinal; end.");
    UnitRecord* unit = Compile("Vis");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Own(unit, "Pub")->flags & kSymFlagInterface);
    EXPECT_FALSE(Own(unit, "Priv")->flags & kSymFlagInterface);
    // System and SysInit were loaded in the interface: their imports are hidden from users.
    EXPECT_EQ(unit->interfaceUses, unit->unitSyms);
    // Imports made for the interface are hidden from the unit's users; later ones are not.
    int checked = 0;
    for (Symbol* used = unit->unitSyms; used; used = used->next) {
        for (Symbol* e = ImportListOf(used); e; e = e->next) {
            std::string name = e->name;
            if (name == "Integer") {
                EXPECT_TRUE(e->flags & kSymFlagHidden);
                ++checked;
            }
            if (name == "Cardinal") {
                EXPECT_FALSE(e->flags & kSymFlagHidden);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 2);
    Symbol* counter = unit->initCounter;
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->kind, kSymClassVarStorage);
    EXPECT_EQ(counter->flags, 0x23);
    EXPECT_EQ(counter->level, 0);
    EXPECT_EQ(counter->type->form, kFormInteger);
    EXPECT_EQ(counter->type->size, 4);
    EXPECT_LE(counter->name[0], '@');
}

TEST_F(CompilationUnitsTest, PackageControlAndWeakPackageData) {
    Source("Ctl", "unit Ctl; interface {$DESIGNONLY} implementation end.");
    EXPECT_EQ(Compile("Ctl"), nullptr);
    EXPECT_THAT(Messages(), ElementsAre("E2224 $DESIGNONLY and $RUNONLY only allowed in package unit"));

    struct Case {
        int initialised;
        std::int32_t uninitialised;
        bool error;
    };
    const Case cases[] = {{0, 0, false}, {0, 4, false}, {0, 5, true}, {1, 0, true}};
    static const Case* current;
    unitCompileServices.hasInitialisedData = [](UnitRecord*) { return current->initialised; };
    unitCompileServices.uninitialisedDataSize = [](UnitRecord*) { return current->uninitialised; };
    for (const Case& c : cases) {
        current = &c;
        host.messages.clear();
        ReleaseCompiledUnits();
        Source("Weak", "unit Weak; interface implementation end.");
        UnitRecord* unit = Compile("Weak");
        ASSERT_NE(unit, nullptr);
        unit->flags |= kUnitWeakPackage;
        CheckPackageControl(unit, compOptions.packageFlags);
        if (c.error)
            EXPECT_THAT(Messages(), ElementsAre("E2203 $WEAKPACKAGEUNIT 'Weak' contains global data"));
        else
            EXPECT_THAT(Messages(), IsEmpty());
    }
}

}  // namespace

namespace {

TEST_F(CompilationUnitsTest, PackageRequiresAndContains) {
    static std::vector<std::string> packages;
    packages.clear();
    unitCompileServices.usePackage = [](const char* name) -> Symbol* {
        packages.push_back(name);
        return nullptr;
    };
    Source("Foo", "unit Foo; interface implementation end.");
    Source("Pk", "package Pk; requires Rtl, Widgets.Core; contains Foo; end.");
    UnitRecord* unit = Compile("Pk");
    ASSERT_NE(unit, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_STREQ(unit->unitSym->name, ".Pk");
    EXPECT_TRUE(unit->flags & kUnitPackage);
    EXPECT_THAT(packages, ElementsAre("Rtl", "Widgets.Core"));
    EXPECT_NE(FindCompiledUnit("Foo"), nullptr);
    EXPECT_EQ(unit->phase, 3);
}

}  // namespace

namespace {

TEST_F(CompilationUnitsTest, UnitsOfPackagesAreUsedOnce) {
    Source("Inner", "unit Inner; interface implementation end.");
    Source("Outer", "unit Outer; interface uses Inner; implementation end.");
    Source("Prog", "program Prog; uses Inner; begin end.");
    ASSERT_NE(Compile("Outer"), nullptr);
    static std::vector<std::string> linked;
    linked.clear();
    unitCompileServices.linkImports = [](UnitRecord* unit) {
        linked.push_back(unit->unitSym->name);
        return 1;
    };
    // The main program's package step runs while the program is still current.
    unitCompileServices.finalizePackage = [] {
        for (const char* name : {"Inner", "Outer"}) FindCompiledUnit(name)->flags |= kUnitInPackage;
        UseAllPkgUnits(FindCompiledUnit("Outer"));
        UseAllPkgUnits(FindCompiledUnit("Outer"));
    };
    UnitRecord* prog = Compile("Prog");
    ASSERT_NE(prog, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    // Inner was named already; Outer is used once, by its package.
    EXPECT_THAT(linked, ElementsAre("Outer"));
    std::vector<std::string> used;
    for (Symbol* s = prog->unitSyms; s; s = s->next) used.push_back(s->name);
    EXPECT_THAT(used, ElementsAre("Outer", "Inner", "SysInit", "System"));
}

}  // namespace

namespace {

TEST_F(CompilationUnitsTest, StatementPartsOfUnitsAndPrograms) {
    const char* const texts[] = {
        "unit S; interface implementation begin end.",
        "unit S; interface implementation initialization end.",
        "unit S; interface implementation initialization finalization end.",
        "unit S; interface implementation var I: Integer; procedure P; begin end; initialization P; end.",
        "program S; var I: Integer; begin I := 1; end.",
        "library S; begin end.",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("S", text);
        UnitRecord* unit = Compile("S");
        ASSERT_NE(unit, nullptr);
        EXPECT_THAT(Messages(), IsEmpty());
        EXPECT_EQ(unit->phase, 3);
        EXPECT_EQ(unit->unitSym->kind, kSymProc);
        // The unit symbol ends the unit's routines in the unit-level routine list: only a
        // program's or library's package information table, made when the unit is finished,
        // comes after it.
        UnitRoutine* own = unit->routines;
        while (own && own->symbol != unit->unitSym) own = own->next;
        ASSERT_NE(own, nullptr);
        for (UnitRoutine* r = own->next; r; r = r->next) EXPECT_EQ(r->symbol->kind, kSymStringPool);
    }
    EXPECT_TRUE(FindCompiledUnit("S")->flags & kUnitLibrary);
}

}  // namespace

namespace {

TEST_F(CompilationUnitsTest, DottedProgramNameSetsTheDefaultNamespace) {
    ASSERT_NE(Compile("SysInit"), nullptr);
    static std::vector<std::string> searched;
    searched.clear();
    unitCompileServices.addNamespaceSearch = [](const char* ns) { searched.push_back(ns); };
    Source("Prog", "program A.B.Prog(Input, Output); begin end.");
    UnitRecord* prog = Compile("Prog");
    ASSERT_NE(prog, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_STREQ(defOptions.defaultNamespace, "A.B");
    EXPECT_THAT(searched, ElementsAre("A.B"));
    // A program's namespace name is its whole name; only a unit's loses its last part.
    EXPECT_STREQ(prog->nsName, "A.B.Prog");

    // Once set, the default stays; a unit never sets it.
    Source("Other", "program C.Other; begin end.");
    ASSERT_NE(Compile("Other"), nullptr);
    EXPECT_STREQ(defOptions.defaultNamespace, "A.B");
    EXPECT_THAT(searched, ElementsAre("A.B"));

    host.messages.clear();
    Source("Params", "program Params(Input, 3, Output); begin end.");
    EXPECT_EQ(Compile("Params"), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("E2029 Identifier expected", 0), 0u) << Messages()[0];
}

}  // namespace
