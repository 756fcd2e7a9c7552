// Statement steps of a real debuggee with line information under the real server: the scenario
// runs stmt_step_scenarios.exe in a process of its own (the server's DESTRUCT ends it) and passes
// by its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProgram.h"

TEST(StmtStepScenarios, StepsEndOnLineStartsOverStraightLinesCallsStubsAndRecursion) {
    std::string dir = testchild::binDir();
    std::string exe = dir + "stmt_step_scenarios.exe";
    EXPECT_EQ(testchild::runChild(exe, "\"" + exe + "\"", dir), 0u);
}
