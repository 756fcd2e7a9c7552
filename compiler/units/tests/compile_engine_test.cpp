// The compile engine over in-memory sources: units compiled in dependency order without parser
// recursion, units using each other from their implementations, the stack's entry kinds, the
// completion of units and the clean-up of a job.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compile_engine.h"
#include "engine_fixture.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

constexpr std::uint32_t kCompletedThisBuild = 0x80000000u;

// Keeps each file once, at the place of its first compiling report, since one file may report
// progress many times.
std::vector<std::string> ProgressFiles(const RecordingHost& host) {
    std::vector<std::string> files;
    for (const HostProgress& p : host.progress)
        if (p.kind == kProgressCompiling && std::find(files.begin(), files.end(), p.fileName) == files.end())
            files.push_back(p.fileName);
    return files;
}

TEST_F(EngineTest, UsedUnitsCompileBeforeTheirUsersAndEndComplete) {
    AddRuntimeUnits();
    // CA is computed from CB, so A's interface can't be finished until B's is: the chain P, A, B
    // has to be compiled from its far end.
    Source("P", "program P; uses A; begin end.");
    Source("A", "unit A; interface uses B; const CA = CB + 1; implementation end.");
    Source("B", "unit B; interface const CB = 1; implementation end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    // System and SysInit are completed units too; only the three units of this test are kept for
    // the comparison.
    std::vector<std::string> userUnits;
    for (const std::string& n : completed)
        if (n == "A" || n == "B" || n == "P") userUnits.push_back(n);
    // CompileMain fills the list by walking unitList after the engine returns, so the order
    // compared here is the order of that list.
    EXPECT_EQ(userUnits, (std::vector<std::string>{"B", "A", "P"}));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        UnitRecord* unit = Listed(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, 8);
        EXPECT_NE(unit->flags & kCompletedThisBuild, 0u);
        EXPECT_EQ(host.files.count(std::string(name) + ".xqu"), 1u) << "its unit file is written";
    }
    // The program is reached through the pointer CompileMain took from its context, not through a
    // lookup by name.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->state, 8);
    EXPECT_NE(main->flags & kCompletedThisBuild, 0u);
    std::vector<std::string> progress = ProgressFiles(host);
    for (const char* file : {"P.pas", "A.pas", "B.pas"})
        EXPECT_NE(std::find(progress.begin(), progress.end(), file), progress.end()) << file;
    // A finished run must have taken every entry off the stack; one left over would mean a use or
    // a compile that was never answered.
    EXPECT_EQ(g_cxStack, nullptr);
}

TEST_F(EngineTest, UnitsUsingEachOtherFromTheirImplementationsBothCompile) {
    AddRuntimeUnits();
    Source("P", "program P; uses A; begin end.");
    // The cycle can be resolved because both uses clauses stand in the implementations: XA needs
    // CB and XB needs CA, and each of those is an interface constant that depends on nothing else.
    Source("A", "unit A; interface const CA = 1; implementation uses B; const XA = CB; end.");
    Source("B", "unit B; interface const CB = 2; implementation uses A; const XB = CA; end.");
    ASSERT_EQ(CompileMain("P"), 0) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        UnitRecord* unit = Listed(name);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->state, 8);
    }
    EXPECT_EQ(g_cxStack, nullptr);
}

}  // namespace
