// Message-loop mode: the hidden synchronisation window, waits for kernel messages on the window's
// thread and elsewhere, dispatch of 1814-1826, the debug-event thread record's end, and the
// session's own procedure behind the window.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>
#include <vector>

#include "DbgEvThread.h"
#include "DbkEventSyncHandler.h"
#include "LogEvMgr.h"
#include "NatRecordingClient.h"
#include "SynchWndProc.h"
#include "W32Proc.h"
#include "XenoNotify.h"

namespace {

class NatWindowSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        ASSERT_EQ(session->start(&client, DbkEventSync_MSGLOOP, nullptr), S_OK);
        window = static_cast<HWND>(session->syncHandler()->window());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        session->destruct();
        session->Release();
    }
    bool queued(UINT msg) {
        MSG m;
        return PeekMessageA(&m, window, msg, msg, PM_NOREMOVE) != FALSE;
    }
    BOOL wait(uint32_t timeout) {
        BOOL waiting = 2;
        EXPECT_EQ(session->waitForNextCallback(timeout, &waiting), S_OK);
        return waiting;
    }

    NatRecordingWindowProc proc;
    NatRecordingClient client;
    kvn::NatSession* session = nullptr;
    HWND window = nullptr;
};

TEST_F(NatWindowSyncTest, TheWindowIsTheSessionsOwnAndTheNestingClientSeesIt) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    EXPECT_STREQ(name, "QRMDBKSYNCHWND-NAT");
    GetWindowTextA(window, name, sizeof name);
    EXPECT_STREQ(name, "DBK");
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_FALSE(IsWindowVisible(window));
    ASSERT_NE(client.kernelSide, nullptr);
    EXPECT_EQ(client.kernelSide->syncWindow(), window);
}

TEST_F(NatWindowSyncTest, AQueuedKernelMessageIsSeenWithoutBeingTaken) {
    EXPECT_FALSE(wait(0));
    ASSERT_TRUE(PostMessageA(window, 1814, 1, 2));
    EXPECT_TRUE(wait(0));
    EXPECT_TRUE(wait(50));
    EXPECT_TRUE(queued(1814));
    EXPECT_TRUE(proc.calls.empty());
}

TEST_F(NatWindowSyncTest, ProcessEventsDispatchesTheKernelRangeInOrder) {
    for (UINT msg : {1813u, 1826u, 1814u, 1827u, 1820u}) ASSERT_TRUE(PostMessageA(window, msg, msg, 0));
    ASSERT_EQ(session->processEvents(), S_OK);
    ASSERT_EQ(proc.calls.size(), 3u);
    EXPECT_EQ(proc.calls[0].msg, 1826u);
    EXPECT_EQ(proc.calls[1].msg, 1814u);
    EXPECT_EQ(proc.calls[2].msg, 1820u);
    EXPECT_EQ(proc.calls[0].window, window);
    EXPECT_EQ(proc.calls[2].wParam, 1820u);
    EXPECT_TRUE(queued(1813));
    EXPECT_TRUE(queued(1827));
    EXPECT_FALSE(wait(0));
    MSG m;
    while (PeekMessageA(&m, window, 0, 0, PM_REMOVE)) {}
}

TEST_F(NatWindowSyncTest, AnotherThreadIsAnsweredFalseAtOnce) {
    ASSERT_TRUE(PostMessageA(window, 1814, 0, 0));
    BOOL waiting = TRUE;
    HRESULT hr = E_FAIL;
    auto begin = std::chrono::steady_clock::now();
    std::thread other([&] {
        hr = session->waitForNextCallback(5000, &waiting);
        session->processEvents();
    });
    other.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2500));
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(waiting);
    EXPECT_TRUE(proc.calls.empty());
    EXPECT_TRUE(queued(1814));
    EXPECT_TRUE(wait(0));
}

TEST_F(NatWindowSyncTest, AFiniteWaitCrossedByAnotherMessageRunsItsTime) {
    std::thread poster([this] {
        Sleep(50);
        PostMessageA(window, WM_USER + 7, 0, 0);
    });
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait(200));
    auto waited = std::chrono::steady_clock::now() - begin;
    poster.join();
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_TRUE(queued(WM_USER + 7));
}

TEST_F(NatWindowSyncTest, WaitsEndWithAKernelMessageFromTheEventThread) {
    // The timer of an earlier finite wait has fired; an infinite wait must not end by it.
    EXPECT_FALSE(wait(10));
    std::thread poster([this] {
        Sleep(30);
        PostMessageA(window, WM_USER + 8, 0, 0);
        Sleep(30);
        session->syncHandler()->post(1815, 3, 4);
    });
    EXPECT_TRUE(wait(INFINITE));
    poster.join();
    ASSERT_EQ(session->processEvents(), S_OK);
    ASSERT_EQ(proc.calls.size(), 1u);
    EXPECT_EQ(proc.calls[0].msg, 1815u);
    EXPECT_EQ(proc.calls[0].lParam, 4);
}

uint32_t natEventThreadNeverEnds(kvn::DbgEvThread&) {
    for (;;) Sleep(10);
}

uint32_t natEventThreadEndsWhenAsked(kvn::DbgEvThread& rec) {
    while (rec.running.load() != 0) kvn::WaitForSingleObject(rec.wakeEvent, 10);
    return 7;
}

TEST_F(NatWindowSyncTest, AnEventThreadThatDoesNotEndIsTerminatedWithCode42) {
    const struct {
        kvn::DbgEvThread::ThreadProc proc;
        DWORD exitCode;
    } cases[] = {{natEventThreadNeverEnds, 42}, {natEventThreadEndsWhenAsked, 7}};
    for (const auto& c : cases) {
        auto* rec = new kvn::DbgEvThread(2, "ev32", *session, c.proc);
        ASSERT_NE(rec->threadHandle, nullptr);
        HANDLE thread = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), rec->threadHandle, GetCurrentProcess(), &thread, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        EXPECT_EQ(rec->started.load(), 0u);  // made suspended
        ResumeThread(rec->threadHandle);
        while (rec->started.load() == 0) Sleep(1);
        delete rec;
        ASSERT_EQ(WaitForSingleObject(thread, 2000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, c.exitCode);
        CloseHandle(thread);
    }
}

// The session's own window procedure behind the window: kernel messages posted during an API call
// wait for the next kernel message, and hook records come only from debugged processes at their
// own size.
std::vector<uint32_t>& natWindowStarts() {
    static std::vector<uint32_t> v;
    return v;
}

class NatWindowDispatchTest : public NatWindowSyncTest {
protected:
    void SetUp() override {
        NatWindowSyncTest::SetUp();
        kvn::fillWindowHooks(kvn::backEnd());  // in the recorder's place
        natWindowStarts().clear();
        kvn::natXenoProcStart = [](kvn::NatSession&, uint32_t pid) { natWindowStarts().push_back(pid); };
    }
    void TearDown() override {
        kvn::natXenoProcStart = kvn::xenoWindowStart();
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        NatWindowSyncTest::TearDown();
    }
};

TEST_F(NatWindowDispatchTest, MessagesPostedDuringAnApiCallRunAfterTheNextKernelMessageInOrder) {
    session->inApi = true;
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_XENO_PROC_START, 0, 1));
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_XENO_PROC_START, 0, 2));
    ASSERT_TRUE(session->syncHandler()->processEvents());
    EXPECT_TRUE(natWindowStarts().empty());
    session->inApi = false;
    ASSERT_TRUE(PostMessageA(window, kvn::DBK_EV_CHECK_QUEUE, 0, 0));
    ASSERT_TRUE(session->syncHandler()->processEvents());
    EXPECT_EQ(natWindowStarts(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(NatWindowDispatchTest, AHookRecordIsTakenOnlyFromADebuggedProcessAtItsOwnSize) {
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    p->procInfo.processId = 0x700;
    session->acceptProcess(p, 0, false, nullptr);
    struct Case {
        uint32_t pid;
        DWORD cbData;
        LRESULT answer;
    } cases[] = {{0x700, 28, TRUE}, {0x701, 28, FALSE}, {0x700, 27, FALSE}};
    for (const Case& c : cases) {
        kvn::NatHookRecord rec{c.pid, 0x704, 0x10A0, 1, 0x111, 2, 3};
        COPYDATASTRUCT cd{0, c.cbData, &rec};
        EXPECT_EQ(SendMessageA(window, WM_COPYDATA, WPARAM(0x10A0), LPARAM(&cd)), c.answer) << c.pid << " " << c.cbData;
    }
    DbkLogEvent ev{};
    ev.structSize = sizeof ev;
    BOOL more = FALSE;
    EXPECT_EQ(p->getNextEvent(&ev, &more), S_OK);
    ASSERT_TRUE(more);
    EXPECT_EQ(ev.evTy, DbkEv_WM_SENT);
    EXPECT_EQ(p->getNextEvent(&ev, &more), S_OK);
    EXPECT_FALSE(more);
}

}  // namespace
