// The client's breakpoint objects in real debuggees with line information under the real server:
// each scenario runs bkpt_scenarios.exe in a process of its own (the server's DESTRUCT ends it) and
// passes by its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProgram.h"

namespace {

DWORD runBkptScenario(const std::string& scenario) {
    std::string dir = testchild::binDir();
    std::string exe = dir + "bkpt_scenarios.exe";
    return testchild::runChild(exe, "\"" + exe + "\" " + scenario, dir);
}

}  // namespace

TEST(BreakpointScenarios, SourceAndExceptionBreakpointsBindToLinesAndRoutinesAsModulesComeAndGo) {
    EXPECT_EQ(runBkptScenario("source"), 0u);
}
