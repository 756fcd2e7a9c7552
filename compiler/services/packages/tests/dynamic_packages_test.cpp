// Packages loaded for the evaluator from compiled package files: U, V and W compiled first (W uses
// U), their images put into package files, then nothing left of them but those files. Base holds
// U and V, App holds W and requires Base, Other holds W and U as well (U marked an aggregate in
// both, so that the two packages may be loaded side by side), Broken holds an image no compiler
// reads, Lonely holds W without anything that brings U.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compile_fixture.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "dynamic_packages.h"
#include "package_file_writer.h"
#include "package_records.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

constexpr char kUnitU[] = "unit U;\ninterface\nvar X: Integer;\nimplementation\nend.\n";
constexpr char kUnitV[] = "unit V;\ninterface\nvar Z: Integer;\nimplementation\nend.\n";
constexpr char kUnitW[] = "unit W;\ninterface\nuses U;\nvar Y: Integer;\nimplementation\nend.\n";
constexpr char kPackageDir[] = "C:\\pkg\\";
constexpr std::uint32_t kAggregate = 0x2000;

class DynamicPackagesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("U", kUnitU);
        Source("V", kUnitV);
        Source("W", kUnitW);
        ASSERT_NE(Compile("W"), nullptr) << ::testing::PrintToString(Messages());
        ASSERT_NE(Compile("V"), nullptr) << ::testing::PrintToString(Messages());
        for (const char* unit : {"U", "V", "W"}) {
            ASSERT_EQ(host.files.count(std::string(unit) + ".xqu"), 1u) << unit;
            const std::string& file = host.files[std::string(unit) + ".xqu"];
            images_.emplace_back(unit, std::vector<std::uint8_t>(file.begin(), file.end()));
        }
        // As beside a debuggee: System and SysInit are compiled files, U, V and W live in
        // packages alone, and no source is at hand.
        for (const char* unit : {"U", "V", "W"}) host.files.erase(std::string(unit) + ".xqu");
        for (const char* unit : {"U", "V", "W", "System", "SysInit"}) host.files.erase(std::string(unit) + ".pas");
        ReleaseCompiledUnits();
        AddPackage("Base", {{"U", kAggregate}, {"V", 0}});
        AddPackage("App", {{"W", 0}}, {"Base"});
        // W first in the file: the directory in memory is in reverse order, so U is met first.
        AddPackage("Other", {{"W", 0}, {"U", kAggregate}});
        PackageFileContents broken = Contents({{"W", 0}});
        SetPackageWord(&broken.units[0].image, 0, 0);
        Add("Broken", broken);
        AddPackage("Lonely", {{"W", 0}});
        NewDir(5, kPackageDir);
        host.calls.clear();
    }
    void TearDown() override {
        ReleaseCompiledUnits();
        DropPackageList();
        CompileTest::TearDown();
    }

    const std::vector<std::uint8_t>& Image(const std::string& unit) const {
        for (const auto& [name, bytes] : images_)
            if (name == unit) return bytes;
        ADD_FAILURE() << "no image of " << unit;
        return images_.front().second;
    }
    PackageFileContents Contents(const std::vector<std::pair<std::string, std::uint32_t>>& units,
                                 const std::vector<std::string>& required = {}) const {
        PackageFileContents c;
        c.required = required;
        for (const auto& [name, flags] : units) {
            PackageFileUnit u;
            u.name = name;
            u.image = Image(name);
            u.unitFlags = flags;
            c.units.push_back(std::move(u));
        }
        return c;
    }
    void Add(const std::string& package, PackageFileContents contents) {
        contents.libraryName = package + ".vkp";
        std::vector<std::uint8_t> bytes = WritePackageFile(contents);
        host.Add(kPackageDir + package + ".xqg", std::string(bytes.begin(), bytes.end()));
    }
    void AddPackage(const std::string& package, const std::vector<std::pair<std::string, std::uint32_t>>& units,
                    const std::vector<std::string>& required = {}) {
        Add(package, Contents(units, required));
    }
    // The load under the caller's own trap, which must never spring.
    int Load(const char* name) {
        int result = -1;
        int depth = UnwindDepth();
        EXPECT_EQ(Protected([&] { result = LoadPackageDynamically(name); }), 0) << name;
        EXPECT_EQ(UnwindDepth(), depth);
        return result;
    }
    int OpensOf(const std::string& package) const {
        int n = 0;
        for (const HostCall& c : host.calls) n += c.slot == 0 && c.subject == kPackageDir + package + ".xqg";
        return n;
    }
    static const void* OwnerOf(const char* unit) {
        UnitRecord* u = UnitFind(unit);
        return u ? u->ownerPackage : nullptr;
    }
    // Back to no package and no unit.
    void Reset() {
        ReleaseCompiledUnits();
        DropPackageList();
        host.calls.clear();
    }

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images_;
};

TEST_F(DynamicPackagesTest, APackageIsLoadedWithItsUnitsLinkedAndMarkedAsTheEvaluatorsOwn) {
    ASSERT_EQ(Load("Base"), 0) << ::testing::PrintToString(Messages());
    PackageRecord* base = FindPackage("Base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->flags & (kPkgLoaded | kPkgForDebugger), kPkgLoaded | kPkgForDebugger);
    for (const char* unit : {"U", "V"}) {
        SCOPED_TRACE(unit);
        ASSERT_NE(UnitFind(unit), nullptr);
        EXPECT_EQ(OwnerOf(unit), base);
        EXPECT_EQ(UnitFind(unit)->state, 8) << "linked";
    }
    EXPECT_EQ(g_cxStack, nullptr);
}

TEST_F(DynamicPackagesTest, AUnitThatAnotherPackageBroughtFailsTheConflictCheckAndIsTakenWithoutIt) {
    struct Case {
        const char* what;
        bool knownBefore;  // the compiler entered Other before the evaluator asked for it
        int result;
    };
    const Case cases[] = {
        {"entered for the evaluator: checked", false, 1},
        {"known to the compiler: not checked", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_EQ(Load("Base"), 0) << ::testing::PrintToString(Messages());
        PackageRecord* base = FindPackage("Base");
        UnitRecord* u = UnitFind("U");
        ASSERT_NE(u, nullptr);
        if (c.knownBefore) EnterPackage("Other");
        EXPECT_EQ(Load("Other"), c.result);
        EXPECT_EQ(UnitFind("U"), u) << "the unit already there stays";
        EXPECT_EQ(OwnerOf("U"), base);
        PackageRecord* other = FindPackage("Other");
        if (c.result != 0) {
            EXPECT_EQ(other, nullptr) << "dropped";
            EXPECT_EQ(UnitFind("W"), nullptr) << "the check failed before W was read";
            EXPECT_EQ(packageList, base);
            EXPECT_EQ(base->next, nullptr);
            continue;
        }
        ASSERT_NE(other, nullptr);
        EXPECT_TRUE(other->flags & kPkgLoaded);
        EXPECT_FALSE(other->flags & kPkgForDebugger);
        ASSERT_NE(UnitFind("W"), nullptr) << "its own unit is linked";
        EXPECT_EQ(OwnerOf("W"), other);
        EXPECT_EQ(UnitFind("W")->state, 8);
    }
}

TEST_F(DynamicPackagesTest, ARequiredPackageLoadedBeforeIsLeftAsItIsAndOnlyTheOwnUnitsAreLinked) {
    ASSERT_EQ(Load("Base"), 0) << ::testing::PrintToString(Messages());
    PackageRecord* base = FindPackage("Base");
    UnitRecord* u = UnitFind("U");
    ASSERT_NE(u, nullptr);
    // V has gone elsewhere since (as the symbol tables take a package's units to themselves):
    // linking Base again would read it back from Base's file.
    ASSERT_NE(UnitFind("V"), nullptr);
    UnitFree(UnitFind("V"));
    std::uint32_t baseFlags = base->flags;
    host.calls.clear();

    ASSERT_EQ(Load("App"), 0) << ::testing::PrintToString(Messages());
    PackageRecord* app = FindPackage("App");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(OpensOf("Base"), 0);
    EXPECT_EQ(UnitFind("V"), nullptr);
    EXPECT_EQ(UnitFind("U"), u);
    EXPECT_EQ(base->flags, baseFlags);
    UnitRecord* w = UnitFind("W");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ownerPackage, app);
    EXPECT_EQ(w->state, 8);
    bool boundToU = false;
    for (Symbol* s = w->unitSyms; s; s = s->next)
        if (std::string(s->name) == "U") boundToU = reinterpret_cast<UnitRecord*>(s->value) == u;
    EXPECT_TRUE(boundToU) << "W's import of U is the unit Base brought";
}

TEST_F(DynamicPackagesTest, ARequiredPackageFirstEnteredByTheLoadIsLoadedAndLinkedToo) {
    ASSERT_EQ(Load("App"), 0) << ::testing::PrintToString(Messages());
    PackageRecord* base = FindPackage("Base");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->flags & (kPkgLoaded | kPkgForDebugger), kPkgLoaded | kPkgForDebugger);
    for (const char* unit : {"U", "V", "W"}) {
        SCOPED_TRACE(unit);
        ASSERT_NE(UnitFind(unit), nullptr);
        EXPECT_EQ(UnitFind(unit)->state, 8);
    }
    EXPECT_EQ(OwnerOf("U"), base);
    EXPECT_EQ(OwnerOf("W"), FindPackage("App"));
}

TEST_F(DynamicPackagesTest, AFailedLoadDropsThePackageAndNoFatalErrorReachesTheCaller) {
    struct Case {
        const char* package;
        const char* what;
    };
    const Case cases[] = {
        {"Nowhere", "no package file"},
        {"Broken", "a unit image of another compiler: a fatal error inside the load"},
        {"Lonely", "a unit whose imports do not link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        EXPECT_EQ(Load(c.package), 1);
        EXPECT_EQ(FindPackage(c.package), nullptr);
        EXPECT_EQ(packageList, nullptr);
        EXPECT_EQ(UnitFind("W"), nullptr) << "no unit of the package is left half linked";
        EXPECT_EQ(g_cxStack, nullptr);
        EXPECT_EQ(host.openHandles, 0) << "the package file was closed with the package";
        // The compiler goes on as before: the next package loads.
        EXPECT_EQ(Load("Base"), 0) << ::testing::PrintToString(Messages());
    }
}

}  // namespace
