// The hook procedures in another process against a real session window: a fixture program calls
// them, from a test library built of the kernel's own hook sources, with records as the system
// makes them, while this thread's session window takes what they forward. A debugged process's
// messages land in its event log; an undebugged one is refused once and forwards nothing more;
// messages to the session's window or without a window are never sent.
//
// The hooks find the session by its window class, and other test programs running beside this one
// start sessions of their own: the session and the fixture program live on a desktop of this
// test's own, where the session's window is the only one of its class.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProgram.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "NatTraceCapture.h"
#include "W32Proc.h"

namespace {

class WMHooksWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktopName = "kvn-wmhook-" + std::to_string(GetCurrentProcessId());
        desktop = CreateDesktopA(desktopName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        ASSERT_NE(desktop, nullptr) << "a desktop of the test's own: " << GetLastError();
    }
    void TearDown() override {
        if (desktop) CloseDesktop(desktop);
    }
    // Runs body with a started session on a thread of the test's desktop (a thread that already
    // has windows cannot change desktops), and ends the session there.
    void onOwnDesktop(const std::function<void()>& body) {
        std::thread worker([&] {
            ASSERT_TRUE(SetThreadDesktop(desktop)) << GetLastError();
            session = new kvn::NatSession;
            kvn::NatSession::setCurrent(session);
            if (session->start(&client, DbkEventSync_MSGLOOP, nullptr) == S_OK && session->syncHandler()->window())
                body();
            else
                ADD_FAILURE() << "the session did not start with its window";
            session->destruct();
            session->Release();
        });
        worker.join();
    }
    // Runs the fixture program with the test library; with debugged, the session debugs it (as
    // far as its hook records go). Its output while this thread serves the window, "" when it did
    // not end well.
    std::string runHookedProgram(bool debugged) {
        const std::string dir = testchild::binDir();
        std::string cmd = "\"" + dir + "kvn_wmhook_prog.exe\" \"" + dir + "kvn_wmhook_lib.dll\"";
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return "";
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.lpDesktop = desktopName.data();
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = writeEnd;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        const BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                            dir.c_str(), &si, &pi);
        CloseHandle(writeEnd);
        if (!started) {
            CloseHandle(readEnd);
            ADD_FAILURE() << "the fixture program did not start: " << GetLastError();
            return "";
        }
        if (debugged) {
            proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
            proc->procInfo.processId = pi.dwProcessId;
            session->acceptProcess(proc, 0, false, nullptr);
        }
        ResumeThread(pi.hThread);
        // The forwarded records are sent to this thread's window: it serves them while it waits.
        const DWORD until = GetTickCount() + 60000;
        bool ended = false;
        while (!ended && GetTickCount() < until) {
            const DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 100, QS_ALLINPUT | QS_SENDMESSAGE);
            ended = w == WAIT_OBJECT_0;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        DWORD code = 0xDEAD;
        if (!ended) TerminateProcess(pi.hProcess, 99);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        std::string out;
        char buf[256];
        DWORD n = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
        CloseHandle(readEnd);
        EXPECT_EQ(code, 0u) << "the fixture program: 3 no library, 4 no export, 5 no session window";
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    std::string desktopName;
    HDESK desktop = nullptr;
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
    kvn::W32Proc* proc = nullptr;
};

TEST_F(WMHooksWineTest, ADebuggedProcesssMessagesReachItsEventLog) {
    onOwnDesktop([&] {
        EXPECT_EQ(runHookedProgram(true), "111") << "the session takes every record";
        ASSERT_NE(proc, nullptr);
        struct Want {
            DbkEvTy_t kind;
            uint32_t msg, wParam, lParam;
        } wants[] = {{DbkEv_WM_SENT, WM_PAINT, 0x1111, 0x2222}, {DbkEv_WM_POSTED, WM_TIMER, 0x3333, 0x4444}};
        for (const Want& w : wants) {
            DbkLogEvent ev{};
            ev.structSize = sizeof ev;
            BOOL more = FALSE;
            ASSERT_EQ(proc->getNextEvent(&ev, &more), S_OK);
            ASSERT_TRUE(more);
            EXPECT_EQ(ev.evTy, w.kind);
            // The record keeps the 32-bit debuggee's words: sent flag, window, message, wParam, lParam.
            uint32_t words[5];
            std::memcpy(words, &ev.data, sizeof words);
            EXPECT_EQ(words[0], w.kind == DbkEv_WM_SENT ? 1u : 0u);
            EXPECT_EQ(words[1], 0x1234u);
            EXPECT_EQ(words[2], w.msg);
            EXPECT_EQ(words[3], w.wParam);
            EXPECT_EQ(words[4], w.lParam);
        }
        DbkLogEvent ev{};
        ev.structSize = sizeof ev;
        BOOL more = TRUE;
        EXPECT_EQ(proc->getNextEvent(&ev, &more), S_OK);
        EXPECT_FALSE(more) << "nothing for the session's window or a message without a window";
    });
}

TEST_F(WMHooksWineTest, AnUndebuggedProcessIsRefusedOnceAndForwardsNothingMore) {
    onOwnDesktop([&] {
        NatTraceCapture trace;
        EXPECT_EQ(runHookedProgram(false), "000");
        size_t refused = 0;
        for (const std::string& line : trace.lines()) refused += line.find("ignoring  WM_COPYDATA from pId") == 0;
        EXPECT_EQ(refused, 1u);
    });
}

}  // namespace
