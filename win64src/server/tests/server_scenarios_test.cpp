// The real debug server driven from the kernel's side: each scenario runs in a host process of its
// own (the server ends its host after DESTRUCT) and passes when that host exits with code 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProgram.h"

namespace {

using testchild::binDir;

DWORD runScenario(const std::string& args) {
    std::string exe = binDir() + "brevkern64.exe";
    std::string cmd = "\"" + exe + "\" -harness " + args;
    return testchild::runChild(exe, cmd, binDir());
}

}  // namespace

TEST(ServerScenarios, ReadyByteWaitsForTheSentinelAndCommandsAreAnsweredInOrder) {
    EXPECT_EQ(runScenario("ready"), 0u);
}

TEST(ServerScenarios, StartedProcessSeesItsArgumentsAndReportsEveryEventOnce) { EXPECT_EQ(runScenario("start"), 0u); }

TEST(ServerScenarios, DefaultDispositionsHandleBreakpointsButNotFaults) { EXPECT_EQ(runScenario("exceptions"), 0u); }

TEST(ServerScenarios, SingleStepStopsAtTheNextListedInstruction) {
    EXPECT_EQ(runScenario("step \"" + binDir() + "dbgee_stepper.lst\""), 0u);
}

TEST(ServerScenarios, CommandsAreAnsweredWithoutTheStartEvent) {
    EXPECT_EQ(runScenario("stepquiet \"" + binDir() + "dbgee_stepper.lst\""), 0u);
}

TEST(ServerScenarios, MemoryRegistersAndDebugRegistersRoundTrip) { EXPECT_EQ(runScenario("memory"), 0u); }

TEST(ServerScenarios, StopBreaksARunningProcessAndKillEndsIt) { EXPECT_EQ(runScenario("stopkill"), 0u); }

TEST(ServerScenarios, DetachReportsAMadeUpExitAndTheProcessRunsOn) { EXPECT_EQ(runScenario("detach"), 0u); }

TEST(ServerScenarios, AttachAndDetachLeaveTheProcessRunning) { EXPECT_EQ(runScenario("attach"), 0u); }

TEST(ServerScenarios, ProcessListHoldsTheDebuggeeAndTheHost) { EXPECT_EQ(runScenario("list"), 0u); }
