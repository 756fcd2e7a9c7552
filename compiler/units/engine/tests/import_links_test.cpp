// Import linking over whole compiles: compiled units loaded and linked by version, recompiled when
// an interface they use or an inline body they expanded changed, linked without compiling, unlinked
// when a used unit goes, and imported versions read again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "attributes.h"
#include "compile_context.h"
#include "import_links.h"
#include "link_fixture.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "symbol_versions.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_compile_services.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_symbols.h"
#include "unit_use.h"

namespace {

// Compiles small programs to unit files in the fixture's in-memory host, frees the units, and then
// compiles or links again to see which units are reused. An import entry binds a user to a used
// unit: its value is the unit's address, or zero with kUnitImportRelink set once the link is
// dropped. A unit goes from kUnitStateLoaded to state 8 when its imports are linked, and falls
// back when one of them is lost. Tests provoke a mismatch by changing a version, a body or a flag
// between the two passes, then read the states, entries, messages and compiled sources.
constexpr std::uint32_t kStamp = 0x5A5A5A5A;
// Found on a unit that was compiled in this pass and absent from one that was loaded from its file
// and linked.
constexpr std::uint32_t kLinkTestCompleted = 0x80000000u;

class ImportLinkTest : public LinkTest {
protected:
    // P uses B, whose implementation calls A's F: all compiled, unit files written, units freed.
    void CompileChainOnce() {
        UnitSources();
        UnitSource("A",
                   "unit A; interface function F: Integer; implementation "
                   "function F: Integer; begin Result := 1; end; end.");
        UnitSource("B",
                   "unit B; interface uses A; function G: Integer; implementation "
                   "function G: Integer; begin Result := F + 1; end; end.");
        Source("P", "program P; uses B; var I: Integer; begin I := G; end.");
        // An ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        // The unit files must exist before the units are freed, as the second compile is meant to
        // load from them.
        ASSERT_EQ(host.files.count(InUnitDir("A.xqu")), 1u);
        ASSERT_EQ(host.files.count(InUnitDir("B.xqu")), 1u);
    }
    void Forget() {
        // Unit files and sources stay in the host. The records of the first compile are cleared so
        // that the checks afterwards speak of the second one.
        ReleaseCompiledUnits();
        host.progress.clear();
        host.calls.clear();
        host.messages.clear();
    }
};

TEST_F(ImportLinkTest, AUserOfAChangedInterfaceIsCompiledAgainAndAChangedImplementationIsNot) {
    struct Case {
        const char* what;
        // The first compile records version 1 for F, so 1 stands for an unchanged interface and 2
        // for a changed one.
        std::uint32_t newVersionOfF;
        bool bCompiled;
    } cases[] = {
        {"A's implementation changed", 1, false},
        {"A's interface changed", 2, true},
    };
    // A is compiled again in both cases because its source is newer than its unit file. Whether B
    // follows depends on comparing the version of F that B recorded with the one the new A has.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase(false);
        CompileChainOnce();
        Forget();
        versions["A.F"] = c.newVersionOfF;
        host.stamps[InUnitDir("A.pas")] = kStamp + 10;  // newer than A.xqu
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(WasCompiled("A.pas"));
        EXPECT_FALSE(WasCompiled("System.pas"));
        EXPECT_EQ(WasCompiled("B.pas"), c.bCompiled);
        UnitRecord* a = Listed("A");
        UnitRecord* b = Listed("B");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->state, 8);
        EXPECT_EQ((b->flags & kLinkTestCompleted) != 0, c.bCompiled);
        // B's import of F stands for the F of the A in memory, with its version.
        Symbol* f = Imported(ImportEntry(b, "A"), "F");
        ASSERT_NE(f, nullptr);
        // With version 2 this holds because B was compiled again and recorded the new number; with
        // version 1 the loaded import already agreed.
        EXPECT_EQ(f->version, c.newVersionOfF);
        EXPECT_EQ(UnitOfUnitSym(ImportEntry(b, "A")), a);
    }
}

// The service being replaced is a plain function pointer with no room for context, so the function
// that the wrapper calls is kept here.
void (*testInterfaceVersions)(UnitRecord*, UnitRoutine*) = nullptr;

// The test's interface versions, with the library's versions of stored inline bodies.
void VersionsWithBodyVersions(UnitRecord* unit, UnitRoutine* routines) {
    // The interface versions come first; the loop then adds a body version to the symbols at level
    // 0 that carry an inline body. It walks each hash bucket through hashNext, so symbols sharing
    // a bucket are reached too.
    testInterfaceVersions(unit, routines);
    for (Symbol* bucket : unit->symTab)
        for (Symbol* s = bucket; s; s = s->hashNext)
            if (s->level == 0 && TestSymFlagsEx(s, kSymExInlineBody))
                SetInlineVersionAttr(s, symbolVersionServices.inlineBlobVersion(s));
}

// B's G has A's inline F expanded into it, so B depends on F's body and not only on its heading:
// a new body of F, behind an unchanged interface, makes B's compiled unit mismatch and B compiles
// again; the same body does not.
TEST_F(ImportLinkTest, AUserOfAnExpandedInlineBodyIsCompiledAgainWhenTheBodyChanges) {
    // The wrapper calls this service without a check of its own, so the test stops here if it is
    // not set.
    ASSERT_NE(symbolVersionServices.inlineBlobVersion, nullptr);
    const char kB[] =
        "unit B; interface uses A; function G: Integer; implementation "
        "function G: Integer; begin Result := F; end; end.";
    struct Case {
        const char* what;
        const char* newBody;
        bool bCompiled;
    } cases[] = {
        {"F's body unchanged", "Result := 1;", false},
        {"F's body changed", "Result := 2;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase(false);
        // Taken after NextCase has set the fixture up afresh. The saved function must not be the
        // wrapper, which would then call itself without end.
        testInterfaceVersions = unitCompileServices.calcSymbolVersions;
        unitCompileServices.calcSymbolVersions = VersionsWithBodyVersions;
        UnitSources();
        UnitSource("A",
                   "unit A; interface function F: Integer; inline; implementation "
                   "function F: Integer; begin Result := 1; end; end.");
        UnitSource("B", kB);
        Source("P", "program P; uses B; var I: Integer; begin I := G; end.");
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        Forget();
        // The heading is the same as before; just the statement in the body varies, so a recompile
        // of B can come from nothing but the body.
        UnitSource("A", std::string("unit A; interface function F: Integer; inline; implementation "
                                    "function F: Integer; begin ") +
                            c.newBody + " end; end.");
        host.stamps[InUnitDir("A.pas")] = kStamp + 10;  // newer than A.xqu
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(WasCompiled("A.pas"));
        EXPECT_EQ(WasCompiled("B.pas"), c.bCompiled);
        UnitRecord* b = Listed("B");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->state, 8);
    }
}

// The same for the body of an inline generic method that B's call of one of its instances expanded.
TEST_F(ImportLinkTest, AUserOfAnExpandedGenericInlineBodyIsCompiledAgainWhenTheBodyChanges) {
    // Stops after "begin" so that both the first source and the changed one are this text plus a
    // body and the closing words.
    const char kA[] =
        "unit A; interface type TF = class function Id<T>(X: T): T; inline; end; implementation "
        "function TF.Id<T>(X: T): T; begin ";
    const char kB[] =
        "unit B; interface uses A; function G: Integer; implementation "
        "function G: Integer; var D: TF; begin Result := D.Id<Integer>(1); end; end.";
    struct Case {
        const char* what;
        // The changed body returns the same result as the old one. It still counts as changed,
        // since the comparison is on the stored body and not on what it computes.
        const char* newBody;
        bool bCompiled;
    } cases[] = {
        {"Id's body unchanged", "Result := X;", false},
        {"Id's body changed", "Result := X; Result := X;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NextCase(false);
        UnitSources();
        // Declared after UnitSources so that this System is the one compiled: A declares a class,
        // and TObject has to exist for it.
        UnitSource("System",
                   "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        UnitSource("A", std::string(kA) + "Result := X; end; end.");
        UnitSource("B", kB);
        Source("P", "program P; uses B; var I: Integer; begin I := G; end.");
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        // Looked up before Forget, which frees the record.
        UnitRecord* b = Listed("B");
        ASSERT_NE(b, nullptr);
        // B's expansion of the instance's call took A's generic body.
        ASSERT_NE(b->inlineVersions, nullptr);
        Forget();
        UnitSource("A", std::string(kA) + c.newBody + " end; end.");
        host.stamps[InUnitDir("A.pas")] = kStamp + 10;  // newer than A.xqu
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(WasCompiled("A.pas"));
        EXPECT_EQ(WasCompiled("B.pas"), c.bCompiled);
    }
}

TEST_F(ImportLinkTest, AMismatchIsFatalWhenTheLinkFlagsSaySoAndElseLeavesTheEntryToRelink) {
    CompileChainOnce();
    UnitRecord* a = Listed("A");
    UnitRecord* b = Listed("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // B's import recorded version 1 for F, so 7 is a mismatch in every link tried until the
    // version is put back at the end.
    Own(a, "F")->version = 7;
    for (int flags : {0, static_cast<int>(kLinkMismatchIsFatal)}) {
        SCOPED_TRACE(flags);
        host.messages.clear();
        // Puts B back to loaded with its entry for A open, so both rounds start from the same
        // place whatever the one before did.
        UnlinkImportsFromUnit(b, a);
        ASSERT_EQ(b->state, kUnitStateLoaded);
        // Starts as true because the fatal round leaves LinkImports through the trap and never
        // assigns it.
        bool linked = true;
        int rc = Protected([&] { linked = LinkImports(b, flags); });
        if (flags) {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(Messages(),
                      std::vector<std::string>{"F2051 Unit B was compiled with a different version of A.F"});
            // The fatal message left LinkImports part way, so the stacks it was using are cleared
            // before the next link is tried.
            ClearCXStack();
            CleanupCompStack();
        } else {
            EXPECT_EQ(rc, 0);
            // True does not mean that everything is bound: the entry for A stays open and B stays
            // merely loaded.
            EXPECT_TRUE(linked);
            EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
            Symbol* entry = ImportEntry(b, "A");
            EXPECT_EQ(UnitOfUnitSym(entry), nullptr);
            EXPECT_TRUE(entry->flags & kUnitImportRelink);
            EXPECT_EQ(b->state, kUnitStateLoaded);
        }
    }
    // A packaged unit that would need compiling again is an error naming its package.
    a->flags |= kUnitInPackage;
    // Both units are marked, since a packaged B that used an unpackaged A would be a different
    // error.
    b->flags |= kUnitInPackage;
    // The message names the package without directory and extension: "C:\\pkg\\Pk.xqg" is reported
    // as 'Pk'.
    SetUnitPackageName(b, "C:\\pkg\\Pk.xqg");
    host.messages.clear();
    UnlinkImportsFromUnit(b, a);
    // The result is 0 although an error is reported: this message does not leave through the trap.
    EXPECT_EQ(Protected([&] { LinkImports(b, kLinkPackagedMayRecompile); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E2225 Never-build package 'Pk' must be recompiled"});
    EXPECT_EQ(Listed("B"), b) << "not freed by a link that may not compile";
    // With the version the import recorded, the same link binds.
    Own(a, "F")->version = 1;
    // The fatal flag makes this strict: had any difference been left, Protected would have
    // returned 1.
    EXPECT_EQ(Protected([&] { EXPECT_TRUE(LinkImports(b, kLinkMismatchIsFatal)); }), 0);
    EXPECT_EQ(UnitOfUnitSym(ImportEntry(b, "A")), a);
    EXPECT_EQ(b->state, 8);
}

// Two units that use each other from their implementations, compiled once and loaded again.
class NoCompileLinkTest : public LinkTest {
protected:
    // Hands back A and B loaded from their unit files with their symbols set up but no import
    // linked. The constants XA and XB make each unit really import a symbol of the other, so the
    // cycle is in the symbols and not just in the uses clauses.
    void LoadMutualUnits(UnitRecord** a, UnitRecord** b) {
        UnitSources();
        UnitSource("A", "unit A; interface const CA = 1; implementation uses B; const XA = CB; end.");
        UnitSource("B", "unit B; interface const CB = 2; implementation uses A; const XB = CA; end.");
        Source("P", "program P; uses A; begin end.");
        ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
        // Frees the compiled units, so the lookups below have to bring both in again from their
        // files.
        ReleaseCompiledUnits();
        host.progress.clear();
        host.calls.clear();
        *a = FindUnitAsUnitUseEx("A", nullptr);
        *b = FindUnitAsUnitUseEx("B", nullptr);
        ASSERT_NE(*a, nullptr);
        ASSERT_NE(*b, nullptr);
        // Both are prepared before either is linked, because linking one needs the symbols of the
        // other.
        for (UnitRecord* u : {*a, *b}) {
            InitImportedUnitSymbolsNoCompile(u);
            EXPECT_EQ(u->state, kUnitStateLoaded);
        }
    }
};

TEST_F(NoCompileLinkTest, UnitsUsingEachOtherFromTheirImplementationsLinkWithoutCompiling) {
    UnitRecord* a = nullptr;
    UnitRecord* b = nullptr;
    LoadMutualUnits(&a, &b);
    // Linking A alone is enough: B is linked on the way, and both reach state 8 although each
    // needs the other.
    EXPECT_TRUE(LinkImportsNoCompile(a));
    EXPECT_EQ(a->state, 8);
    EXPECT_EQ(b->state, 8);
    EXPECT_EQ(UnitOfUnitSym(ImportEntry(a, "B")), b);
    EXPECT_EQ(UnitOfUnitSym(ImportEntry(b, "A")), a);
    Symbol* cb = Imported(ImportEntry(a, "B"), "CB");
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->kind, kSymConst);
    EXPECT_EQ(cb->value, Own(b, "CB")->value) << "a constant of a loaded unit takes the value it stands for";
    EXPECT_FALSE(WasCompiled("A.pas") || WasCompiled("B.pas") || WasCompiled("System.pas"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(NoCompileLinkTest, UnitsUsingEachOtherFromTheirInterfacesDoNotLinkWhileBothAreMerelyLoaded) {
    UnitRecord* a = nullptr;
    UnitRecord* b = nullptr;
    LoadMutualUnits(&a, &b);
    // Every import of both counted as an import of the interface.
    a->interfaceUses = a->unitSyms;
    b->interfaceUses = b->unitSyms;
    // The refusal is quiet: no message is given and both units stay loaded, so a caller learns of
    // it from the result alone.
    EXPECT_FALSE(LinkImportsNoCompile(a));
    EXPECT_EQ(a->state, kUnitStateLoaded);
    EXPECT_EQ(b->state, kUnitStateLoaded);
    // Trying all units at once gives no way round the cycle either; the result is 0 here and 1
    // once everything can be linked.
    EXPECT_EQ(LinkImportsAllUnitsNoCompile(0), 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(LinkTest, FreeingAUnitDropsEveryLinkedUserBackToLoadedWithItsEntriesToRelink) {
    UnitSources();
    UnitSource("A", "unit A; interface const CA = 1; implementation end.");
    std::string program = "program P; uses ";
    for (const char* name : {"X", "Y", "Z"}) {
        UnitSource(name,
                   std::string("unit ") + name + "; interface uses A; const C" + name + " = CA; implementation end.");
        // Builds "program P; uses X, Y, Z; begin end."; the last name ends the clause. Three users
        // of A are needed to show that the unlinking does not stop at the first.
        program += std::string(name) + (name[0] == 'Z' ? "; " : ", ");
    }
    Source("P", program + "begin end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = Listed("A");
    ASSERT_NE(a, nullptr);
    // The record is gone after this call, so everything below looks units up by name and does not
    // touch the old pointer.
    UnitFree(a);
    for (const char* name : {"X", "Y", "Z"}) {
        SCOPED_TRACE(name);
        UnitRecord* user = Listed(name);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->state, kUnitStateLoaded);
        Symbol* entry = ImportEntry(user, "A");
        ASSERT_NE(entry, nullptr);
        // Zero is the sign of an open entry; an address left here would point to the freed record.
        EXPECT_EQ(entry->value, 0u);
        EXPECT_TRUE(entry->flags & kUnitImportRelink);
        // The entries to units that stay keep their links.
        EXPECT_NE(UnitOfUnitSym(ImportEntry(user, "System")), nullptr);
    }
    UnitRecord* system = Listed("System");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->state, 8) << "a unit that does not use the freed one stays linked";
    // Linked again without compiling, once A is back.
    ASSERT_NE(FindUnitAsUnitUseEx("A", nullptr), nullptr);
    // A has come back as a new record, so the three open entries have to be bound to another
    // address than before.
    EXPECT_EQ(LinkImportsAllUnitsNoCompile(0), 1);
    for (const char* name : {"X", "Y", "Z"}) EXPECT_EQ(Listed(name)->state, 8) << name;
}

TEST_F(LinkTest, APackagedUnitMayUseOnlyPackagedUnitsAndSysInit) {
    UnitSources();
    UnitSource("A", "unit A; interface implementation end.");
    UnitSource("B", "unit B; interface implementation end.");
    Source("P", "program P; uses A, B; begin end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = Listed("A");
    UnitRecord* b = Listed("B");
    UnitRecord* sysInit = Listed("SysInit");
    ASSERT_TRUE(a && b && sysInit);
    a->flags |= kUnitInPackage;
    SetUnitPackageName(a, "C:\\pkg\\Pk.xqg");
    struct Case {
        UnitRecord* used;
        // These flags are added to the used unit for the length of one check; the using unit A
        // stays in package Pk throughout.
        std::uint32_t usedFlags;
        std::vector<std::string> messages;
    } cases[] = {
        {b,
         0,
         {"E2411 Unit A in package Pk refers to unit B which is not found in any package.  Packaged units "
          "must refer only to packaged units"}},
        {b, kUnitInPackage, {}},
        {b, kUnitWeakPackage, {}},
        {sysInit, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used->unitSym->name + std::string(" ") + std::to_string(c.usedFlags));
        host.messages.clear();
        // Saved and put back around the check. Otherwise kUnitInPackage from the second case would
        // still be set in the third and hide whether kUnitWeakPackage is enough by itself.
        std::uint32_t saved = c.used->flags;
        c.used->flags |= c.usedFlags;
        // An error leaves the check through the trap and comes back here as 1, so the flags below
        // are restored in that case too.
        int rc = Protected([&] { CheckPackagedUnit(a, c.used); });
        c.used->flags = saved;
        EXPECT_EQ(rc, c.messages.empty() ? 0 : 1);
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(LinkTest, ReReadVersionsFollowTheSymbolsAndFindAnInternalNameByItsUnderscore) {
    UnitSources();
    // Using both C and V makes P import them, which gives the test two symbols whose versions can
    // be read again.
    Source("P", "program P; var I: Integer; begin I := C; I := V[1]; end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    UnitRecord* p = main;
    UnitRecord* system = Listed("System");
    ASSERT_TRUE(p && system);
    Symbol* entry = ImportEntry(p, "System");
    Symbol* c = Imported(entry, "C");
    Symbol* v = Imported(entry, "V");
    ASSERT_TRUE(c && v);
    Symbol* ownV = Own(system, "V");
    ASSERT_NE(ownV, nullptr);
    // As System's globals are after the internal-name rule: V is "_V" in System's own table,
    // while the import in P was renamed "@V".
    v->name[0] = '@';
    // The hash follows from the name, so it has to be worked out again whenever the name is
    // changed by hand.
    v->hash = HashName(v->name);
    auto rename = [&](Symbol* s, const char* name) {
        // Goes from link to link, so that the first symbol of a bucket and a later one are
        // unhooked in the same way. The symbol must be in the bucket of its present hash, as the
        // walk has no other end.
        Symbol** at = &system->symTab[s->hash];
        while (*at != s) at = &(*at)->hashNext;
        *at = s->hashNext;
        // Replaces the first letter in place. The names used here are one letter long, so V
        // becomes just "_" and the import just "@".
        s->name[0] = name[0];
        s->hash = HashName(s->name);
        // Put in at the head of the bucket for the new hash; left in the old one, it could not be
        // found under its new name.
        s->hashNext = system->symTab[s->hash];
        system->symTab[s->hash] = s;
    };
    rename(ownV, "_");
    ownV->version = 0x1234;
    Symbol* ownC = Own(system, "C");
    ownC->version = 0x77;
    // Cleared so that a right address afterwards must have been set by the call.
    v->value = 0;
    ASSERT_EQ(Protected([&] { ReImportSymbolVersions(p, true); }), 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(v->version, 0x1234u);
    EXPECT_EQ(v->value, reinterpret_cast<std::uintptr_t>(ownV));
    // C keeps its plain name and shows the ordinary lookup beside the one for internal names.
    EXPECT_EQ(c->version, 0x77u);
    // A name System no longer declares at all.
    rename(ownC, "x");
    // The import is called C and has no '@' in front, so no other spelling is left to try, and the
    // missing name ends in the mismatch error.
    EXPECT_EQ(Protected([&] { ReImportSymbolVersions(p, false); }), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2051 Unit P was compiled with a different version of System.C"});
}

TEST_F(LinkTest, TheLibraryImportOfARoutineIsTheTargetOfTheFixupThatFollowsItsOwn) {
    UnitSources();
    Source("P", "program P; var D: Double; W: Integer; T: Integer; begin end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    Symbol* d = Own(main, "D");
    Symbol* w = Own(main, "W");
    Symbol* t = Own(main, "T");
    ASSERT_TRUE(d && w && t);
    // Packs the kind into the top byte and the offset into the lower 24 bits: kind 5 at offset 2
    // is 0x05000002. An offset of 0x1000000 or more would run into the kind.
    auto fixup = [](std::uint32_t kind, std::uint32_t delta, Symbol* target) {
        return FixupRecord{kind << 24 | delta, target};
    };
    // The first case is the one that finds an import; the others change one condition of it at a
    // time and must give null.
    struct Case {
        const char* what;
        std::vector<FixupRecord> fixups;
        Symbol* sym;
        std::uint8_t architectureCheck;
        Symbol* import;
    } cases[] = {
        {"8 bytes, then a 32-bit relative fixup at 2", {fixup(0, 0, d), fixup(5, 2, t)}, d, 2, t},
        {"the architecture check not at its default", {fixup(0, 0, d), fixup(5, 2, t)}, d, 1, nullptr},
        {"a 4-byte symbol", {fixup(0, 0, w), fixup(5, 2, t)}, w, 2, nullptr},
        {"the following fixup at another offset", {fixup(0, 0, d), fixup(5, 3, t)}, d, 2, nullptr},
        {"the following fixup of another kind", {fixup(0, 0, d), fixup(4, 2, t)}, d, 2, nullptr},
        {"after the end of the import fixups", {fixup(1, 0, nullptr), fixup(0, 0, d), fixup(5, 2, t)}, d, 2, nullptr},
        {"the symbol's own fixup last", {fixup(0, 0, d)}, d, 2, nullptr},
    };
    // Kept because the table is about to point into vectors that belong to this test.
    EmittedTable saved = main->emitted[kEmitFixups];
    std::uint8_t savedCheck = compOptions.platform;
    // Not const, as the table takes the plain pointer that data() gives for a vector that may be
    // changed.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        main->emitted[kEmitFixups] = {c.fixups.data(),
                                      static_cast<std::int32_t>(c.fixups.size() * sizeof(FixupRecord))};
        compOptions.platform = c.architectureCheck;
        EXPECT_EQ(GetActualImport(main, c.sym), c.import);
    }
    // The cases go out of scope when the test ends, so the real table has to be back before
    // TearDown can look at it.
    main->emitted[kEmitFixups] = saved;
    compOptions.platform = savedCheck;
}

TEST(ImportedTypeCopyTest, ARefreshedCopyKeepsItsOwnWordAndSymbolAndBelongsToTheImportingUnit) {
    TypeRecord type{};
    type.form = kFormPointer;
    type.size = 8;
    type.rttiFlag = 0x11;
    Symbol* typeSym = &errTypSym;
    type.typeSym = typeSym;
    // Points to the type itself, so the checks can tell a copied pointer from one redirected to
    // the copy.
    type.ptr.baseType = &type;
    type.ptr.declUnit = nullptr;
    TypeRecord copy{};
    copy.form = kFormInteger;
    copy.rttiFlag = 0x22;
    // Another symbol than the one on the source type, so the check shows which of the two survived
    // the update.
    Symbol* own = &errorSymbol;
    copy.typeSym = own;
    auto* unit = reinterpret_cast<UnitRecord*>(&copy);  // only stored
    UpdateImportedTypeCopy(unit, &copy, &type);
    // The form changes from integer to pointer, so the update replaces the whole shape of the
    // record and not just single fields.
    EXPECT_EQ(copy.form, kFormPointer);
    EXPECT_EQ(copy.size, 8);
    EXPECT_EQ(copy.ptr.baseType, &type);
    EXPECT_EQ(copy.rttiFlag, 0x22u);
    EXPECT_EQ(copy.typeSym, own);
    // The source has null here, so this value can have come from the unit argument alone.
    EXPECT_EQ(copy.ptr.declUnit, unit);
}

TEST_F(LinkTest, BeforeAMainCompileLinksToUnitsNoLongerValidAreDropped) {
    UnitSources();
    UnitSource("A", "unit A; interface const CA = 1; implementation end.");
    Source("P", "program P; uses A; begin end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    UnitRecord* a = Listed("A");
    ASSERT_NE(a, nullptr);
    Symbol* entry = ImportEntry(main, "A");
    Symbol* system = ImportEntry(main, "System");
    ASSERT_TRUE(entry && system);
    struct Case {
        const char* what;
        // Both steps are lambdas without captures, so they fit plain function pointers and get the
        // unit as an argument.
        void (*spoil)(UnitRecord* unit);
        void (*restore)(UnitRecord* unit);
        bool dropped;
    } cases[] = {
        {"a valid link", [](UnitRecord*) {}, [](UnitRecord*) {}, false},
        {"a state above 8", [](UnitRecord* u) { u->state = 9; }, [](UnitRecord* u) { u->state = 8; }, true},
        {"another format", [](UnitRecord* u) { u->magic ^= 0x10000000u; },
         [](UnitRecord* u) { u->magic ^= 0x10000000u; }, true},
        {"a unit symbol of another name", [](UnitRecord* u) { u->unitSym->name[0] = 'Q'; },
         [](UnitRecord* u) { u->unitSym->name[0] = 'A'; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have dropped the link, so it is bound again by hand: address in the
        // value, relink flag off.
        entry->value = reinterpret_cast<std::uintptr_t>(a);
        entry->flags &= static_cast<std::uint8_t>(~kUnitImportRelink);
        // The spoiling changes A itself while P's entry is left as it was, so PrepareLinkImports
        // has to look at the unit behind the link to notice.
        c.spoil(a);
        PrepareLinkImports();
        // Undone before the checks, so the next case and the teardown get a sound unit. Flipping
        // the same bit of the magic twice gives the old word back.
        c.restore(a);
        EXPECT_EQ(entry->value == 0, c.dropped);
        EXPECT_EQ((entry->flags & kUnitImportRelink) != 0, c.dropped);
        // System is not spoiled in any case, so its entry must stay bound: links are dropped one
        // by one and not for the whole unit.
        EXPECT_NE(system->value, 0u);
    }
}

}  // namespace

namespace {

// A loaded unit's imported type is a placeholder until the link copies the type it stands for.
TEST_F(LinkTest, ALoadedUnitsImportedClassTypeTakesTheRecordOfTheTypeItStandsFor) {
    UnitSources();
    // Brings in TObject, which the class in A needs.
    UnitSource("System", "unit System; interface type TObject = class end; implementation end.");
    UnitSource("A",
               "unit A; interface type TC = class F: Integer; function M(N: Integer): Integer; end; "
               "implementation function TC.M(N: Integer): Integer; begin Result := N + F; end; end.");
    UnitSource("B", "unit B; interface uses A; var C: TC; implementation end.");
    // P calls a method and reads a field through B's variable, so the second compile needs the
    // full class behind an import that B loaded from its file.
    Source("P", "program P; uses A, B; var I: Integer; begin I := C.M(1) + C.F; end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ReleaseCompiledUnits();
    host.progress.clear();
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    // Makes sure that both units were loaded; had B been compiled again, its import would not have
    // gone through the placeholder.
    EXPECT_FALSE(WasCompiled("A.pas") || WasCompiled("B.pas"));
    UnitRecord* a = Listed("A");
    UnitRecord* b = Listed("B");
    ASSERT_TRUE(a && b);
    Symbol* own = Own(a, "TC");
    Symbol* imported = Imported(ImportEntry(b, "A"), "TC");
    ASSERT_TRUE(own && imported && imported->type);
    EXPECT_EQ(imported->kind, kSymType);
    EXPECT_EQ(imported->type->form, kFormClass);
    // The same pointer and not just equal contents: the copied record shares the member list of
    // A's class.
    EXPECT_EQ(imported->type->st.members, own->type->st.members);
    EXPECT_EQ(imported->value, reinterpret_cast<std::uintptr_t>(own));
}

}  // namespace
