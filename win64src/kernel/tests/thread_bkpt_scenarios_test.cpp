// Several threads through one breakpoint in a real debuggee under the real server: the scenario
// runs thread_bkpt_scenarios.exe in a process of its own (the server's DESTRUCT ends it) and
// passes by its exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ChildProgram.h"

namespace {

// Twenty debuggees in turn: a hit lost, a thread resumed off its instruction or a stop that is
// no hit in any one of them fails the scenario.
TEST(ThreadBreakpointScenarios, EveryHitOfFourThreadsIsReportedAtTheBreakpointInEachOfTwentyRuns) {
    std::string dir = testchild::binDir();
    std::string exe = dir + "thread_bkpt_scenarios.exe";
    EXPECT_EQ(testchild::runChild(exe, "\"" + exe + "\" 20", dir), 0u);
}

}  // namespace
