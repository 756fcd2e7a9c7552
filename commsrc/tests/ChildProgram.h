// Test programs that run a fixture program of their own: the folder of the test binaries, and a
// child started there with this program's standard handles, waited for and judged by its exit code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace testchild {

// The full path of the running test program.
inline std::string selfPath() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

// The folder of the running test program, with its trailing backslash.
inline std::string binDir() {
    std::string s = selfPath();
    return s.substr(0, s.rfind('\\') + 1);
}

// How a child is started and waited for.
struct ChildStart {
    // The program; empty: the first word of the command line names it.
    std::string exe;
    std::string cmd;
    std::string dir;
    // The child's standard handles (inherited).
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD waitMs = 300000;
    // Whether a child still running after the wait is ended (with exit code 99).
    bool endWhenLate = false;
};

// How a child went.
struct ChildOutcome {
    bool started = false;
    // The OS error of a start that failed.
    DWORD startError = 0;
    bool ended = false;
    DWORD exitCode = 0xDEAD;
};

inline ChildOutcome startChild(ChildStart s) {
    ChildOutcome o;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = s.in;
    si.hStdOutput = s.out;
    si.hStdError = s.err;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(s.exe.empty() ? nullptr : s.exe.c_str(), s.cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        s.dir.c_str(), &si, &pi)) {
        o.startError = GetLastError();
        return o;
    }
    o.started = true;
    o.ended = WaitForSingleObject(pi.hProcess, s.waitMs) == WAIT_OBJECT_0;
    if (!o.ended && s.endWhenLate) TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &o.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return o;
}

// Runs exe with the command line cmd in dir and answers its exit code, 0xDEAD when it could not
// start. The child's own watchdog ends a stuck scenario well before the five minutes waited here.
inline DWORD runChild(const std::string& exe, std::string cmd, const std::string& dir) {
    ChildStart s;
    s.exe = exe;
    s.cmd = std::move(cmd);
    s.dir = dir;
    return startChild(std::move(s)).exitCode;
}

// Runs the running test again, alone, in a child of this program with VARIABLE set to 1 (a setting the
// library reads once per process), and answers the child's exit code. The test's body sees the
// variable and checks; without it, it only runs itself so. GoogleTest's sharding is not passed on, or
// the child's one test could fall to another shard and the child run nothing; a skip in the child
// fails it under CI (SKIP_OR_FAIL_MISSING), so 0 says that the child checked.
inline DWORD runThisTestInChild(const char* variable) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string exe = selfPath();
    const std::string cmd = "\"" + exe + "\" --gtest_filter=" + test->test_suite_name() + "." + test->name();
    const char* sharding[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
    std::string kept[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        char value[32] = "";
        DWORD n = GetEnvironmentVariableA(sharding[i], value, sizeof value);
        had[i] = n > 0 && n < sizeof value;
        kept[i] = value;
        SetEnvironmentVariableA(sharding[i], nullptr);
    }
    SetEnvironmentVariableA(variable, "1");
    const DWORD code = runChild(exe, cmd, binDir());
    SetEnvironmentVariableA(variable, nullptr);
    for (int i = 0; i < 2; ++i)
        if (had[i]) SetEnvironmentVariableA(sharding[i], kept[i].c_str());
    return code;
}

}  // namespace testchild
