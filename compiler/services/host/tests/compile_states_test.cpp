// The compile-state table as the host drives it: how the table grows and is dropped, which switches
// reset the code browser, what a switch saves into the state it leaves and restores from the one
// it enters, finding the state of a module, clearing a state with its units, and closing the
// package files of every state.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser_class_tree.h"
#include "compile_driver.h"
#include "compile_jobs.h"
#include "compile_states.h"
#include "compiler_files.h"
#include "compiler_fixture.h"
#include "debug_package_files.h"
#include "file_names.h"
#include "library_lifecycle.h"
#include "memory.h"
#include "options.h"
#include "package_records.h"
#include "unit.h"
#include "unit_aliases.h"
#include "unit_freeing.h"
#include "unit_list.h"

namespace {

int compStateBrowserResets = 0;
std::vector<std::string> compStateFreedUnits;
UnitFreeHook compStateChainedHook = nullptr;

void QX_HOSTCALL RecordCompStateFreedUnit(UnitRecord* unit) {
    compStateFreedUnits.emplace_back(unit->name);
    CallNextUnitFreeHook(compStateChainedHook, unit);
}

class CompileStatesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        CompilerInit0();
        ResetCompStates();
        compStateBrowserResets = 0;
        compStateFreedUnits.clear();
        compStateBrowserReset = [] { ++compStateBrowserResets; };
    }
    void TearDown() override {
        compStateBrowserReset = ResetBrowser;
        SwitchUnitListLast(nullptr);
        ResetCompStates();
        CompilerDone();
        CompilerTest::TearDown();
    }
    static UnitRecord* AddUnit(const char* name) {
        UnitRecord* unit = NewUnit(name);
        AttachUnit(unit);
        return unit;
    }
    static std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (UnitRecord* u = unitList; u; u = u->next) names.emplace_back(u->name);
        return names;
    }
    // An open package file in the package list in force.
    PackageRecord* OpenPackage(const char* name) {
        const std::string file = std::string(name) + ".qpk";
        host.Add(file, "package");
        PackageRecord* p = EnterPackage(name);
        p->file = FileOpen(file.c_str());
        EXPECT_NE(p->file, kInvalidFileHandle);
        return p;
    }
    RecordingHost host;
};

TEST_F(CompileStatesTest, TheTableStartsAtFiftyAndGrowsByHalfKeepingTheBoundHolder) {
    const std::int32_t first = NewCompState();
    SetCompState(first);
    ASSERT_EQ(currentUnitListLast, &compStateTab[first].units);
    struct Step {
        std::int32_t states;
        std::int32_t capacity;
    } steps[] = {{1, 50}, {50, 50}, {51, 75}, {75, 75}, {76, 112}, {112, 112}, {113, 168}};
    for (const Step& s : steps) {
        while (compStateCnt < s.states) NewCompState();
        EXPECT_EQ(compStateCapacity, s.capacity) << s.states << " states";
        EXPECT_EQ(currentUnitListLast, &compStateTab[first].units) << "the holder moves with the table";
    }
    // A free entry is taken first, cleared.
    compStateTab[7].inUse = 0;
    std::strcpy(compStateTab[7].moduleName, "C:\\old\\Old.exe");
    EXPECT_EQ(NewCompState(), 7);
    EXPECT_EQ(compStateTab[7].inUse, 1);
    EXPECT_STREQ(compStateTab[7].moduleName, "");
    EXPECT_EQ(compStateCnt, 113);
}

TEST_F(CompileStatesTest, DroppingTheTableKeepsItWhileAHolderIsBound) {
    struct Case {
        bool bound;
        bool kept;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        const std::int32_t a = NewCompState();
        SetCompState(NewCompState());
        SetCompState(a);
        if (!c.bound) SwitchUnitListLast(nullptr);
        CompState* table = compStateTab;
        ClearAllStates();
        EXPECT_EQ(compStateCnt, 0) << c.bound;
        EXPECT_EQ(compStateCur, 0) << c.bound;
        EXPECT_EQ(compStateTab == table, c.kept) << c.bound;
        EXPECT_EQ(compStateCapacity, c.kept ? 50 : 0) << c.bound;
        if (c.kept) {
            EXPECT_EQ(currentUnitListLast, &table[a].units);
        }
        SwitchUnitListLast(nullptr);
        ResetCompStates();
    }
}

TEST_F(CompileStatesTest, OnlyASwitchToAnotherStateOrAnExplicitOneResetsTheBrowser) {
    const std::int32_t a = NewCompState();
    SetCompState(a);
    const std::int32_t b = NewCompState();
    compStateBrowserResets = 0;
    struct Step {
        const char* call;
        std::int32_t index;
        std::int32_t resets;
        std::int32_t current;
    } steps[] = {
        {"fast", a, 0, a}, {"set", a, 1, a}, {"fast", b, 2, b},  {"fast", b, 2, b},
        {"set", -1, 2, b}, {"set", 2, 2, b}, {"fast", 99, 2, b}, {"fast", a, 3, a},
    };
    for (const Step& s : steps) {
        if (std::strcmp(s.call, "fast") == 0)
            SetCompStateFast(s.index);
        else
            SetCompState(s.index);
        EXPECT_EQ(compStateBrowserResets, s.resets) << s.call << " " << s.index;
        EXPECT_EQ(compStateCur, s.current) << s.call << " " << s.index;
    }
}

TEST_F(CompileStatesTest, ASwitchSavesTheGlobalsIntoTheStateLeftAndRestoresThoseOfTheStateEntered) {
    const std::int32_t a = NewCompState();
    SetCompState(a);
    std::strcpy(compOptions.outputFileName, "C:\\out\\A.exe");
    std::strcpy(compOptions.unitAliases, "Old=A");
    defaultScannerCodePage = 1251;
    defaultAnsiStrCodePage = 1250;
    std::strcpy(lastLinkedAbsPath, "C:\\out\\A.exe");
    lastRSMTimeStamp = 0x1234;
    PackageRecord* package = EnterPackage("pkgA");
    lastPackagesOption = MemStrdup("pkgA");
    char* packagesOption = lastPackagesOption;
    AddUnit("UA");

    const std::int32_t b = NewCompState();
    SetCompState(b);
    EXPECT_STREQ(compOptions.outputFileName, "");
    EXPECT_EQ(defaultScannerCodePage, 0u);
    EXPECT_STREQ(GetUnitAlias("Old"), "Old");
    EXPECT_STREQ(lastLinkedAbsPath, "");
    EXPECT_EQ(lastRSMTimeStamp, 0u);
    EXPECT_EQ(packageList, nullptr);
    EXPECT_EQ(lastPackagesOption, nullptr);
    EXPECT_TRUE(ListNames().empty());
    EXPECT_STREQ(compStateTab[a].moduleName, "C:\\out\\A.exe") << "named after the module it linked";
    EXPECT_EQ(compStateTab[a].rsmTimeStamp, 0x1234u);
    AddUnit("UB");

    SetCompState(a);
    EXPECT_STREQ(compOptions.outputFileName, "C:\\out\\A.exe");
    EXPECT_EQ(defaultScannerCodePage, 1251u);
    EXPECT_EQ(defaultAnsiStrCodePage, 1250u);
    EXPECT_STREQ(GetUnitAlias("Old"), "A");
    EXPECT_STREQ(lastLinkedAbsPath, "C:\\out\\A.exe");
    EXPECT_EQ(lastRSMTimeStamp, 0x1234u);
    EXPECT_EQ(packageList, package);
    EXPECT_EQ(lastPackagesOption, packagesOption);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"UA"});
    EXPECT_STREQ(compStateTab[b].moduleName, "") << "a state that linked nothing stays unnamed";

    // Options marked invalid are not saved into the state left.
    std::strcpy(compOptions.outputFileName, "C:\\out\\Changed.exe");
    compOptionsInvalid = 1;
    SetCompState(b);
    EXPECT_EQ(compOptionsInvalid, 0);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"UB"});
    SetCompState(a);
    EXPECT_STREQ(compOptions.outputFileName, "C:\\out\\A.exe");
}

TEST_F(CompileStatesTest, AModulesStateIsFoundByOutputNameFromTheLastThenByLinkedPath) {
    const std::int32_t a = NewCompState();
    const std::int32_t b = NewCompState();
    const std::int32_t c = NewCompState();
    std::strcpy(compStateTab[a].options.outputFileName, "C:\\out\\App.exe");
    std::strcpy(compStateTab[c].options.outputFileName, "c:\\OUT\\app.EXE");
    FnAbs("Lib.dll", compStateTab[b].lastLinkedPath);
    std::strcpy(compStateTab[c].lastLinkedPath, compStateTab[b].lastLinkedPath);
    std::strcpy(compStateTab[a].lastLinkedPath, "C:\\out\\Other.dll");

    struct Case {
        const char* name;
        std::int32_t state;
    } cases[] = {{"C:\\out\\App.exe", c}, {"Lib.dll", c}, {"C:\\out\\Other.dll", a}, {"C:\\out\\None.exe", -1}};
    for (const Case& k : cases) EXPECT_EQ(FindCompState(k.name), k.state) << k.name;

    // A state not in use serves no module.
    compStateTab[c].inUse = 0;
    EXPECT_EQ(FindCompState("C:\\out\\App.exe"), a);
    EXPECT_EQ(FindCompState("Lib.dll"), b);
}

TEST_F(CompileStatesTest, ClearingAStateFreesItsUnitsAndPackagesAndKeepsTheCurrentOne) {
    compStateChainedHook = SetUnitFreeHook(RecordCompStateFreedUnit);
    const std::int32_t a = NewCompState();
    SetCompState(a);
    AddUnit("U1");
    AddUnit("U2");
    EnterPackage("pkgA");
    std::strcpy(compOptions.outputFileName, "C:\\out\\A.exe");
    const std::int32_t b = NewCompState();
    SetCompState(b);
    std::strcpy(compOptions.outputFileName, "C:\\out\\B.exe");
    AddUnit("V");

    ClearCompState(a);
    EXPECT_EQ(compStateFreedUnits, (std::vector<std::string>{"U1", "U2"}));
    EXPECT_EQ(compStateTab[a].inUse, 0);
    EXPECT_EQ(compStateTab[a].units.first, nullptr);
    EXPECT_EQ(compStateTab[a].packageList, nullptr);
    EXPECT_EQ(compStateCur, b);
    EXPECT_EQ(ListNames(), std::vector<std::string>{"V"});
    EXPECT_STREQ(compOptions.outputFileName, "C:\\out\\B.exe");
    EXPECT_EQ(FindCompState("C:\\out\\A.exe"), -1);

    // Indices outside the table change nothing.
    ClearCompState(-1);
    ClearCompState(compStateCnt);
    EXPECT_EQ(compStateFreedUnits.size(), 2u);
    EXPECT_EQ(compStateTab[b].inUse, 1);
    // The cleared entry is the next new state.
    EXPECT_EQ(NewCompState(), a);
}

TEST_F(CompileStatesTest, ClosingPackageFilesReachesEveryStateInUse) {
    const std::int32_t a = NewCompState();
    SetCompState(a);
    PackageRecord* pa = OpenPackage("pa");
    const std::int32_t c = NewCompState();
    SetCompState(c);
    PackageRecord* pc = OpenPackage("pc");
    const std::int32_t b = NewCompState();
    SetCompState(b);
    PackageRecord* pb = OpenPackage("pb");
    compStateTab[c].inUse = 0;

    ClosePackageFilesDLL();
    EXPECT_EQ(pa->file, kInvalidFileHandle);
    EXPECT_EQ(pb->file, kInvalidFileHandle);
    EXPECT_NE(pc->file, kInvalidFileHandle) << "a state not in use is left alone";
    const FileHandle open = pc->file;
    EXPECT_EQ(FileClose(open), 0);
}

}  // namespace
