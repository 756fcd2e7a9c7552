// Packages: package files read back (checked by the independent reader), the search for a
// package's file and the build of a missing one, the failures of a load, units taken from a
// package, the checks across packages, and the package list kept in a compile state.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler_files.h"
#include "dir_search.h"
#include "file_names.h"
#include "name_hash.h"
#include "options.h"
#include "package_file.h"
#include "package_fixture.h"
#include "package_loading.h"
#include "package_records.h"
#include "retired_units.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

// Lays out the search directories the tests rely on: lists 5 and 6 for package files and list 3
// for package sources. Tests write files into them through the in-memory host, load them and
// record the outcome with Loaded for the comparison at teardown.
class PackagesTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        NewDir(5, "C:\\pkg\\");
        NewDir(6, "C:\\dbg\\");
        NewDir(3, "C:\\src\\");
    }
    void TearDown() override {
        // Cleared so that a build hook set by one test, which calls into that test's fixture
        // through a static pointer, cannot run in the next.
        packageBuildServices = {};
        PackageTest::TearDown();
    }
    // A package file in list 5's directory, loaded with the mode; the record.
    PackageRecord* LoadFromList5(const char* name, const PackageFileContents& contents, int mode = 0) {
        std::string path = std::string("C:\\pkg\\") + name + ".xqg";
        AddPackageFile(path, contents);
        PackageRecord* package = EnterPackage(name);
        // Expects a full success, so whatever the contents require has to be loadable or loaded
        // already.
        EXPECT_EQ(Load(package, mode), 1) << LastText();
        Loaded(path, package);
        return package;
    }
    static std::vector<std::string> Names(const PackageRequire* r) {
        std::vector<std::string> out;
        for (; r; r = r->next) out.push_back(r->name);
        return out;
    }
    static std::vector<std::string> Names(const PackageDirNode* n) {
        std::vector<std::string> out;
        for (; n; n = n->next) out.push_back(n->name);
        return out;
    }
    static std::vector<std::string> PackageNames() {
        std::vector<std::string> out;
        for (PackageRecord* p = packageList; p; p = p->next) out.push_back(p->name);
        return out;
    }
};

TEST_F(PackagesTest, AFileReadBackGivesRequiresAndDirectoryInReverseOrder) {
    PackageFileContents c = Contents("Pk.vkp", {"A", "Lib.B"}, {"Base", "Extra"});
    c.units[0].ns = "";
    c.units[1].unitFlags = kUnitAggregate | kUnitWeakPackage | 0x10;  // 0x10 is not kept in a file
    c.units[1].linkBase = 0x1000;
    // The value 9 in the file's header shows up in the record as kPkgNeverBuild, checked below.
    c.flags = 9;
    c.imageBase = 0x500000;
    std::vector<std::uint8_t> bytes = AddPackageFile("C:\\pkg\\Pk.xqg", c);
    PackageRecord* pk = EnterPackage("Pk");
    // Its required packages are missing: the load fails, but mode 4 keeps what was read.
    ASSERT_EQ(Load(pk, kPkgLoadKeepDirectory), 0) << LastText();
    Loaded("C:\\pkg\\Pk.xqg", pk);

    EXPECT_EQ(Names(pk->required), (std::vector<std::string>{"Extra", "Base"}));
    EXPECT_EQ(Names(pk->contains), (std::vector<std::string>{"Lib.B", "A"}));
    EXPECT_STREQ(pk->libraryName, "Pk.vkp");
    EXPECT_EQ(pk->imageBase, 0x500000u);
    EXPECT_STREQ(pk->path, "C:\\pkg\\Pk.xqg");
    // The debugger flag is masked out, so the comparison does not depend on it; the other flags
    // have to match exactly.
    EXPECT_EQ(pk->flags & ~kPkgForDebugger, kPkgNeverBuild | kPkgBuiltOrChecked | kPkgLoaded);
    // The directory list is reversed, so its head is Lib.B, the file's last unit.
    PackageDirNode* b = pk->contains;
    PackageDirNode* a = b->next;
    EXPECT_EQ(a->namespaceName, a->name) << "an empty namespace is the unit's own name";
    EXPECT_STREQ(b->namespaceName, "Lib");
    EXPECT_EQ(b->unitFlags, kUnitAggregate | kUnitWeakPackage);
    // The writer's link base is counted up by section, so section 10 with base 0x1000 has 0x1000 +
    // 10 = 0x100A.
    EXPECT_EQ(b->linkAddresses[10], 0x100Au);
    for (PackageDirNode* n : {a, b}) {
        SCOPED_TRACE(n->name);
        // The record's offset counts from the start of the file, so it can index the written bytes
        // directly.
        EXPECT_EQ(PackageWord(bytes, n->imageOffset), CurrentUnitMagic()) << "the offset lands on a unit header";
    }
    // The required packages were entered in the requires list's order.
    EXPECT_EQ(PackageNames(), (std::vector<std::string>{"Pk", "Extra", "Base"}));
}

// The header's required count need not cover every name before the directory.
TEST_F(PackagesTest, EveryRequiredNameBeforeTheDirectoryIsReadWhateverTheHeaderCounts) {
    // The file holds two names. The counts 0 and 1 are too low and 7 is too high, yet the result
    // is the same, since the names are read up to the directory.
    for (std::int64_t counted : {0, 1, 7}) {
        SCOPED_TRACE(counted);
        // Without this, EnterPackage would return the record that the previous turn filled.
        DropPackageList();
        PackageFileContents c = Contents("Pk.vkp", {"A"}, {"Base", "Extra"});
        c.requiredCount = counted;
        AddPackageFile("C:\\pkg\\Pk.xqg", c);
        PackageRecord* pk = EnterPackage("Pk");
        ASSERT_EQ(Load(pk, kPkgLoadKeepDirectory), 0) << LastText();
        Loaded("C:\\pkg\\Pk.xqg", pk);
        EXPECT_EQ(Names(pk->required), (std::vector<std::string>{"Extra", "Base"}));
    }
}

TEST_F(PackagesTest, ThePackageFileIsFoundByPathThenListsFiveAndSixThenBesideItsRunTimeLibrary) {
    // The run-time library is looked up on the system's search path, which is the real one.
    // Named by the process: the x64 and x86 test programs run this at the same time in one prefix.
    std::string libDir = ::testing::TempDir() + "pkpath" + std::to_string(getpid());
    // A real directory on disk, because the library search uses the process's PATH, while the
    // package files themselves exist only in the in-memory host.
    std::filesystem::create_directories(libDir);
    std::ofstream(libDir + "/Vk.vkp") << "library";
    const char* oldPath = std::getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
#ifdef _WIN32
    SetEnv("PATH", (libDir + ";" + savedPath).c_str());
#else
    SetEnv("PATH", (libDir + ":" + savedPath).c_str());
#endif
    char found[kFnMax] = "";
    ASSERT_GT(FnSearchPath(nullptr, "Vk", ".vkp", kFnMax, found, nullptr), 0);
    char besideLibrary[kFnMax];
    // The directory is taken from the search's own answer, not from libDir, so that the package
    // file's path is spelt the way the search spells it.
    FnSepDir(found, besideLibrary);

    struct Case {
        const char* entry;  // as -LU names it
        const char* file;   // where its package file is
    } cases[] = {
        {"C:\\own\\Ex.xqg", "C:\\own\\Ex.xqg"},
        {"L5", "C:\\pkg\\L5.xqg"},
        {"L6", "C:\\dbg\\L6.xqg"},
        {"Vk", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The place beside the library is known only at run time, so the table leaves it null.
        std::string file = c.file ? c.file : std::string(besideLibrary) + "Vk.xqg";
        SCOPED_TRACE(file);
        // The units are U0 to U3: different names, so that the packages do not clash over a unit,
        // and all starting with U, which sets them apart from the decoy's unit Other.
        AddPackageFile(file, Contents("X.vkp", {"U" + std::to_string(n++)}));
        ASSERT_EQ(EnterPackageListEx(c.entry, 1), 1);
    }
    // A file in list 5 comes before one of the same name in list 6.
    AddPackageFile("C:\\dbg\\L5.xqg", Contents("X.vkp", {"Other"}));
    std::vector<std::string> expected = {"Ex", "L5", "L6", "Vk"};
    EXPECT_EQ(PackageNames(), expected);
    for (PackageRecord* p = packageList; p; p = p->next) {
        SCOPED_TRACE(p->name);
        // In this mode a file that is not found stops the load, which gives -1 here instead of 1.
        EXPECT_EQ(Load(p, kPkgLoadMissingFatal), 1) << LastText();
        Loaded(p->path, p);
        ASSERT_NE(p->contains, nullptr);
        EXPECT_EQ(p->contains->name[0], 'U') << p->contains->name;
    }
    EXPECT_TRUE(FindPackage("Ex")->flags & kPkgExplicitFile);
    EXPECT_EQ(host.openHandles, 0);
    SetEnv("PATH", savedPath.c_str());
    std::filesystem::remove_all(libDir);
}

TEST_F(PackagesTest, AMissingOrForeignFileAndANeverBuildPackageRequiringAnAlwaysBuildOneAreReported) {
    // Thirty-two bytes, as long as the fixed header before the library name, so it is the content
    // and not a short header that makes the file a bad one.
    AddRawFile("C:\\pkg\\Bad.xqg",
               std::vector<std::uint8_t>{'M', 'Z', 0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13,  14,  15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
    PackageFileContents never = Contents("Nb.vkp", {"A"}, {"Base"});
    // Makes Nb a never-build package, while Base keeps the writer's default flags and counts as
    // always-build.
    never.flags = 9;
    AddPackageFile("C:\\pkg\\Nb.xqg", never);
    AddPackageFile("C:\\pkg\\Base.xqg", Contents("Base.vkp", {"B"}));
    // The same package gives different outcomes by mode. Bad stops a plain load but returns 0
    // silently in the quiet mode; Nb's clash with Base is an error message in mode 0, yet the load
    // still returns 1, while the quiet mode returns 0 without a message.
    struct Case {
        const char* name;
        int mode;
        int result;  // -1: stopped
        std::vector<std::string> messages;
    } cases[] = {
        {"Pk", kPkgLoadMissingFatal, -1, {"E2202 Required package 'Pk' not found"}},
        {"Pk", 0, 0, {}},
        {"Bad", 0, -1, {"F2141 Bad file format: 'C:\\pkg\\Bad.xqg'"}},
        {"Bad", kPkgLoadQuiet, 0, {}},
        {"Nb", kPkgLoadQuiet, 0, {}},
        {"Nb", 0, 1, {"E2466 Never-build package 'Nb' requires always-build package 'Base'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        DropPackageList();
        PackageRecord* p = EnterPackage(c.name);
        EXPECT_EQ(Load(p, c.mode), c.result) << LastText();
        EXPECT_EQ(MessageTexts(), c.messages);
        // No outcome, a stop included, may leave the package file open.
        EXPECT_EQ(host.openHandles, 0);
    }
    Loaded("C:\\pkg\\Bad.xqg", nullptr);
}

// Lying counts, offsets and names are refused before anything is read past the file's end.
TEST_F(PackagesTest, AFileWhoseCountsOffsetsOrNamesLieIsABadFile) {
    std::vector<std::uint8_t> good = WritePackageFile(Contents("Pk.vkp", {"A", "B"}, {"Base"}));
    std::size_t dirOffset = PackageWord(good, kPkgHdrDirOffset);
    // Each case sets one header or directory word. The name "Pk.vkp" starts at 32 and its NUL is
    // at 38, so a directory offset of 34 falls inside it; a length of 3 puts the expected NUL at
    // 35, where there is a 'v'. The last two cases use dirOffset as the position because an entry
    // begins with its image offset.
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"unit count", kPkgHdrUnitCount, 3},
        {"huge unit count", kPkgHdrUnitCount, 0x40000000},
        {"directory size", kPkgHdrDirSize, 0x7FFFFFF0},
        {"directory offset past the end", kPkgHdrDirOffset, static_cast<std::uint32_t>(good.size())},
        {"directory offset inside the library name", kPkgHdrDirOffset, 34},
        {"library name over 259 bytes", kPkgHdrLibNameLength, 300},
        {"library name without its NUL", kPkgHdrLibNameLength, 3},
        {"image offset past the end", dirOffset, static_cast<std::uint32_t>(good.size())},
        {"image offset inside the directory", dirOffset, static_cast<std::uint32_t>(dirOffset)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the good bytes, so the one changed word is the reason for
        // the refusal.
        std::vector<std::uint8_t> bad = good;
        SetPackageWord(&bad, c.offset, c.value);
        // A name of its own for each case keeps every bad file for the reader; with a shared path
        // only the last one would be compared.
        std::string name = "Lie" + std::to_string(n++);
        std::string path = "C:\\pkg\\" + name + ".xqg";
        AddRawFile(path, bad);
        DropPackageList();
        PackageRecord* p = EnterPackage(name.c_str());
        EXPECT_EQ(Load(p, 0), -1);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"F2141 Bad file format: '" + path + "'"});
        // A refused file leaves nothing half-read in the record.
        EXPECT_EQ(p->contains, nullptr);
        EXPECT_EQ(p->required, nullptr);
        Loaded(path, nullptr);
    }
    // Truncated anywhere: refused, never read past the end.
    for (std::size_t size = 0; size < good.size(); size += 7) {
        std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        AddRawFile("C:\\pkg\\Cut.xqg", part);
        DropPackageList();
        // The quiet mode answers a refusal with 0 instead of stopping. Loaded is not called for
        // these cuts, so they are not passed to the Python reader.
        EXPECT_EQ(Load(EnterPackage("Cut"), kPkgLoadQuiet), 0) << size;
    }
}

TEST_F(PackagesTest, AMissingPackageWithASourceIsBuiltThroughTheHookExceptInTheQuietModes) {
    // Static because the hook's lambda captures nothing; all three are set again below before the
    // hook can run.
    static PackagesTest* self;
    static std::vector<std::string> builds;
    static int answer;
    self = this;
    builds.clear();
    host.Add("C:\\src\\Pk.xmk", "package Pk; end.");
    // Values that are easy to recognise: the hook should see them cleared during the build, and
    // they should be back afterwards.
    std::strcpy(compOptions.outputExtension, ".bpx");
    compOptions.extensionFlags = 1;
    packageBuildServices.compilePackage = [](PackageRecord* package) {
        // At this point the package's path is that of the source; after a successful load it is
        // that of the package file.
        builds.push_back(std::string(package->path) + " ext=" + compOptions.outputExtension +
                         " flags=" + std::to_string(compOptions.extensionFlags) +
                         " implicit=" + std::to_string(compOptions.packageFlags & 0x10));
        // Stands in for a compile by writing the package file that the loader then reads. With an
        // answer of 0 nothing is written and the load returns 0.
        if (answer) self->AddPackageFile("C:\\pkg\\Pk.xqg", self->Contents("Pk.vkp", {"A"}));
        return answer;
    };
    for (int mode : {kPkgLoadQuiet, kPkgLoadKeepDirectory}) {
        // The hook would succeed if it were called, so the result 0 comes from the mode alone.
        answer = 1;
        EXPECT_EQ(Load(EnterPackage("Pk"), mode), 0);
    }
    EXPECT_TRUE(builds.empty()) << "no build in the quiet modes";

    answer = 0;
    EXPECT_EQ(Load(EnterPackage("Pk"), 0), 0);
    answer = 1;
    PackageRecord* pk = EnterPackage("Pk");
    EXPECT_EQ(Load(pk, 0), 1) << LastText();
    Loaded("C:\\pkg\\Pk.xqg", pk);
    // Two builds, the failed one and the good one. Bit 0x10 of the package flags is set while the
    // hook runs, hence the 16.
    std::vector<std::string> expected(2, "C:\\src\\Pk.xmk ext= flags=0 implicit=16");
    EXPECT_EQ(builds, expected);
    EXPECT_EQ(pk->flags & (kPkgLoaded | kPkgBuiltOrChecked), kPkgLoaded | kPkgBuiltOrChecked);
    EXPECT_STREQ(pk->path, "C:\\pkg\\Pk.xqg");
    EXPECT_STREQ(compOptions.outputExtension, ".bpx") << "the options are put back";
    EXPECT_EQ(compOptions.extensionFlags, 1);
    EXPECT_EQ(compOptions.packageFlags & 0x10, 0);
}

TEST_F(PackagesTest, AUnitInTwoPackagesIsReportedOncePerPairUnlessBothAreAggregates) {
    // The two packages list the shared units in different orders. P's directory is walked
    // reversed, as Own, U, Agg, W, so U is reported before W; Agg is an aggregate in both and
    // stays silent.
    PackageFileContents q = Contents("Q.vkp", {"U", "W", "Agg"});
    PackageFileContents p = Contents("P.vkp", {"W", "Agg", "U", "Own"});
    for (PackageFileContents* c : {&q, &p})
        for (PackageFileUnit& u : c->units)
            if (u.name == "Agg") u.unitFlags = kUnitAggregate;
    LoadFromList5("Q", q);
    AddPackageFile("C:\\pkg\\P.xqg", p);
    PackageRecord* pp = EnterPackage("P");
    // In this mode the clashes are reported but do not stop the compile, and the record keeps its
    // directory for the comparison.
    EXPECT_EQ(Load(pp, kPkgLoadKeepDirectory), 0);
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"E2199 Packages 'P' and 'Q' both contain unit 'U'",
                                                        "E2199 Packages 'P' and 'Q' both contain unit 'W'"}));
    Loaded("C:\\pkg\\P.xqg", pp);
    // Dropped so that the next load reads the file afresh; in mode 0 the same clashes end in a
    // fatal error.
    DropPackage(pp, 0);
    pp = EnterPackage("P");
    EXPECT_EQ(Load(pp, 0), -1);
    EXPECT_EQ(LastText(), "F2220 Could not compile package 'P'");

    // One aggregate and one plain unit of a name still clash.
    DropPackageList();
    // Index 1 in P is Agg, which stays an aggregate in Q.
    p.units[1].unitFlags = 0;
    LoadFromList5("Q", q);
    AddPackageFile("C:\\pkg\\P.xqg", p);
    EXPECT_EQ(Load(EnterPackage("P"), kPkgLoadQuiet), 0);
    // Even the quiet mode reports clashes: U and W as before, and now Agg, make three.
    EXPECT_EQ(host.messages.size(), 3u) << LastText();
    Loaded("C:\\pkg\\P.xqg", FindPackage("P"));
}

TEST_F(PackagesTest, AUnitTakenFromAPackageIsInState4OwnedAndMarkedAsAPackageUnit) {
    PackageFileContents c = Contents("Pk.vkp", {"A"});
    // A package unit has flags in two places, in its image and in its directory entry. Weak is
    // marked weak in both; Plain has image flags that loading has to clear and no directory flags.
    PackageFileUnit weak{"Weak", "", UnitImage("Weak", kUnitWeakPackage | kUnitPackage), 1, 2, kUnitWeakPackage};
    PackageFileUnit plain{"Plain", "", UnitImage("Plain", kUnitPackage | kUnitWeakUnpackaged | kUnitMain), 1, 2, 0};
    c.units.push_back(weak);
    c.units.push_back(plain);
    PackageRecord* pk = LoadFromList5("Pk", c);
    // A starting count, since the package has already been opened to read its directory.
    int opens = OpensOf("C:\\pkg\\Pk.xqg");
    // Flags expected after the load. An ordinary unit gains kUnitInPackage and loses the marks of
    // a unit being packaged, while kUnitMain survives; the weak unit keeps its package flags and
    // does not gain kUnitInPackage.
    struct Case {
        const char* name;
        std::uint32_t set, cleared;
    } cases[] = {
        {"A", kUnitInPackage, kUnitPackage | kUnitPackageMember | kUnitImportsRedirected | kUnitWeakUnpackaged},
        {"Plain", kUnitInPackage | kUnitMain,
         kUnitPackage | kUnitPackageMember | kUnitImportsRedirected | kUnitWeakUnpackaged},
        {"Weak", kUnitWeakPackage | kUnitPackage, kUnitInPackage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRecord* unit = FindUnitInPackage(pk, c.name);
        ASSERT_NE(unit, nullptr) << LastText();
        EXPECT_EQ(unit->state, kUnitStateLoaded);
        EXPECT_EQ(unit->ownerPackage, pk);
        EXPECT_EQ(unit->flags & c.set, c.set);
        EXPECT_EQ(unit->flags & c.cleared, 0u);
        EXPECT_STREQ(unit->packageName, "C:\\pkg\\Pk.xqg");
        EXPECT_EQ(unitLast, unit);
        EXPECT_EQ(OpensOf("C:\\pkg\\Pk.xqg"), ++opens) << "one open per unit load";
        EXPECT_EQ(host.openHandles, 0) << "and its close";
        EXPECT_EQ(FindUnitInPackage(pk, c.name), unit) << "a loaded unit is found, not read again";
        EXPECT_EQ(OpensOf("C:\\pkg\\Pk.xqg"), opens);
    }
    // Not in the directory: nothing, without opening the file.
    EXPECT_EQ(LoadUnitFromPackage(pk, "Nowhere"), nullptr);
    EXPECT_EQ(LoadUnitFromPackage(nullptr, "A"), nullptr);
    EXPECT_EQ(OpensOf("C:\\pkg\\Pk.xqg"), opens);

    // A retired unit is reused by the next load of the same package unit.
    UnitRecord* a = UnitFind("A");
    RetireUnit(a);
    EXPECT_EQ(UnitFind("A"), nullptr);
    EXPECT_TRUE(RetiredAlready(a));
    // A retired unit is looked up by package path as well as by name, so a unit A from elsewhere
    // does not match.
    EXPECT_EQ(FindRetiredUnit("C:\\other\\Pk.xqg", "A"), nullptr) << "another package's unit";
    // Returns the very same record, which leaves the retired set and goes back to the end of the
    // unit list.
    EXPECT_EQ(LoadUnitFromPackage(pk, "A"), a);
    EXPECT_FALSE(RetiredAlready(a));
    EXPECT_EQ(a->state, kUnitStateLoaded);
    EXPECT_EQ(unitLast, a);

    // Dropping the package frees its loaded units.
    DropPackage(pk, 0);
    for (const char* name : {"A", "Weak", "Plain"}) EXPECT_EQ(UnitFind(name), nullptr) << name;
}

TEST_F(PackagesTest, TheUnitsOfANamespaceAreLoadedFromThePackageAndWalkedOncePresent) {
    // The directory is read reversed, as Lib, Lib.B, Other, Lib.A. The unit Lib has no namespace
    // of its own, so its name serves as one and it belongs to Lib too.
    PackageRecord* pk = LoadFromList5("Pk", Contents("Pk.vkp", {"Lib.A", "Other", "Lib.B", "Lib"}));
    // Collects the namespace's units that are already loaded; walking loads nothing. The iteration
    // is closed with IterNsInPackageEnd after the last unit.
    auto walk = [&] {
        std::vector<std::string> names;
        PackageNsIterator it;
        for (UnitRecord* u = IterNsInPackageStart(&it, pk, "Lib"); u; u = IterNsInPackageNext(&it))
            names.push_back(u->unitSym->name);
        IterNsInPackageEnd();
        return names;
    };
    EXPECT_TRUE(walk().empty()) << "nothing is loaded yet";
    // Loads just the first match, and finds it whatever the case of the name.
    UnitRecord* first = FindNsInPackage(pk, "lib");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->unitSym->name, "Lib") << "the directory's first unit of the namespace (its last in the file)";
    EXPECT_EQ(walk(), std::vector<std::string>{"Lib"});
    // Loads the rest of the namespace and returns the last unit of it in directory order. Other
    // lies between them and is left alone.
    UnitRecord* last = LoadNsFromPackage(pk, "Lib");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->unitSym->name, "Lib.A");
    EXPECT_EQ(walk(), (std::vector<std::string>{"Lib", "Lib.B", "Lib.A"}));
    EXPECT_EQ(UnitFind("Other"), nullptr);
    EXPECT_EQ(FindNsInPackage(pk, "None"), nullptr);
}

TEST_F(PackagesTest, ThePackageOfAUnitFollowsTheListAndForgetsADroppedPackage) {
    PackageRecord* p = LoadFromList5("P", Contents("P.vkp", {"A", "SysInit"}));
    PackageRecord* q = LoadFromList5("Q", Contents("Q.vkp", {"B"}));
    EXPECT_EQ(FindPackageOfUnit("B"), q);
    EXPECT_EQ(FindPackageOfUnit("b"), q);
    EXPECT_EQ(FindPackageOfUnit("A"), p);
    // P's directory does hold SysInit, but this unit is never attributed to a package.
    EXPECT_EQ(FindPackageOfUnit("SysInit"), nullptr);
    EXPECT_EQ(FindPackageOfUnit("C"), nullptr);
    // Asked again after other answers and misses, so a remembered result must not stand in for the
    // right one.
    EXPECT_EQ(FindPackageOfUnit("B"), q);
    q->flags |= kPkgBeingBuilt;
    EXPECT_EQ(FindPackageOfUnit("B"), nullptr) << "a package being built is not searched";
    q->flags &= ~kPkgBeingBuilt;
    EXPECT_EQ(FindPackageOfUnit("B"), q);
    // A contains clause naming a unit that a package already holds.
    host.messages.clear();
    MultiPackageUnitError(NewSymbol(kSymUnit, nullptr, "b"));
    EXPECT_EQ(LastText(), "E2200 Package 'Q' already contains unit 'b'");
    // The function is meant for a unit that some package holds; with C, which none does, it stops
    // with an internal error.
    EXPECT_NE(Protected([] { MultiPackageUnitError(NewSymbol(kSymUnit, nullptr, "C")); }), 0);
    EXPECT_EQ(LastText(), "F2084 Internal Error: P3");
    DropPackage(q, 0);
    EXPECT_EQ(FindPackageOfUnit("B"), nullptr);
    EXPECT_EQ(PackageNames(), std::vector<std::string>{"P"});
}

TEST_F(PackagesTest, CyclesAreFoundThroughRequiredPackagesAndTheMarksCleared) {
    for (const char* name : {"P", "Q", "R", "S"}) EnterPackage(name);
    AddRequires(FindPackage("P"), "Q");
    AddRequires(FindPackage("Q"), "R");
    AddRequires(FindPackage("Q"), "Gone");  // no record
    AddRequires(FindPackage("R"), "P");
    AddRequires(FindPackage("S"), "P");
    // The requirements form the loop P, Q, R, P, with S leading into it. The result tells whether
    // the second name can be reached: S gets to R by way of P and Q, but nothing requires S, so S
    // to S is 0. Gone is reached by its name in Q's list, though it has no record.
    struct Case {
        const char* from;
        const char* to;
        int cycle;
    } cases[] = {{"P", "P", 1}, {"Q", "Q", 1}, {"S", "S", 0}, {"S", "R", 1}, {"P", "S", 0}, {"P", "Gone", 1}};
    for (const Case& c : cases) EXPECT_EQ(HasCycle(FindPackage(c.from), c.to), c.cycle) << c.from << " " << c.to;
    EXPECT_EQ(HasCycle(nullptr, "P"), 0);
    // The walk marks packages to end in a loop; none of the marks may outlast the call.
    for (PackageRecord* p = packageList; p; p = p->next) EXPECT_EQ(p->flags & kPkgVisiting, 0u) << p->name;
}

TEST_F(PackagesTest, EnteringAListSkipsOrStopsAtAMissingFileAndKeepsOrder) {
    host.Add("C:\\pk\\Here.xqg", "x");
    // The named file Gone.xqg is missing, so the result is 0, but the rest of the list is still
    // entered. The empty entry is passed over, RTL is the same package as rtl, and plain names are
    // entered without a file being looked for.
    EXPECT_EQ(EnterPackageListEx("rtl;C:\\pk\\Gone.xqg;;C:\\pk\\Here.xqg;widgets;RTL", 0), 0);
    EXPECT_EQ(PackageNames(), (std::vector<std::string>{"rtl", "Here", "widgets"}));
    EXPECT_EQ(EnterPackage(".WIDGETS"), FindPackage("widgets"));
    EXPECT_STREQ(FindPackage("here")->path, "C:\\pk\\Here.xqg");
    EXPECT_EQ(FindPackage(".WIDGETS"), FindPackage("widgets"));
    EXPECT_EQ(FindPackage(nullptr), nullptr);
    EXPECT_EQ(EnterPackage(nullptr), nullptr);
    // A long entry is cut to 259 characters.
    std::string longName(300, 'n');
    EXPECT_EQ(EnterPackageListEx(longName.c_str(), 0), 1);
    EXPECT_NE(FindPackage(std::string(259, 'n').c_str()), nullptr);
    EXPECT_EQ(PackageNames().size(), 4u);
    host.messages.clear();
    // This form stops the compile at the missing file that the call with 0 above skipped.
    int rc = Protected([] { EnterPackageList("C:\\pk\\Gone.xqg"); });
    EXPECT_NE(rc, 0);
    EXPECT_EQ(LastText(), "F1026 File not found: 'C:\\pk\\Gone.xqg'");
}

TEST_F(PackagesTest, AMemberHasNoImageYetAndThePackedDirectoryTakesItsOffset) {
    PackageRecord* pk = EnterPackage("Pk");
    UnitRecord* unit = MakeImageUnit("Lib.Core");
    // Of the four flags only the weak and aggregate ones are expected in the directory node.
    unit->flags = kUnitPackageMember | kUnitWeakPackage | kUnitInPackage | kUnitAggregate;
    AddMember(pk, unit);
    PackageDirNode* n = pk->contains;
    ASSERT_NE(n, nullptr);
    // All ones mark a unit whose image has not been placed in a file yet.
    EXPECT_EQ(n->imageOffset, 0xFFFFFFFFu);
    for (std::uint32_t address : n->linkAddresses) EXPECT_EQ(address, kPkgUnlinkedAddress);
    EXPECT_EQ(n->unitFlags, kUnitWeakPackage | kUnitAggregate);
    EXPECT_STREQ(n->namespaceName, "Lib");
    EXPECT_EQ(FindContents(pk, n->nameHash, "LIB.CORE"), n);

    PackageFileContents c = Contents("Pk.vkp", {"A", "Lib.Core", "Z"});
    std::vector<std::uint8_t> file = WritePackageFile(c);
    std::uint32_t dirOffset = PackageWord(file, kPkgHdrDirOffset);
    std::uint32_t dirSize = PackageWord(file, kPkgHdrDirSize);
    // The directory alone, so the entry pointers below are relative to this buffer and not to the
    // file.
    std::vector<std::uint8_t> dir(file.begin() + dirOffset, file.begin() + dirOffset + dirSize);
    // Z is the last entry: 60 fixed bytes, "Z" with its NUL for 2 and the NUL of an empty
    // namespace for 1, so it starts 63 bytes before the end.
    EXPECT_EQ(GetDirEntry("Z", dir.data(), dirSize), dir.data() + dirSize - (60 + 2 + 1));
    EXPECT_EQ(GetDirEntry("Nothing", dir.data(), dirSize), nullptr);
    trapResult = Protected([&] { FixupDirEntry(unit, 0x12345678, dir.data(), dirSize); });
    EXPECT_EQ(trapResult, 0);
    // The image offset is the entry's first word, so the entry's own position is where the new
    // value is read.
    EXPECT_EQ(PackageWord(dir, GetDirEntry("Lib.Core", dir.data(), dirSize) - dir.data()), 0x12345678u);
    UnitRecord* stranger = MakeImageUnit("Stranger");
    host.messages.clear();
    // A unit without an entry in the directory is an internal error, not a silent skip.
    EXPECT_NE(Protected([&] { FixupDirEntry(stranger, 1, dir.data(), dirSize); }), 0);
    EXPECT_EQ(LastText(), "F2084 Internal Error: P5");
}

TEST_F(PackagesTest, LinkAddressesOfLoadedUnitsGoIntoTheirPackagesDirectories) {
    // Loaded before Pk, which requires it, so that both records are at hand by name.
    PackageRecord* base = LoadFromList5("Base", Contents("Base.vkp", {"B", "Unloaded"}));
    PackageRecord* pk = LoadFromList5("Pk", Contents("Pk.vkp", {"A"}, {"Base"}));
    for (const char* name : {"A", "B"}) {
        UnitRecord* unit = name[0] == 'A' ? FindUnitInPackage(pk, name) : FindUnitInPackage(base, name);
        ASSERT_NE(unit, nullptr);
        // The unit's letter goes in the high byte and the section in the low one: A's section 3
        // gets 0x4103 and B's section 10 gets 0x420A, so a value in the wrong place can be
        // recognised.
        for (int s = 0; s < kUnitSections; ++s) unit->sectionInfo[s].address = (name[0] << 8) + s;
    }
    UnitRecord* packageUnit = MakeImageUnit("Pk");
    // Starts from the package with the unit's name and also fills the directory of Base, which Pk
    // requires.
    SetPackageLoadInfo(packageUnit);
    EXPECT_EQ(FindContents(pk, HashName("A"), "A")->linkAddresses[3], ('A' << 8) + 3u);
    EXPECT_EQ(FindContents(base, HashName("B"), "B")->linkAddresses[10], ('B' << 8) + 10u);
    // A unit that is not loaded has no section addresses to give, so its entry stays at 0.
    EXPECT_EQ(FindContents(base, HashName("Unloaded"), "Unloaded")->linkAddresses[0], 0u);
    UnitRecord* stranger = MakeImageUnit("NoPackage");
    host.messages.clear();
    EXPECT_NE(Protected([&] { SetPackageLoadInfo(stranger); }), 0);
    EXPECT_EQ(LastText(), "F2084 Internal Error: P6");
}

TEST_F(PackagesTest, DebuggerPackagesAreDroppedAndRedirectedImportsPutBack) {
    // The lambda captures nothing, so the names go into a static list that is cleared at the
    // start.
    static std::vector<std::string> restored;
    restored.clear();
    packageImportServices.restoreRedirectedImport = [](Symbol* entry) { restored.push_back(entry->name); };
    PackageRecord* kept = LoadFromList5("Kept", Contents("Kept.vkp", {"A"}));
    EnterPackage("Debug")->flags |= kPkgForDebugger;
    UnitRecord* unit = FindUnitInPackage(kept, "A");
    ASSERT_NE(unit, nullptr);
    // Two import libraries are built by hand: Kept.vkp, the library of a package in the list, with
    // F and G, and Other.vkp, which belongs to none, with H. The next links are set explicitly, as
    // each chain has to end in null.
    Symbol* known = NewSymbol(kSymUnit, nullptr, "Kept.vkp");
    Symbol* unknown = NewSymbol(kSymUnit, nullptr, "Other.vkp");
    Symbol* f = NewSymbol(kSymVar, nullptr, "F");
    Symbol* g = NewSymbol(kSymVar, nullptr, "G");
    Symbol* h = NewSymbol(kSymVar, nullptr, "H");
    f->next = g;
    g->next = nullptr;
    h->next = nullptr;
    ImportListOf(known) = f;
    ImportListOf(unknown) = h;
    known->next = unknown;
    unknown->next = nullptr;
    unit->packages = known;
    unit->flags |= kUnitImportsRedirected;
    InvalidatePkgAddr();
    EXPECT_EQ(PackageNames(), std::vector<std::string>{"Kept"});
    // H is not put back because no package in the list has the library Other.vkp.
    EXPECT_EQ(restored, (std::vector<std::string>{"F", "G"}));
    EXPECT_EQ(unit->flags & kUnitImportsRedirected, 0u);
    // Detaches the hand-made chain from the unit before teardown.
    unit->packages = nullptr;
}

TEST_F(PackagesTest, ThePackageListSurvivesACompileStateAndANameThatNoLongerLoadsIsSkipped) {
    for (const char* name : {"Q", "P", "R"})
        AddPackageFile(std::string("C:\\pkg\\") + name + ".xqg",
                       Contents((std::string(name) + ".vkp").c_str(), {std::string("U") + name}));
    for (const char* name : {"Q", "P", "R"}) EnterPackage(name);
    FileHandle out = FileCreate("C:\\state.bin");
    EXPECT_EQ(SavePackageList(out), 0);
    FileClose(out);
    // A four-byte length, low byte first, then the names in list order, each with its NUL: 6 bytes
    // for three names, 10 in all. The explicit 10 is needed because the text contains NULs.
    EXPECT_EQ(host.files["C:\\state.bin"], std::string("\x06\0\0\0Q\0P\0R\0", 10));

    // P loads, then its file is gone, then it stops the compile while it loads (a required name
    // with a directory is an internal error): the names after it load all the same.
    enum { kLoads, kGone, kStops };
    // The order matters: P's file is there for the first turn, erased in the second and written
    // anew with the offending requirement in the third.
    for (int p : {kLoads, kGone, kStops}) {
        SCOPED_TRACE(p);
        DropPackageList();
        if (p == kGone) host.files.erase("C:\\pkg\\P.xqg");
        if (p == kStops) AddPackageFile("C:\\pkg\\P.xqg", Contents("P.vkp", {"UP"}, {"sub\\Deep"}));
        host.messages.clear();
        FileHandle in = FileOpen("C:\\state.bin");
        // One package that fails to load makes the whole result an error, even though the others
        // are loaded.
        EXPECT_EQ(RestorePackageList(in), p == kLoads ? 0 : ErrId(26));
        FileClose(in);
        EXPECT_EQ(LastText(), p == kStops ? "F2084 Internal Error: P1" : "");
        std::vector<std::string> names = {"Q", "P", "R"};
        // Its place is after P and before R, because R is entered only when P's turn is over.
        if (p == kStops) names.insert(names.begin() + 2, "sub\\Deep");  // entered while P loaded
        EXPECT_EQ(PackageNames(), names);
        for (const char* name : {"Q", "P", "R"})
            EXPECT_EQ((FindPackage(name)->flags & kPkgLoaded) != 0, p == kLoads || name[0] != 'P') << name;
    }

    // Short reads and writes.
    for (const std::string& bytes : {std::string("\x06\0", 2), std::string("\x09\0\0\0Q\0P\0", 8)}) {
        host.Add("C:\\short.bin", bytes);
        FileHandle in = FileOpen("C:\\short.bin");
        EXPECT_EQ(RestorePackageList(in), ErrId(123));
        FileClose(in);
    }
    FileHandle readOnly = FileOpen("C:\\state.bin");
    // A handle opened for reading cannot be written to, which gives the write error and not the
    // read error above.
    EXPECT_EQ(SavePackageList(readOnly), ErrId(124));
    FileClose(readOnly);
}

}  // namespace
