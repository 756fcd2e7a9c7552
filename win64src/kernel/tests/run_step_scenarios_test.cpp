// Real debuggees run and stepped under the real server: each scenario runs run_step_scenarios.exe
// in a process of its own (the server's DESTRUCT ends it) and passes by its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProgram.h"

namespace {

using testchild::binDir;

DWORD runScenario(const std::string& scenario) {
    std::string dir = binDir();
    std::string exe = dir + "run_step_scenarios.exe";
    std::string cmd = "\"" + exe + "\" " + scenario + " \"" + dir + "dbgee_runstep.lst\"";
    return testchild::runChild(exe, cmd, dir);
}

}  // namespace

TEST(RunStepScenarios, RunsFromInsertedInt3sStepTheThreadOffThemAndLeaveDeletedOnesOut) {
    EXPECT_EQ(runScenario("run"), 0u);
}

TEST(RunStepScenarios, InstructionStepsMoveByTheListedLengthsAndStepOverTheCall) { EXPECT_EQ(runScenario("step"), 0u); }

TEST(RunStepScenarios, BreakpointsThatDoNotStopAreSteppedOffAndStayInPlace) { EXPECT_EQ(runScenario("nostop"), 0u); }
