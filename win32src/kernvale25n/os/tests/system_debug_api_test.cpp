// The operating system's binding of the debug seam in the x86_64 build, on a real 64-bit debuggee
// (this test program): the events arrive converted to the 32-bit records, and a debuggee stopped
// at its loader breakpoint can be terminated with an exit code of our choosing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "NatDebugApi.h"

namespace {

TEST(NatSystemDebugApi, DebugsAProgramFromItsStartToItsTermination) {
    kvn::NatDebugApi& api = kvn::natDebugApi();
    char self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::string cmd = std::string("\"") + self + "\" --gtest_list_tests";
    kvn::NatStartedProcess p;
    ASSERT_TRUE(api.createProcess(self, cmd.data(), kvn::kW32DebugOnlyThisProcess, nullptr, nullptr, p))
        << api.lastError();

    kvn::W32DebugEvent ev{};
    ASSERT_TRUE(api.waitForDebugEvent(ev, 30000)) << api.lastError();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32CreateProcessEvent);
    EXPECT_EQ(ev.dwProcessId, p.processId);
    EXPECT_EQ(ev.dwThreadId, p.threadId);
    EXPECT_NE(ev.u.CreateProcessInfo.lpBaseOfImage, 0u);
    int dlls = 0;
    bool atLoaderBreak = false;
    while (!atLoaderBreak) {
        ASSERT_TRUE(api.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, kvn::kW32DbgContinue));
        ASSERT_TRUE(api.waitForDebugEvent(ev, 30000)) << api.lastError();
        ASSERT_NE(ev.dwDebugEventCode, kvn::kW32ExitProcessEvent);
        if (ev.dwDebugEventCode == kvn::kW32LoadDllEvent) ++dlls;
        atLoaderBreak = ev.dwDebugEventCode == kvn::kW32ExceptionEvent &&
                        ev.u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32Breakpoint;
    }
    EXPECT_GT(dlls, 0);
    EXPECT_EQ(ev.u.Exception.dwFirstChance, 1u);

    ASSERT_TRUE(api.terminateProcess(p.hProcess, 99)) << api.lastError();
    for (int i = 0; i < 100 && ev.dwDebugEventCode != kvn::kW32ExitProcessEvent; ++i) {
        ASSERT_TRUE(api.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, kvn::kW32DbgContinue));
        ASSERT_TRUE(api.waitForDebugEvent(ev, 30000)) << api.lastError();
    }
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExitProcessEvent);
    EXPECT_EQ(ev.u.ExitProcess.dwExitCode, 99u);
    api.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, kvn::kW32DbgContinue);
    uint32_t code = 0;
    ASSERT_TRUE(api.getExitCodeProcess(p.hProcess, &code));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(api.closeHandle(p.hThread));
    EXPECT_TRUE(api.closeHandle(p.hProcess));
}

}  // namespace
