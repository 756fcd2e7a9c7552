// The kernel library in a host process of its own: each scenario runs the test host's kernel mode
// beside the real server, the stand-in server or no server, and passes by the host's exit code.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ChildProgram.h"

namespace {

using testchild::binDir;

// What is left of one run of the host: its exit code and the whole text of its log, which is empty
// if the host wrote no file.
struct Outcome {
    DWORD exitCode;
    std::string log;
};

// Runs brevkern64.exe -kernel <scenario> in the given folder of the binaries, with the stand-in
// script (when not null) in its environment.
Outcome runScenario(const std::string& folder, const std::string& scenario, const char* script = nullptr) {
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // The process id keeps test programs that run at the same time apart. Runs of the same
    // scenario in one program share the name, as the failedstart runs do.
    std::string log = std::string(tmp) + "kernel_" + scenario + "_" + std::to_string(GetCurrentProcessId()) + ".log";
    // A log left by an earlier run with this name could otherwise satisfy a search for a message
    // that the present run never wrote.
    DeleteFileA(log.c_str());
    std::string dir = binDir() + folder;
    std::string exe = dir + "brevkern64.exe";
    std::string cmd = "\"" + exe + "\" -kernel " + scenario + " \"" + log + "\"";
    // The child takes its environment from this process, so the variable is set before the start
    // and removed afterwards; a script left behind would reach whatever this program starts next.
    SetEnvironmentVariableA("BREVSRV_STANDIN", script ? script : "");
    Outcome out{testchild::runChild(exe, cmd, dir), {}};
    SetEnvironmentVariableA("BREVSRV_STANDIN", nullptr);
    // The log is read after runChild has returned the exit code, when the host is done writing. A
    // file that cannot be opened gives an empty text and no error.
    std::ifstream in(log, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.log = s.str();
    return out;
}

// The host's exit code of -1 as it appears in an unsigned DWORD.
constexpr DWORD kFailedStart = 0xFFFFFFFF;

}  // namespace

TEST(KernelScenarios, RealServerStartsWithCheckDr6ListsTheHostAndEndsOnDestruct) {
    EXPECT_EQ(runScenario("", "real").exitCode, 0u);
}

TEST(KernelScenarios, WithoutTheServerNothingWaitsAndTheHostEndsWithMinusOne) {
    Outcome o = runScenario("noserver\\", "failedstart");
    EXPECT_EQ(o.exitCode, kFailedStart);
    EXPECT_NE(o.log.find("internal start failed"), std::string::npos);
    // An empty log would pass this check as well; the search above, which needs a message to be
    // present, rules that out.
    EXPECT_EQ(o.log.find("block on sentinel start"), std::string::npos);
}

TEST(KernelScenarios, ServerThatIsNeverReadyFailsTheStart) {
    // Both scripts must end in the same way, so the script's name is added to each failure message
    // to tell the passes apart.
    for (const char* script : {"eof", "badready"}) {
        Outcome o = runScenario("standin\\", "failedstart", script);
        EXPECT_EQ(o.exitCode, kFailedStart) << script;
        EXPECT_NE(o.log.find("internal start failed"), std::string::npos) << script;
    }
}

TEST(KernelScenarios, WaitingWithNothingToWaitFor) { EXPECT_EQ(runScenario("standin\\", "wait").exitCode, 0u); }

TEST(KernelScenarios, OneEventPerCallUnknownProcessesDroppedStrayMessageIgnored) {
    EXPECT_EQ(runScenario("standin\\", "events", "events=7.8.9.x").exitCode, 0u);
}

TEST(KernelScenarios, HostMessageLoopTakesTheEventsThroughTheWindow) {
    EXPECT_EQ(runScenario("standin\\", "pump", "events=5.6").exitCode, 0u);
}

TEST(KernelScenarios, ProcessListsWithAWideIdAndWithoutEntries) {
    EXPECT_EQ(runScenario("standin\\", "procs").exitCode, 0u);
}

TEST(KernelScenarios, RealDebuggeesLiveTheirLivesUnderTheRealServer) {
    Outcome o = runScenario("", "life");
    EXPECT_EQ(o.exitCode, 0u);
}

TEST(KernelScenarios, CallStackOfAProgramWithoutSymbolsThroughItsUnwindData) {
    Outcome o = runScenario("", "callstack");
    EXPECT_EQ(o.exitCode, 0u);
}

TEST(KernelScenarios, RealDebuggeesWithOptionsDetachAndAttach) {
    Outcome o = runScenario("", "lifeoptions");
    EXPECT_EQ(o.exitCode, 0u);
}
TEST(KernelScenarios, RealDebuggeesModulesStopAtTheirLoadAndLeaveAtTheirUnload) {
    Outcome o = runScenario("", "images");
    EXPECT_EQ(o.exitCode, 0u);
}

TEST(KernelScenarios, ASpinningDebuggeeStopsThroughTheServersBreakIn) {
    Outcome o = runScenario("", "stop");
    EXPECT_EQ(o.exitCode, 0u);
}
