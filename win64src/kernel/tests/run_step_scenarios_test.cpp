// Real debuggees run and stepped under the real server: each scenario runs run_step_scenarios.exe
// in a process of its own (the server's DESTRUCT ends it) and passes by its exit code.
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

DWORD runScenario(const std::string& scenario) {
    std::string dir = binDir();
    std::string exe = dir + "run_step_scenarios.exe";
    std::string cmd = "\"" + exe + "\" " + scenario + " \"" + dir + "dbgee_runstep.lst\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi))
        return 0xDEAD;
    // The program's own watchdog ends a stuck scenario well before this.
    WaitForSingleObject(pi.hProcess, 300000);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

}  // namespace

TEST(RunStepScenarios, RunsFromInsertedInt3sStepTheThreadOffThemAndLeaveDeletedOnesOut) {
    EXPECT_EQ(runScenario("run"), 0u);
}

TEST(RunStepScenarios, InstructionStepsMoveByTheListedLengthsAndStepOverTheCall) { EXPECT_EQ(runScenario("step"), 0u); }

TEST(RunStepScenarios, BreakpointsThatDoNotStopAreSteppedOffAndStayInPlace) { EXPECT_EQ(runScenario("nostop"), 0u); }
