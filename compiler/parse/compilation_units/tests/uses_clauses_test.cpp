// Uses clauses and the run-time units: dotted names, units named twice, hint warnings through a
// clause, file names after IN, System compiled itself, the fundamental types, SysInit's symbols
// and the implicit use of System.Variants.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_symbols.h"
#include "uses_clauses.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class UsesClausesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        active = this;
    }
    void TearDown() override {
        active = nullptr;
        CompileTest::TearDown();
    }

    // The names of the units the unit uses, oldest first.
    static std::vector<std::string> UsedNames(const UnitRecord* unit) {
        std::vector<std::string> names;
        for (Symbol* s = unit->unitSyms; s; s = s->next) names.insert(names.begin(), s->name);
        return names;
    }

public:
    std::vector<std::pair<std::string, std::string>> fileNames;
    std::vector<std::string> events;
    static UsesClausesTest* active;
};
UsesClausesTest* UsesClausesTest::active = nullptr;

TEST_F(UsesClausesTest, DottedNamesAndUnitsNamedTwice) {
    Source("A.B.X", "unit A.B.X; interface type TX = Integer; implementation end.");
    Source("Other", "unit Other; interface implementation end.");
    Source("User", "unit User; interface uses A.B.X, Other; var V: TX; implementation end.");
    UnitRecord* user = Compile("User");
    ASSERT_NE(user, nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(UsedNames(user), ElementsAre("System", "SysInit", "A.B.X", "Other"));
    Symbol* ns = LookupNsSym(user, "A.B.X");
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(UnitOfUnitSym(reinterpret_cast<Symbol*>(ns->value)), FindCompiledUnit("A.B.X"));

    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"unit Twice; interface uses Other, Other; implementation end.", {"E2004 Identifier redeclared: 'Other'"}},
        {"unit Twice; interface uses Other; implementation uses Other; end.", {"E2004 Identifier redeclared: 'Other'"}},
        {"unit Twice; interface uses A.*; implementation end.", {"E2029 Identifier expected but '*' found"}},
        // The name is used up to the star, as far as it was scanned.
        {"unit Twice; interface uses Other.*; implementation end.", {"E2029 Identifier expected but '*' found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.messages.clear();
        Source("Twice", c.text);
        Compile("Twice");
        std::vector<std::string> messages = Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], c.messages[0]);
        ReleaseCompiledUnits();
    }
}

TEST_F(UsesClausesTest, DeprecatedUnitWarnsExceptInADeprecatedUser) {
    Source("Old", "unit Old deprecated; interface implementation end.");
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"unit Fresh; interface uses Old; implementation end.", {"W1006 Unit 'Old' is deprecated"}},
        {"unit Fresh deprecated; interface uses Old; implementation end.", {}},
        {"program Fresh; uses Old; begin end.", {"W1006 Unit 'Old' is deprecated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReleaseCompiledUnits();
        ASSERT_NE(Compile("Old"), nullptr);
        host.messages.clear();
        Source("Fresh", c.text);
        ASSERT_NE(Compile("Fresh"), nullptr);
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(UsesClausesTest, FileNamesAfterInAreRecordedInUtf8) {
    unitCompileServices.setUnitFileName = [](const char* unit, const char* file) {
        active->fileNames.push_back({unit, file});
    };
    Source("Ansi", "unit Ansi; interface implementation end.");
    Source("Wide", "unit Wide; interface implementation end.");
    // A narrow string and a wide one (with an 'Ä' given by its code).
    Source("Prog", "program Prog; uses Ansi in 'sub\\a.pas', Wide in 'w'#$00C4'.pas'; begin end.");
    ASSERT_NE(Compile("Prog"), nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_EQ(fileNames.size(), 2u);
    EXPECT_EQ(fileNames[0].first, "Ansi");
    EXPECT_EQ(fileNames[0].second, "sub\\a.pas");
    EXPECT_EQ(fileNames[1].first, "Wide");
    EXPECT_EQ(fileNames[1].second, "w\xC3\x84.pas");
    EXPECT_THAT(UsedNames(FindCompiledUnit("Prog")), ElementsAre("System", "SysInit", "Ansi", "Wide"));
}

TEST_F(UsesClausesTest, SystemItselfEntersStandardNamesAndUsesNoSysInit) {
    static int standardRoutines;
    standardRoutines = 0;
    unitCompileServices.initStdProc = [] { ++standardRoutines; };
    UnitRecord* sys = Compile("System");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(standardRoutines, 1);
    EXPECT_THAT(UsedNames(sys), IsEmpty());
    EXPECT_EQ(FindCompiledUnit("SysInit"), nullptr);

    // SysInit uses System and not itself; an ordinary unit uses both.
    UnitRecord* sysInit = Compile("SysInit");
    ASSERT_NE(sysInit, nullptr);
    EXPECT_THAT(UsedNames(sysInit), ElementsAre("System"));
    EXPECT_EQ(standardRoutines, 1);
    Source("Plain", "unit Plain; interface implementation end.");
    UnitRecord* plain = Compile("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_THAT(UsedNames(plain), ElementsAre("System", "SysInit"));
    // The fundamental types are System's.
    ASSERT_NE(systemChar, nullptr);
    EXPECT_EQ(systemChar->form, kFormWideChar);
    EXPECT_EQ(systemAChar->form, kFormAnsiChar);
    ASSERT_NE(systemTGUID, nullptr);
    EXPECT_EQ(systemTGUID->type->size, 16);
}

TEST_F(UsesClausesTest, RunTimeUnitsThatCannotBeUsed) {
    // A unit manager that reports nothing itself: the loader names the missing unit.
    ASSERT_NE(Compile("SysInit"), nullptr);
    lookupServices.unitUse = [](const char*, UnitRecord*) -> UnitRecord* { return nullptr; };
    Source("Plain", "unit Plain; interface implementation end.");
    EXPECT_EQ(Compile("Plain"), nullptr);
    EXPECT_THAT(Messages(), ElementsAre("F1027 Unit not found: 'System' or binary equivalents (.xqu)"));

    // A System without the fundamental types.
    InstallUnitUseServices();
    ReleaseCompiledUnits();
    unitCompileServices.enterStdNames = nullptr;
    // Nor can it declare its standard routines, whose parameters are of those types.
    unitCompileServices.initStdProc = nullptr;
    host.messages.clear();
    // Without the types every System declares: they would name the missing fundamental types.
    host.Add("System.pas", "unit System; interface implementation end.");
    EXPECT_EQ(Compile("Plain"), nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "E2158 System unit out of date or corrupted: missing 'Char'")
        << ::testing::PrintToString(Messages());
}

TEST_F(UsesClausesTest, SymbolsOfSysInit) {
    Source("SysInit", "unit SysInit; interface var TlsIndex: Integer; implementation end.");
    Source("Plain", "unit Plain; interface var TlsIndex: Integer; implementation end.");
    UnitRecord* plain = Compile("Plain");
    ASSERT_NE(plain, nullptr);
    UnitRecord* sysInit = FindCompiledUnit("SysInit");
    std::uint8_t hash = HashName("TlsIndex");
    Symbol* own = nullptr;
    for (Symbol* s = sysInit->symTab[hash]; s; s = s->hashNext)
        if (s->level >= 0 && NameCmp(s->name, "TlsIndex") == 0) own = s;
    ASSERT_NE(own, nullptr);
    Symbol* mine = Own(plain, "TlsIndex");
    ASSERT_NE(mine, nullptr);
    sysinitUnit = sysInit;
    EXPECT_EQ(IsSymFromSysInit(own), 1);
    EXPECT_EQ(IsSymFromSysInit(mine), 0);
    EXPECT_EQ(IsSystemUnit("sysinit"), 1);
    EXPECT_EQ(IsSystemUnit("System.Variants"), 0);
}

TEST_F(UsesClausesTest, VariantsUsedOnlyWhenTheVariantTypeIsImported) {
    // The driver's built-in names hold Variant.
    static std::vector<std::string> implicit;
    implicit.clear();
    // The walk is called directly here, not by the finishing of the main unit.
    unitCompileServices.finalizePackage = nullptr;
    unitCompileServices.implicitlyUnitUse = [](const char* name, UnitRecord*) -> UnitRecord* {
        implicit.push_back(name);
        return nullptr;
    };
    Source("Quiet", "unit Quiet; interface var I: Integer; implementation end.");
    Source("Loud", "unit Loud; interface var V: Variant; implementation end.");
    Source("Top", "program Top; uses Quiet; begin end.");
    Source("TopLoud", "program TopLoud; uses Quiet, Loud; begin end.");
    UnitRecord* top = Compile("Top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ImplicitlyUseVariants(top), 0);
    EXPECT_THAT(implicit, IsEmpty());
    UnitRecord* topLoud = Compile("TopLoud");
    ASSERT_NE(topLoud, nullptr);
    // The caller clears the visited marks between two walks.
    for (const char* name : {"System", "SysInit", "Quiet", "Loud", "Top", "TopLoud"})
        FindCompiledUnit(name)->flags &= ~kUnitVisited;
    EXPECT_EQ(ImplicitlyUseVariants(topLoud), 1);
    EXPECT_THAT(implicit, ElementsAre("System.Variants"));
}

}  // namespace

namespace {

TEST_F(UsesClausesTest, NamesAcrossLinesAndComments) {
    Source("A.B", "unit A.B; interface implementation end.");
    Source("C", "unit C; interface implementation end.");
    const char* const texts[] = {
        "unit U; interface uses A.B, C; implementation end.",
        "unit U; interface uses\n  A.B\n  ,\n  C\n  ;\nimplementation end.",
        "unit U; interface uses A.B {the first}, (* the second *) C // done\n; implementation end.",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ReleaseCompiledUnits();
        host.messages.clear();
        Source("U", text);
        UnitRecord* unit = Compile("U");
        ASSERT_NE(unit, nullptr);
        EXPECT_THAT(Messages(), IsEmpty());
        EXPECT_THAT(UsedNames(unit), ElementsAre("System", "SysInit", "A.B", "C"));
    }
}

TEST_F(UsesClausesTest, ClauseEndsAfterAnUnknownUnit) {
    Source("C", "unit C; interface implementation end.");
    Source("U", "unit U; interface uses Missing, C; implementation end.");
    EXPECT_EQ(Compile("U"), nullptr);
    EXPECT_THAT(Messages(), ElementsAre("F2613 Unit 'Missing' not found.", "Unit 'Missing' is used by 'U'"));
    // The clause that named it stopped there: C was never used.
    EXPECT_EQ(FindCompiledUnit("C"), nullptr);
}

}  // namespace
