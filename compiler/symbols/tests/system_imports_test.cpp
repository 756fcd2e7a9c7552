// Imports from System, SysInit and System.Variants, lookups by unit name, and unlinking.

#include "lookup_fixture.h"
#include "lookup_services.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Checks how helper names are found in System, SysInit and System.Variants, how symbols are looked
// up by unit name, and what happens when a name is absent. Start opens System and fills it, and
// OpenMain then opens the importing unit; a unit's names have to be declared before the next unit
// is opened, because Declare fills the one opened last. The tests then compare the symbol
// returned, its import list or the last host message. A missing required name ends the compile, so
// such calls run inside Fatal, which hands back the message.
class SystemImportsTest : public LookupTest {
protected:
    // System with the given state byte and names, then the unit "Main" using it.
    void Start(std::uint8_t state, std::initializer_list<const char*> names) {
        sys = OpenUnit("System", state);
        systemUnit = sys;
        for (const char* n : names) Declare(kSymProc, n, NewProcedureType());
    }
    void OpenMain() {
        main = OpenUnit("Main");
        systemSym = Uses(sys);
    }
    std::string Fatal(const std::function<void()>& body) {
        // Protected returns 1 when the body ended in a fatal error. A failed check does not stop
        // the test, so the next line must cope with an empty message list, where back() would be
        // undefined.
        EXPECT_EQ(Protected(body), 1);
        return host.messages.empty() ? "" : host.messages.back().text;
    }
    UnitRecord* sys = nullptr;
    UnitRecord* main = nullptr;
    Symbol* systemSym = nullptr;
};

TEST_F(SystemImportsTest, ImportingTwiceGivesOneEntry) {
    Start(8, {"@IntfDispCall"});
    OpenMain();
    Symbol* first = HelperFunction("@IntfDispCall");
    Symbol* second = HelperFunction("@IntfDispCall");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->level, -1);
    // Both calls could return the same symbol and still link it twice, so the list itself is
    // counted.
    int entries = 0;
    for (Symbol* s = ImportListOf(systemSym); s; s = s->next) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(IsSymbolImportedFromSystem(first), 1);
    EXPECT_EQ(IsSymbolImportedFromSystem(DeclareRoutine("Own", false)), 0);
}

TEST_F(SystemImportsTest, OldSystemSpellsHelpersWithAnUnderscore) {
    // In state 3 a helper asked for as "@GetClassType" is found as "_GetClassType": only the first
    // character differs.
    Start(3, {"_GetClassType"});
    OpenMain();
    Symbol* s = HelperFunction("@GetClassType");
    EXPECT_STREQ(s->name, "_GetClassType");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SystemImportsTest, NewSystemKeepsTheAtSign) {
    // One state higher the same declared name no longer matches, and the message shows the "@"
    // spelling that was asked for.
    Start(4, {"_GetClassType"});
    OpenMain();
    EXPECT_EQ(Fatal([] { HelperFunction("@GetClassType"); }),
              "E2158 System unit out of date or corrupted: missing '@GetClassType'");
}

TEST_F(SystemImportsTest, CompilingSystemLooksUpTheUnderscoreFormInItsOwnTable) {
    // OpenMain is left out, so System is still the open unit and the symbol comes back as
    // declared, not as an import.
    Start(0, {});
    Symbol* own = Declare(kSymProc, "_FindDynaInst", NewProcedureType(), 0);
    EXPECT_EQ(HelperFunction("@FindDynaInst"), own);
}

TEST_F(SystemImportsTest, MissingNameEndsTheCompile) {
    Start(8, {});
    OpenMain();
    EXPECT_EQ(Fatal([] { HelperFunction("X"); }), "E2158 System unit out of date or corrupted: missing 'X'");
    EXPECT_EQ(host.messages.back().kind, kFatal);
}

TEST_F(SystemImportsTest, SysInitNamesAreOptionalOrRequired) {
    Start(8, {});
    UnitRecord* sysinit = OpenUnit("SysInit");
    sysinitUnit = sysinit;
    Declare(kSymProc, "@DelayLoadHelper", NewProcedureType());
    OpenMain();
    Uses(sysinit);
    // The declared name is a prefix of this one, but only the whole name may match. The optional
    // lookup answers null instead of ending the compile.
    EXPECT_EQ(TryImportFromSysInit(HashName("@DelayLoadHelper2"), "@DelayLoadHelper2"), nullptr);
    Symbol* helper = TryImportFromSysInit(HashName("@DelayLoadHelper"), "@DelayLoadHelper");
    ASSERT_NE(helper, nullptr);
    EXPECT_LT(helper->level, 0);
    // System falls back on SysInit before giving up.
    EXPECT_EQ(HelperFunction("@DelayLoadHelper"), helper);
    EXPECT_EQ(Fatal([] { SysInitHelper("ModuleIsCpp"); }),
              "E2158 SysInit unit out of date or corrupted: missing 'ModuleIsCpp'");
}

TEST_F(SystemImportsTest, VariantHelpersComeFromSystemVariantsLoadedOnFirstUse) {
    Start(8, {});
    // No Uses call follows for this unit, so the lookup has to bring it in itself.
    OpenUnit("System.Variants");
    Declare(kSymProc, "@VarArrayGet", NewProcedureType());
    Declare(kSymProc, "@VarArrayPut", NewProcedureType());
    OpenMain();
    specialUnits = 0x07;
    Symbol* get = VariantHelper("@VarArrayGet");
    Symbol* put = VariantHelper("@VarArrayPut");
    EXPECT_STREQ(get->name, "@VarArrayGet");
    EXPECT_LT(put->level, 0);
    // Two lookups leave one recorded load: the second finds the unit already there.
    EXPECT_EQ(unitUseCalls, std::vector<std::string>{"System.Variants"});
    EXPECT_EQ(Fatal([] { VariantHelper("@DispInvoke"); }),
              "E2158 System.Variants unit out of date or corrupted: missing '@DispInvoke'");
}

TEST_F(SystemImportsTest, WithoutSpecialVariantsTheOrdinaryScopesAnswer) {
    Start(8, {});
    OpenMain();
    specialUnits = 0;
    Symbol* own = Declare(kSymProc, "_VarArrayGet", NewProcedureType(), 0);
    EXPECT_EQ(VariantHelper("@VarArrayGet"), own);
    EXPECT_TRUE(unitUseCalls.empty());
}

// Without the special bit the spelling follows System.Variants' state: "_" while it is compiled
// (or used back before it is finished), "@" once its compile has renamed its helpers.
TEST_F(SystemImportsTest, WithoutSpecialVariantsTheSpellingFollowsTheUnitsState) {
    struct Case {
        std::uint8_t state;
        const char* declared;
        // True leaves System.Variants as the open unit, without Main or a uses entry.
        bool ownCompile;
    };
    const Case cases[] = {
        {8, "@VarArrayGet", false},
        {3, "_VarArrayGet", false},
        {0, "_VarArrayGet", true},
    };
    for (const Case& c : cases) {
        Start(8, {});
        UnitRecord* variants = OpenUnit("System.Variants", c.state);
        Declare(kSymProc, c.declared, NewProcedureType());
        if (!c.ownCompile) {
            OpenMain();
            Uses(variants);
        }
        specialUnits = 0;
        Symbol* found = nullptr;
        // A fatal error becomes a failed check labelled with the case's declared name.
        EXPECT_EQ(Protected([&] { found = VariantHelper("@VarArrayGet"); }), 0) << c.declared;
        ASSERT_NE(found, nullptr) << c.declared;
        EXPECT_STREQ(found->name, c.declared);
        EXPECT_TRUE(unitUseCalls.empty());
    }
}

TEST_F(SystemImportsTest, TryImportSymbolOnlyFromUsedUnits) {
    Start(8, {"Move"});
    UnitRecord* other = OpenUnit("Other");
    Declare(kSymVar, "Hidden", StdType(kStdInteger));
    OpenMain();
    Symbol* own = Declare(kSymVar, "Local", StdType(kStdInteger), 0);
    // The unit name matches without regard to case, and naming the open unit gives its own symbol.
    EXPECT_EQ(TryImportSymbol(HashName("Main"), "main", HashName("Local"), "Local"), own);
    Symbol* move = TryImportSymbol(HashName("System"), "System", HashName("Move"), "Move");
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(InImportList(move, systemSym));
    // Other exists and declares Hidden, but Main has no uses entry for it.
    EXPECT_EQ(TryImportSymbol(HashName("Other"), "Other", HashName("Hidden"), "Hidden"), nullptr);
    (void)other;
}

TEST_F(SystemImportsTest, SymUnlinkRemovesFromTheCurrentChain) {
    Start(8, {});
    OpenMain();
    Symbol* a = Declare(kSymVar, "A", StdType(kStdInteger), 0);
    SymUnlink(a);
    EXPECT_EQ(TrySymLookupEx(HashName("A"), "A", nullptr), nullptr);
    // The symbol is no longer in the chain, so a second unlink is an internal error, not a silent
    // no-op.
    EXPECT_EQ(Protected([&] { SymUnlink(a); }), 1);
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the digits after "SY" open.
    EXPECT_EQ(host.messages.back().text.rfind("F2084 Internal Error: SY", 0), 0u);
}

}  // namespace
