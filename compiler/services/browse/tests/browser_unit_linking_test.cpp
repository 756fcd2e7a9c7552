// Linking before browsing: only listed units of state 7 or less are linked, a failure ends the
// request without escaping, and a current-unit pointer to a unit gone from the list is dropped.

#include <gtest/gtest.h>

#include <vector>

#include "browser_unit_linking.h"
#include "compile_fixture.h"
#include "diagnostics.h"
#include "symbol_table.h"
#include "unit.h"

namespace {

// Checks which units are handed to the relink service before browsing, by putting a recording
// function in its place. The fixture compiles Lib, and the tests then set its state or the
// current-unit pointer by hand and call MakeSureUnitIsLinked. The recorder's list and failure
// switch are shared at namespace scope, so SetUp resets both for each test.
constexpr char kLinkSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr char kLinkLib[] = "unit Lib;\ninterface\nprocedure Go;\nimplementation\nprocedure Go;\nbegin\nend;\nend.\n";

std::vector<UnitRecord*> linkRelinked;
bool linkFailRelink = false;

// The unit is recorded before the failure is raised, so a failed attempt still counts. A
// successful one sets state 8, just above the limit of 7 for units that need linking.
void LinkRelink(UnitRecord* unit) {
    linkRelinked.push_back(unit);
    if (linkFailRelink) InternalError("BR", 99);
    unit->state = 8;
}

class BrowserUnitLinkingTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", kLinkSystem);
        Source("Lib", kLinkLib);
        lib = Compile("Lib");
        ASSERT_NE(lib, nullptr) << ::testing::PrintToString(Messages());
        linkRelinked.clear();
        linkFailRelink = false;
        browserLinkServices.relinkUnit = LinkRelink;
    }
    void TearDown() override {
        // Removes the recorder, so later tests in this program do not call it.
        browserLinkServices = {};
        CompileTest::TearDown();
    }
    UnitRecord* lib = nullptr;
};

TEST_F(BrowserUnitLinkingTest, OnlyListedUnitsNotYetLinkedAreRelinked) {
    ASSERT_GT(lib->state, 7);
    MakeSureUnitIsLinked(lib);
    MakeSureUnitIsLinked(nullptr);
    std::vector<std::uint8_t> block(sizeof(UnitRecord), 0);  // state 0, never read
    MakeSureUnitIsLinked(reinterpret_cast<UnitRecord*>(block.data()));
    EXPECT_TRUE(linkRelinked.empty());

    const std::uint8_t state = lib->state;
    // State 4 lies within the range to be linked, so the same unit skipped above is now relinked.
    lib->state = 4;
    MakeSureUnitIsLinked(lib);
    EXPECT_EQ(linkRelinked, std::vector<UnitRecord*>{lib});
    EXPECT_EQ(lib->state, 8);

    // A failure inside is reported and ends only this request.
    lib->state = 4;
    linkFailRelink = true;
    MakeSureUnitIsLinked(lib);
    // One entry from the successful call and one from the failed call.
    EXPECT_EQ(linkRelinked.size(), 2u);
    // The failed relink never reached its state change, so the compiled state is put back by hand.
    lib->state = state;
}

TEST_F(BrowserUnitLinkingTest, ACurrentUnitGoneFromTheListIsDropped) {
    UnitRecord* saved = symtabState.curUnit;
    std::vector<std::uint8_t> block(sizeof(UnitRecord), 0);
    // The zeroed block is not in the unit list, so the pointer must be cleared even though no unit
    // was passed in. A listed unit, tried next, must stay current.
    symtabState.curUnit = reinterpret_cast<UnitRecord*>(block.data());
    MakeSureUnitIsLinked(nullptr);
    EXPECT_EQ(symtabState.curUnit, nullptr);
    symtabState.curUnit = lib;
    MakeSureUnitIsLinked(nullptr);
    EXPECT_EQ(symtabState.curUnit, lib);
    symtabState.curUnit = saved;
}

}  // namespace
