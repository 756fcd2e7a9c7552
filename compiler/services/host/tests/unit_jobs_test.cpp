// The get-unit jobs: loaded units found (through a namespace prefix too), look-up only never
// compiling, a unit compiled for the IDE, failures silent, the caller's options kept.

#include <gtest/gtest.h>

#include <string>

#include "dir_search.h"
#include "job_fixture.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_jobs.h"
#include "unit_list.h"
#include "x87_control.h"

namespace {

class UnitJobsTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        host.Add("C:\\src\\B.pas", "unit B;\ninterface\nuses A;\nimplementation\nend.\n");
        host.Add("C:\\src\\Bad.pas", "unit Bad;\ninterface\nimplementation\nbegin\n  X := 1;\nend.\n");
        host.Add("C:\\src\\Qual.D.pas", "unit Qual.D;\ninterface\nimplementation\nend.\n");
        Source("Q", "program Q;\nuses A, Qual.D;\nbegin\nend.\n");
        CompileResult result{};
        CompilerCompileCmdLine(kOptions, "Q", &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        Forget();
    }
};

TEST_F(UnitJobsTest, LoadedUnitsAreFoundAndLookUpOnlyNeverCompiles) {
    EXPECT_EQ(CompilerGetUnitCmdLine(kOptions, "", "A", 0, 1), UnitFindByAlias("A"));
    EXPECT_EQ(CompilerGetUnitCmdLine(kOptions, "", "B", 0, 1), nullptr);
    EXPECT_TRUE(host.progress.empty());
    // A plain name through a namespace prefix.
    NewDirs(kNamespaceList, "Other;Qual");
    UnitRecord* d = CompilerGetUnitCmdLine(kOptions, "", "D", 0, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, UnitFindByAlias("Qual.D"));
    EXPECT_EQ(CompilerGetUnitSymbolCmdLine(kOptions, "", "A", 0, 1), UnitFindByAlias("A")->unitSym);
}

TEST_F(UnitJobsTest, AUnitIsCompiledForTheIdeSilentlyWithTheCallersOptionsAndControlWordKept) {
    compOptions.imageBase = 0x12340000;
    std::uint16_t saved = CurrentX87ControlWord();
    SetX87ControlWord(0x027F);
    UnitRecord* b = CompilerGetUnitCmdLine(kOptions, "", "B", 0, 0);
    std::uint16_t after = CurrentX87ControlWord();
    Symbol* badSymbol = CompilerGetUnitSymbolCmdLine(kOptions, "", "Bad", 0, 0);
    SetX87ControlWord(saved);
    EXPECT_EQ(after, 0x027F);
    EXPECT_EQ(compOptions.imageBase, 0x12340000u);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, UnitFindByAlias("B"));
    EXPECT_EQ(b->state, 8);
    EXPECT_TRUE(Progress(1, "B.pas"));
    // The failed compile answers null and sends nothing to the host.
    EXPECT_EQ(badSymbol, nullptr);
    EXPECT_TRUE(Progress(1, "Bad.pas"));
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

}  // namespace
