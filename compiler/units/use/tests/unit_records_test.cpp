// Unit records and the unit list: the format test, lookups with their cache, need marks, the
// files a unit depends on and the two up-to-date tests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dependency_files.h"
#include "dir_search.h"
#include "file_names.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_fixture.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

// Follows unit records from their making through lookups and need marks to their removal from the
// list, then tests the files a unit depends on. Most tests take units from MakeUnit, set fields or
// global options directly and check what a single function makes of them. The dependency tests
// give files in the host chosen stamps, attach nodes with the same stamps to one unit, and then
// change one side at a time to see when the unit stops being up to date.
class UnitRecordsTest : public UnitsTest {};

TEST_F(UnitRecordsTest, ANewUnitIsStampedAllOnesWithoutListing) {
    UnitRecord* unit = MakeUnit("Fresh", 10, false);
#ifdef QX_TARGET_X86
    EXPECT_EQ(unit->magic, 0x2000034Du);
#else
    EXPECT_EQ(unit->magic, 0x2000234Du);
#endif
    EXPECT_EQ(unit->state, 0);
    EXPECT_EQ(unit->timeStamp, 0xFFFFFFFFu);
    EXPECT_EQ(unit->storedValue, 30);
    EXPECT_EQ(unit->listingFile, kInvalidFileHandle);
    EXPECT_EQ(GetUnitHZ(unit->unitSym), unit->zone);
    EXPECT_EQ(unitList, nullptr);  // not live yet
    // Set before the second unit is made, because a unit takes its magic from the options in force
    // at that moment. Bits 8 and 9 are then clear, so the low digits 34D become 04D.
    compOptions.featureFlags |= kFeatureAnsiMode;
    UnitRecord* ansi = MakeUnit("Ansi", 10, false);
#ifdef QX_TARGET_X86
    EXPECT_EQ(ansi->magic, 0x2000004Du);
#else
    EXPECT_EQ(ansi->magic, 0x2000204Du);
#endif
}

// Version, platform, variant flag and low byte must match; the minor version never matters, the
// architecture only while byte 72 of the options asks for the same one.
TEST_F(UnitRecordsTest, TheFormatTest) {
    const std::uint32_t own = CurrentUnitMagic();
    // Bits 13 to 15 hold the architecture, and the expression flips the lowest of them. With
    // 0x2000234D the field is 1 and becomes 0, giving 0x2000034D; a field of 0 becomes 1 the other
    // way round.
    const std::uint32_t otherArchitecture = (own & ~0xE000u) | ((((own >> 13) & 7) ^ 1) << 13);
    struct Case {
        const char* what;
        std::uint32_t magic;
        std::uint8_t sameArchitecture;
        bool accepted;
    };
    // Bit 23 lies in the same byte as bits 16 and 18, which the minor version row sets, and yet it
    // must match. The rows from the major version on have the architecture check switched off,
    // which shows that switching it off relaxes nothing else.
    for (Case c : {Case{"own", own, 1, true},
                   {"minor version 5", own | 0x00050000u, 1, true},
                   {"other architecture", otherArchitecture, 1, false},
                   {"other architecture allowed", otherArchitecture, 0, true},
                   {"major version", own + 0x01000000u, 0, false},
                   {"minor version bit 23", own | 0x00800000u, 0, false},
                   {"platform", own ^ 0x00000100u, 0, false},
                   {"variant flag", own | 0x00001000u, 0, false},
                   {"Ansi strings", own & ~0x00000300u, 0, false},
                   {"low byte", (own & ~0xFFu) | 0x4C, 0, false}}) {
        compOptions.platform = c.sameArchitecture;
        EXPECT_EQ(UnitMagicAcceptable(c.magic), c.accepted) << c.what;
    }
}

TEST_F(UnitRecordsTest, LookupsReturnTheFirstMatchInListOrder) {
    UnitRecord* a = MakeUnit("Alpha.Beta.Gamma");
    a->nsName = "Alpha.Beta";
    // MakeUnit fills in no namespace, so name and hash are written here. They have to agree: the
    // hash must come from HashName of the same text.
    a->nsHash = HashName("Alpha.Beta");
    // Only the addresses of these two variables matter; they stand for two different packages.
    int packageOne = 0, packageTwo = 0;
    UnitRecord* first = MakeUnit("Shared");
    first->ownerPackage = &packageOne;
    UnitRecord* second = MakeUnit("Shared");
    second->ownerPackage = &packageTwo;
    UnitRecord* loose = MakeUnit("Shared");
    EXPECT_EQ(UnitFindNS("alpha.beta"), a);
    // Alpha is only the beginning of the namespace Alpha.Beta, and a part of a name is no match.
    EXPECT_EQ(UnitFindNS("Alpha"), nullptr);
    EXPECT_EQ(UnitFind("SHARED"), first);
    EXPECT_EQ(FindPkgUnit("Shared", &packageTwo), second);
    EXPECT_EQ(FindPkgUnit("Shared", &packageOne), first);
    // A null package asks for a unit that has no owner, not for one of whichever package: first
    // and second are passed over although they come earlier in the list.
    EXPECT_EQ(FindPkgUnit("Shared", nullptr), loose);
    EXPECT_EQ(UnitFind("Missing"), nullptr);
    EXPECT_EQ(UnitFirstAggregate(a), a);
    EXPECT_EQ(UnitNextAggregate(a), nullptr);
}

TEST_F(UnitRecordsTest, KillingTheTailMovesItBack) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    UnitRecord* c = MakeUnit("C", 10, false);
    // The result tells whether the unit was in the list: 0 for C, which was never attached, and 1
    // for B, which was.
    EXPECT_EQ(KillUnit(c), 0);
    EXPECT_EQ(KillUnit(b), 1);
    EXPECT_EQ(unitLast, a);
    EXPECT_EQ(b->next, nullptr);
    // Attaching right after the tail was removed puts the moved tail to use. If unitLast still
    // pointed at B, C would be linked behind a unit that cannot be reached from unitList.
    AttachUnit(c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(unitLast, c);
    EXPECT_EQ(KillUnit(a), 1);
    EXPECT_EQ(unitList, c);
    EXPECT_EQ(UnitUnlink(c), 1);
    EXPECT_EQ(unitList, nullptr);
    EXPECT_EQ(unitLast, nullptr);
    EXPECT_EQ(KillUnit(c), 0);
}

// A remembered unit is handed out only while it still is a unit of this compile: one whose record
// was detached and damaged is dropped and the list searched again.
TEST_F(UnitRecordsTest, TheLookupCacheDropsADamagedUnit) {
    CacheBegin(&cache_UnitFindByAlias);
    ASSERT_TRUE(CacheActive(&cache_UnitFindByAlias));
    UnitRecord* old = MakeUnit("Cached");
    EXPECT_EQ(UnitFindByAlias("Cached"), old);
    // Takes the unit out of the list but leaves its record readable, so the next lookup can
    // succeed only through the cache.
    KillUnit(old);
    EXPECT_EQ(UnitFindByAlias("cached"), old);  // from the cache
    // Spoils the record's magic while its memory stays in place, so the remembered pointer can
    // still be examined and turned down.
    old->magic = 0;
    UnitRecord* replacement = MakeUnit("Cached");
    EXPECT_EQ(UnitFindByAlias("Cached"), replacement);
    KillUnit(replacement);
    EXPECT_EQ(UnitFindByAlias("Cached"), replacement);  // the replacement is remembered now

    // Only unit symbols of kind 10 are remembered, and no name beginning with '.'.
    UnitRecord* other = MakeUnit("Other", kSymUnit);
    UnitRecord* dotted = MakeUnit(".Dot");
    EXPECT_EQ(UnitFindByAlias("Other"), other);
    EXPECT_EQ(UnitFindByAlias(".Dot"), dotted);
    // Both were found once while listed. Had that lookup been remembered, they would still be
    // handed out after their removal, as Cached was above.
    KillUnit(other);
    KillUnit(dotted);
    EXPECT_EQ(UnitFindByAlias("Other"), nullptr);
    EXPECT_EQ(UnitFindByAlias(".Dot"), nullptr);
    CacheEnd(&cache_UnitFindByAlias);
}

TEST_F(UnitRecordsTest, NeedMarksUnlinkEveryImport) {
    UnitRecord* used = MakeUnit("Used");
    UnitRecord* user = MakeUnit("User");
    Import(user, used);
    ASSERT_NE(user->unitSyms, nullptr);
    Symbol* entry = user->unitSyms;
    ASSERT_EQ(UnitOfUnitSym(entry), used);
    // The two units lie on either side of the limit: used at 8 is lowered, user at 4 keeps its
    // state, but the import entry of user is unlinked all the same.
    used->state = 8;
    used->flags |= kUnitLoaded | kUnitAggregate;
    user->state = 4;
    user->flags |= kUnitLoaded;
    UnlinkAllUnitImports();
    EXPECT_EQ(used->state, kUnitStateNotNeeded);
    EXPECT_EQ(user->state, 4);  // only states above 5 are lowered
    EXPECT_EQ(used->flags & kUnitLoaded, 0u);
    EXPECT_EQ(entry->value, 0u);
    EXPECT_TRUE(entry->flags & kUnitImportRelink);

    // The call before cleared the link and set the relink flag, so both are put back by hand to
    // give the second function something to change.
    entry->value = reinterpret_cast<std::uintptr_t>(used);
    entry->flags = 0;
    user->flags |= kUnitLoaded;
    MarkAllUnitsNotNeeded();
    // State 4 was spared by UnlinkAllUnitImports but is not spared here.
    EXPECT_EQ(user->state, kUnitStateNotNeeded);
    EXPECT_EQ(user->flags & kUnitLoaded, 0u);
    EXPECT_EQ(entry->value, 0u);
    EXPECT_TRUE(entry->flags & kUnitImportRelink);

    // An aggregate set is marked not loaded in every unit of that name.
    UnitRecord* twin = MakeUnit("Used");
    used->flags |= kUnitLoaded | kUnitAggregate;
    twin->flags |= kUnitLoaded | kUnitAggregate;
    MarkUnitNotNeeded(used);
    EXPECT_EQ(used->flags & kUnitLoaded, 0u);
    EXPECT_EQ(twin->flags & kUnitLoaded, 0u);
    // Marking through the name reaches the twin's loaded flag but not its state, which is still
    // the 0 it was made with.
    EXPECT_EQ(twin->state, 0);
}

TEST_F(UnitRecordsTest, SpecialUnitsFollowTheSelector) {
    UnitRecord* system = MakeUnit("System");
    UnitRecord* sysInit = MakeUnit("SysInit");
    UnitRecord* variants = MakeUnit("System.Variants");
    // Begins with System but is another unit, so a comparison of beginnings would be caught.
    UnitRecord* plain = MakeUnit("Systemic");
    struct Case {
        std::uint8_t selector;
        int system, sysInit, variants;
    };
    // The selector is a set of bits: 1 picks System, 2 SysInit and 4 System.Variants, so 7 picks
    // all three and 0 none.
    for (Case c : {Case{0, 0, 0, 0}, Case{1, 1, 0, 0}, Case{2, 0, 1, 0}, Case{4, 0, 0, 1}, Case{7, 1, 1, 1}}) {
        specialUnits = c.selector;
        EXPECT_EQ(IsSpecialUnit(system), c.system) << int(c.selector);
        EXPECT_EQ(IsSpecialUnit(sysInit), c.sysInit) << int(c.selector);
        EXPECT_EQ(IsSpecialUnit(variants), c.variants) << int(c.selector);
        EXPECT_EQ(IsSpecialUnit(plain), 0);
    }
    specialUnits = 0;
    // With the selector at 0 IsSpecialUnit accepts none of the units, yet this test still says
    // yes: it goes by the name of the symbol.
    EXPECT_EQ(IsSpecialUnitNameSym(variants->unitSym), 1);
    EXPECT_EQ(IsSpecialUnitNameSym(plain->unitSym), 0);
}

TEST_F(UnitRecordsTest, DirectoriesAndPackagesAreInterned) {
    UnitRecord* a = MakeUnit("A");
    UnitRecord* b = MakeUnit("B");
    SetUnitDir(a, "C:\\lib\\A.xqu");
    SetUnitDir(b, "C:\\lib\\B.xqu");
    EXPECT_STREQ(a->unitDirectory, "C:\\lib\\");
    // Compares the pointers, not the texts: both units must share one stored string.
    EXPECT_EQ(a->unitDirectory, b->unitDirectory);
    // Only the directory part counts and case is ignored, so another file name in the same
    // directory agrees.
    EXPECT_EQ(CheckUnitDir(a, "c:\\LIB\\other.pas"), 1);
    EXPECT_EQ(CheckUnitDir(a, "C:\\src\\A.pas"), 0);
    SetUnitPackageName(a, "C:\\bpl\\rtl.xqg");
    SetUnitPackageName(b, "C:\\bpl\\rtl.xqg");
    EXPECT_EQ(a->packageName, b->packageName);
}

// ---- files a unit depends on ---------------------------------------------------------------

class DependencyFilesTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        // Each kind of dependency has its own search list. The names attached below carry no
        // directory, so defs.inc is found through list 2, U.pas through list 3 and code.obj
        // through list 5.
        NewDir(2, "C:\\inc\\");
        NewDir(3, "C:\\src\\");
        NewDir(5, "C:\\obj\\");
        host.Add("C:\\src\\U.pas", "unit U;", kStamp);
        host.Add("C:\\inc\\defs.inc", "", kStamp - 100);
        host.Add("C:\\obj\\code.obj", "", kStamp - 200);
        unit = MakeUnit("U");
        // No unit is passed: the node goes to the current unit, which is the one MakeUnit has just
        // made. The result is the node's index, counted from 0, and the stamps equal those given
        // to the host so that the unit starts out up to date.
        EXPECT_EQ(AttachDepFile(kDepSource, kStamp, "U.pas"), 0);
        EXPECT_EQ(AttachDepFile(kDepInclude, kStamp - 100, "defs.inc"), 1);
        EXPECT_EQ(AttachDepFile2(kDepObject, kStamp - 200, "code.obj"), 2);
        EXPECT_EQ(AttachDepFile(kDepResource, 1, "gone.res"), 3);  // kept, never checked
    }
    static constexpr std::uint32_t kStamp = 0x585D6DBD;
    UnitRecord* unit = nullptr;
};

TEST_F(DependencyFilesTest, NodesAreNumberedInOrderAndSourcesAttachedOnce) {
    // Gives back the existing node 0: neither the case of the name nor the other source kind makes
    // it a new file.
    EXPECT_EQ(EnsureAttachSourceFile(kDepSourceOnDemand, 0, "u.PAS"), 0);
    EXPECT_EQ(EnsureAttachSourceFile(kDepSourceOnDemand, 0, "Other.pas"), 4);
    EXPECT_EQ(EnsureAttachSourceFile(kDepSource, 0, "other.pas"), 4);
    EXPECT_EQ(EnsureAttachSourceFile(kDepSource, 0, "defs.inc"), 5);  // an include is no source
    EXPECT_STREQ(FileNameOfIndex(unit, 1), "defs.inc");
    EXPECT_STREQ(FullNameOfIndex(unit, 4), "Other.pas");
    // Nodes 0 to 5 exist by now, so 6 is the first index out of range.
    EXPECT_EQ(Protected([this] { FileNameOfIndex(unit, 6); }), 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: U101");
}

// The source is outdated when it is not older than the unit; a unit stamped all ones never is.
TEST_F(DependencyFilesTest, SourceOutdatedComparesWithoutSign) {
    struct Case {
        std::uint32_t unitStamp;
        std::uint32_t expected;
    };
    // The result is the source's stamp when the unit is outdated and 0 otherwise. Read as a signed
    // number, 0xFFFFFFFF would be -1 and lie below kStamp, making such a unit outdated; without
    // sign it is the greatest stamp there is.
    for (Case c :
         {Case{kStamp, kStamp}, Case{kStamp - 1, kStamp}, Case{kStamp + 1, 0}, Case{0xFFFFFFFFu, 0}, Case{0, kStamp}}) {
        unit->timeStamp = c.unitStamp;
        char found[kFnMax] = "";
        EXPECT_EQ(SourceOutdated(unit, found), c.expected) << std::hex << c.unitStamp;
        EXPECT_STREQ(found, c.expected ? "C:\\src\\U.pas" : "");
    }
    host.files.erase("C:\\src\\U.pas");  // a missing source counts as up to date
    // With the source present, stamp 0 gave an outdated unit in the last row, so the 0 expected
    // now can come only from the missing file.
    unit->timeStamp = 0;
    char found[kFnMax] = "";
    EXPECT_EQ(SourceOutdated(unit, found), 0u);
}

TEST_F(DependencyFilesTest, DependenciesAreUpToDateOnlyWithTheirRecordedStamps) {
    EXPECT_EQ(DepsUpToDate(unit), 1);
    struct Case {
        const char* file;
        std::uint32_t stamp;
    };
    // The include was recorded with kStamp - 100 and fails both one step older, at kStamp - 101,
    // and newer, at kStamp: a dependency is not accepted merely for being older than the unit.
    for (Case c : {Case{"C:\\inc\\defs.inc", kStamp - 101}, Case{"C:\\inc\\defs.inc", kStamp},
                   Case{"C:\\src\\U.pas", kStamp + 2}, Case{"C:\\obj\\code.obj", kStamp}}) {
        std::uint32_t kept = host.stamps[c.file];
        host.stamps[c.file] = c.stamp;
        EXPECT_EQ(DepsUpToDate(unit), 0) << c.file << " " << std::hex << c.stamp;
        // Put back after each row, so that just one file differs at a time.
        host.stamps[c.file] = kept;
    }
    // A missing include makes the unit out of date, whereas the missing gone.res has been let pass
    // in every check so far.
    host.files.erase("C:\\inc\\defs.inc");
    EXPECT_EQ(DepsUpToDate(unit), 0);
}

TEST_F(DependencyFilesTest, TheUnitsOwnDirectoryIsLookedAtFirst) {
    host.Add("C:\\mine\\defs.inc", "", kStamp - 100);
    host.stamps["C:\\inc\\defs.inc"] = 1;  // the search path's copy differs
    EXPECT_EQ(DepsUpToDate(unit), 0);
    unit->unitDirectory = "C:\\mine\\";
    EXPECT_EQ(DepsUpToDate(unit), 1);
}

}  // namespace
