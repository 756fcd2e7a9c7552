// The real debug server driven from the kernel's side: each scenario runs in a host process of its
// own (the server ends its host after DESTRUCT) and passes when that host exits with code 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

std::string binDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.rfind('\\') + 1);
}

DWORD runScenario(const std::string& args) {
    std::string exe = binDir() + "brevkern64.exe";
    std::string cmd = "\"" + exe + "\" -harness " + args;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, binDir().c_str(), &si, &pi))
        return 0xDEAD;
    // The host's own watchdog ends a stuck scenario well before this.
    WaitForSingleObject(pi.hProcess, 300000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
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
