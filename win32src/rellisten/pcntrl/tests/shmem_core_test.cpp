// The listener with its process-control core, started by the shared-memory client as the root
// kernel starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Runs the probe, which is beside the installed listener, and answers what it printed.
std::string runCoreProbe(const std::string& arg) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    dir = dir.substr(0, dir.find_last_of("\\/"));
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead, outWrite;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return "no pipe";
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    std::string cmd = "\"" + dir + "\\pcntrl_core_probe.exe\" " + arg;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(outWrite);
    if (!ok) {
        CloseHandle(outRead);
        return "probe did not start";
    }
    std::string out;
    char buf[256];
    DWORD got = 0;
    while (ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got > 0)
        for (DWORD i = 0; i < got; ++i)
            if (buf[i] != '\r') out += buf[i];
    WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(outRead);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return out;
}

TEST(ShMemCore, InitIsAnsweredWithItsCodeAndThreeZeroWords) {
    EXPECT_EQ(runCoreProbe("init"), "init ok\nreply 00000001 00000000 00000000 00000000\n");
}

TEST(ShMemCore, DestructEndsTheWorkerWithMinusOne) {
    EXPECT_EQ(runCoreProbe("destruct"), "init ok\ngone 4294967295\n");
}

// The worker ends through its assertion report: exit code the report's line, never -1 or 0.
TEST(ShMemCore, CodesThatAreNoCommandEndTheWorkerWithoutReply) {
    for (const char* code : {"0", "22", "26", "38", "43"}) {
        std::string out = runCoreProbe(code);
        unsigned exitCode = 0;
        ASSERT_EQ(std::sscanf(out.c_str(), "init ok\ngone %u", &exitCode), 1) << code << ": " << out;
        EXPECT_NE(exitCode, 0u) << code;
        EXPECT_NE(exitCode, 0xFFFFFFFFu) << code;
        EXPECT_EQ(out.find("reply"), std::string::npos) << code;
    }
}

}  // namespace
