// The package file of a package unit: what the tests' Python reader and the package loader read
// back, the header's flags and counts, which members are written, and the failures of a write.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dir_search.h"
#include "header_symbols.h"
#include "name_hash.h"
#include "options.h"
#include "package_file.h"
#include "package_fixture.h"
#include "package_loading.h"
#include "package_records.h"
#include "package_writing.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

// The output directory set in SetUp has no trailing backslash, so this path also expects the
// separator to be supplied when directory and package name are joined.
constexpr char kPkPath[] = "C:\\pkg\\Pk.xqg";

// Builds a package unit with its members, writes it to the host's in-memory files and hands the
// resulting bytes to the tests. The options and services it touches are globals, so SetUp gives
// them known values before each test.
class PackageWritingTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        // The members here are the tests' own images: no stubs or marks are made for them.
        packageWriteServices = {};
        NewDir(5, "C:\\pkg\\");
        std::strcpy(compOptions.packageOutputDir, "C:\\pkg");
        compOptions.packageFlags = 0;
        compOptions.imageBase = 0x500000;
    }
    void TearDown() override {
        packageWriteServices = {};
        PackageTest::TearDown();
    }
    // The package unit "Pk" requiring the names, in order, and its package record.
    UnitRecord* PackageUnit(std::vector<const char*> required) {
        // Makes both halves that a write needs: the unit with its chain of required names, and the
        // package record that FindPackage("Pk") returns later.
        UnitRecord* unit = MakeUnit("Pk", kSymUnit);
        unit->flags |= kUnitPackage | kUnitMain;
        // Points at the link to fill next, so names are appended in the order given and an empty
        // list simply ends as a null head.
        Symbol** tail = &unit->packages;
        for (const char* name : required) {
            *tail = NewSymbol(kSymUnit, nullptr, name);
            tail = &(*tail)->next;
        }
        *tail = nullptr;
        EnterPackage("Pk");
        return unit;
    }
    // With flags 0 the unit has an image like the others but does not belong to the package, which
    // is how the tests make outsiders.
    UnitRecord* Member(const char* name, std::uint32_t flags = kUnitPackageMember) {
        UnitRecord* unit = MakeImageUnit(name);
        AddImportedTypeVar(unit, "V", 0x40);
        unit->flags |= flags;
        return unit;
    }
    // Messages are cleared first, so a test sees those of the latest write alone. A result of 0
    // means that the write ran to its end, not that it was silent: E2223 and E2466 are both
    // reported by writes that return 0.
    int Write(UnitRecord* packageUnit) {
        host.messages.clear();
        trapResult = Protected([&] { WritePackage(packageUnit); });
        return trapResult;
    }
    std::vector<std::uint8_t> FileBytes(const char* path) {
        // Indexing creates an empty entry for an unknown path, so a test for a file's absence has
        // to use count() and not this helper.
        const std::string& s = host.files[path];
        return std::vector<std::uint8_t>(s.begin(), s.end());
    }
};

TEST_F(PackageWritingTest, AWrittenPackageIsReadBackByTheReaderAndTheLoader) {
    AddPackageFile("C:\\pkg\\Base.xqg", Contents("Base.vkp", {"BaseU"}));
    EnterPackage("Base");
    UnitRecord* pk = PackageUnit({"Base"});
    // Outside is made between the members but left out of this list. The unit count expected below
    // is therefore 11: A, Lib.B and nine long names.
    std::vector<UnitRecord*> members{Member("A")};
    Member("Outside", 0);
    members.push_back(Member("Lib.B"));
    // Enough entries for a directory of several growth steps.
    for (int i = 0; i < 9; ++i)
        members.push_back(Member(("Lib.A_unit_with_a_rather_long_name_number_" + std::to_string(i)).c_str()));
    // Section address 3 should come back as linkAddresses[3] of the directory node.
    members[0]->sectionInfo[3].address = 0x1234;
    members[0]->flags |= kUnitAggregate | 0x800 | 0x40000;  // only the bits 0x2b87 are kept

    ASSERT_EQ(Write(pk), 0) << LastText();
    EXPECT_TRUE(host.messages.empty()) << LastText();
    EXPECT_EQ(host.openHandles, 0);
    std::vector<std::uint8_t> bytes = FileBytes(kPkPath);
    // Makes the written bytes available to the loader, which reads them further down.
    AddRawFile(kPkPath, bytes);
    EXPECT_EQ(PackageWord(bytes, 4), 1u) << "required count";
    EXPECT_EQ(PackageWord(bytes, 8), 11u) << "unit count";
    EXPECT_GT(PackageWord(bytes, 12), 1024u) << "directory size";
    // The header takes 32 bytes, followed by the names with their terminating zeros: 7 for
    // "Pk.vkp" and 5 for "Base", so the directory starts at 44.
    EXPECT_EQ(PackageWord(bytes, 16), 32u + 7 + 5) << "directory offset after \"Pk.vkp\" and \"Base\"";
    EXPECT_EQ(PackageWord(bytes, 20), 0x500000u);
    EXPECT_EQ(PackageWord(bytes, 24), 0u);
    for (UnitRecord* unit : members) {
        SCOPED_TRACE(unit->name);
        // Writing exchanges the member bit for the in-package bit, so a unit that is to be written
        // again needs its member bit set anew.
        EXPECT_EQ(unit->flags & (kUnitPackageMember | kUnitInPackage), kUnitInPackage);
        EXPECT_STREQ(unit->packageName, kPkPath);
    }

    PackageRecord* record = FindPackage("Pk");
    ASSERT_EQ(Load(record, 0), 1) << LastText();
    Loaded(kPkPath, record);
    PackageDirNode* a = FindContents(record, members[0]->symHash, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->linkAddresses[3], 0x1234u);
    // 0x40000 lies outside the kept bits and is gone, while 0x800 lies inside them and survives.
    EXPECT_EQ(a->unitFlags, kUnitAggregate | 0x800u);
    EXPECT_EQ(a->timeStamp, 0x5A5A1234u);
    EXPECT_EQ(a->optionsFingerprint, 0xC0FFEE01u);
    EXPECT_EQ(FindContents(record, HashName("Outside"), "Outside"), nullptr);

    // The image read back from the file is the unit's own.
    UnitUnlink(members[1]);
    UnitRecord* b = LoadUnitFromPackage(record, "Lib.B");
    ASSERT_NE(b, nullptr) << LastText();
    // The dotted name is split on loading: "Lib" is the namespace part of "Lib.B".
    EXPECT_STREQ(b->nsName, "Lib");
    EXPECT_EQ(b->ownerPackage, record);
}

// In these rows never-build contributes 9 to the header flags and an explicit file 0x40, so both
// together give 0x49. The E2466 error appears when a never-build package requires one that is
// neither never-build nor an explicit file, and the file is written all the same.
TEST_F(PackageWritingTest, TheHeaderFlagsFollowTheNeverBuildOptionAndAnExplicitFile) {
    struct Case {
        bool neverBuild;
        bool explicitFile;
        std::uint32_t baseFlags;  // of the required package
        std::uint32_t headerFlags;
        bool alwaysBuildRequired;  // E2466
    } cases[] = {
        {false, false, 0, 0, false},
        {false, true, 0, 0x40, false},
        {true, false, kPkgNeverBuild, 9, false},
        {true, true, kPkgExplicitFile, 0x49, false},
        {true, false, 0, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.neverBuild << c.explicitFile << c.baseFlags);
        // Drops the records of the previous row, whose flags and path would otherwise carry over
        // into this one.
        DropPackageList();
        EnterPackage("Base")->flags = c.baseFlags;
        UnitRecord* pk = PackageUnit({"Base"});
        UnitRecord* a = Member("A");
        // Must follow PackageUnit, which enters the record that is flagged here.
        if (c.explicitFile) FindPackage("Pk")->flags |= kPkgExplicitFile;
        compOptions.packageFlags = c.neverBuild ? 1 : 0;
        ASSERT_EQ(Write(pk), 0) << LastText();
        std::vector<std::uint8_t> bytes = FileBytes(kPkPath);
        EXPECT_EQ(PackageWord(bytes, 24), c.headerFlags);
        // The record receives the path of the written file when the explicit flag is set, and
        // otherwise stays without one.
        EXPECT_EQ(c.explicitFile ? std::string(kPkPath) : "", FindPackage("Pk")->path);
        // A never-build write replaces the unit's own time stamp with all ones.
        EXPECT_EQ(a->timeStamp, c.neverBuild ? 0xFFFFFFFFu : 0x5A5A1234u);
        std::vector<std::string> expected;
        if (c.alwaysBuildRequired)
            expected.push_back("E2466 Never-build package 'Pk' requires always-build package 'Base'");
        EXPECT_EQ(MessageTexts(), expected);
        // The next row makes units of the same names, so these two leave the list first.
        UnitUnlink(a);
        UnitUnlink(pk);
    }
}

// Being listed and being written are separate outcomes. Denied gets a directory entry with image
// offset 0 and keeps its member bit, while WeakOld gets no entry at all. WeakNew is written but
// ends with the weak flag alone, without the in-package bit or a package name.
TEST_F(PackageWritingTest, DeniedAndWeakMembersAreWrittenOrSkippedByTheirFlags) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool inDirectory;
        bool written;
        std::uint32_t flagsAfter;
    } cases[] = {
        {"Plain", kUnitPackageMember, true, true, kUnitInPackage},
        {"WeakNew", kUnitPackageMember | kUnitWeakPackage | kUnitWeakUnpackaged, true, true, kUnitWeakPackage},
        {"WeakOld", kUnitPackageMember | kUnitWeakPackage, false, false, kUnitPackageMember | kUnitWeakPackage},
        {"Denied", kUnitPackageMember | kUnitDenyPackage, true, false, kUnitPackageMember | kUnitDenyPackage},
        {"NoMember", 0, false, false, 0},
    };
    UnitRecord* pk = PackageUnit({});
    std::vector<UnitRecord*> units;
    for (const Case& c : cases) units.push_back(Member(c.name, c.flags));
    // The denied unit is reported without stopping the write, so the remaining members can still
    // be checked in the file.
    ASSERT_EQ(Write(pk), 0) << LastText();
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"E2223 $DENYPACKAGEUNIT 'Denied' cannot be put into a package"});
    std::vector<std::uint8_t> bytes = FileBytes(kPkPath);
    std::uint32_t dirOffset = PackageWord(bytes, 16);
    std::uint32_t dirSize = PackageWord(bytes, 12);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::uint8_t* entry = GetDirEntry(c.name, bytes.data() + dirOffset, dirSize);
        EXPECT_EQ(entry != nullptr, c.inDirectory);
        if (entry) {
            // The entry points into the byte buffer, and its distance from the start is its file
            // position. The first word there is the offset of the unit's image.
            std::uint32_t offset = PackageWord(bytes, static_cast<std::size_t>(entry - bytes.data()));
            EXPECT_EQ(offset != 0, c.written);
            // Offset 0 would lead to the file header instead of an image, so the magic is compared
            // just for written units.
            if (offset) {
                EXPECT_EQ(PackageWord(bytes, offset), CurrentUnitMagic());
            }
        }
        EXPECT_EQ(units[i]->flags, c.flagsAfter);
        EXPECT_EQ(units[i]->packageName != nullptr, c.flagsAfter == kUnitInPackage);
    }
}

TEST_F(PackageWritingTest, AShortWriteAnywhereInTheFileIsAWriteError) {
    UnitRecord* pk = PackageUnit({});
    Member("A");
    // A complete write comes first to learn the file size, from which the later budgets are
    // derived.
    ASSERT_EQ(Write(pk), 0) << LastText();
    std::size_t size = FileBytes(kPkPath).size();
    // In the header, the directory, the image and the rewritten header.
    for (std::int64_t budget : {std::int64_t{10}, std::int64_t{60}, std::int64_t(size) - 10, std::int64_t(size) + 20}) {
        SCOPED_TRACE(budget);
        // The successful write above took the member bit away; without it A would not be written
        // and the image would be missing from the file.
        UnitFind("A")->flags |= kUnitPackageMember;
        host.writeBudget = budget;
        EXPECT_NE(Write(pk), 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"F2042 Write error on 'C:\\pkg\\Pk.xqg'"});
        // The file has to be closed on the failure path too.
        EXPECT_EQ(host.openHandles, 0);
    }
}

// The cycle is indirect: Pk requires Base, Base requires Mid and Mid requires Pk. Other stands
// first in the list and has no requirements set up here, so the search must go on to the second
// name and then follow two levels.
TEST_F(PackageWritingTest, APackageThatARequiredPackageRequiresIsNotWritten) {
    PackageRecord* base = EnterPackage("Base");
    AddRequires(EnterPackage("Mid"), "Pk");
    AddRequires(base, "Mid");
    UnitRecord* pk = PackageUnit({"Other", "Base"});
    Member("A");
    EXPECT_NE(Write(pk), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"E2214 Package 'Pk' is recursively required"});
    // The cycle is found before the file is created, so a refused package leaves nothing behind.
    EXPECT_EQ(host.files.count(kPkPath), 0u);
    // An explicit file is not searched for cycles.
    FindPackage("Pk")->flags |= kPkgExplicitFile;
    // The same cycle is still in place; the explicit flag alone makes the difference.
    EXPECT_EQ(Write(pk), 0) << LastText();
}

// Bit 1 is cleared in each record, and a record left with nothing is unlinked. The kinds 1, 3, 1,
// 4 become 0, 2, 0, 4, which leaves 2 and 4. Since the first record goes, the head pointer in the
// unit has to move as well.
TEST(PackageSpecialSyms, OnlyTheNoAlignmentBitIsDropped) {
    SpecialSymInfo records[4] = {
        {nullptr, 1, nullptr, 0}, {nullptr, 3, nullptr, 0}, {nullptr, 1, nullptr, 0}, {nullptr, 4, nullptr, 0}};
    // Links the array in order; the last record keeps the null link from its initializer and ends
    // the list.
    for (int i = 0; i < 3; ++i) records[i].next = &records[i + 1];
    UnitRecord unit{};
    unit.specialSyms = &records[0];
    RemoveNoAlignSpecialSymInfo(&unit);
    std::vector<int> kinds;
    for (SpecialSymInfo* s = unit.specialSyms; s; s = s->next) kinds.push_back(s->kind);
    EXPECT_EQ(kinds, (std::vector<int>{2, 4}));
}

}  // namespace
