// The window-message hooks from the desktop calls they make: the session's hooks installed once
// for every thread that logs their kind and removed with the last use, a failed installation
// reported and tried again at the next resume, and the hook procedures that forward a message to
// the session's window and always pass it on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeW32Debuggee.h"
#include "NatProcFixtures.h"
#include "RecordingDesktopApi.h"
#include "W32Thread.h"
#include "WMHookProcs.h"

namespace {

using Strings = std::vector<std::string>;

class WMHooksTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        session->moduleHandle = reinterpret_cast<void*>(RecordingDesktopApi::kModule);
        savedApi = kvn::setNatDebugApi(&fake);
        proc = new NatTestProc(*session, 1, &procClient);
        for (kvn::W32Thread*& t : threads) {
            const uint32_t tid = fake.addThread(0x401000);
            t = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
            proc->addThread(t);
        }
    }
    void TearDown() override {
        proc->Release();
        kvn::setNatDebugApi(savedApi);
        NatProcSessionTest::TearDown();
    }
    size_t assertionsNaming(const std::string& text) const {
        size_t n = 0;
        for (const auto& b : client.boxes) n += b.text.find(text) != std::string::npos;
        return n;
    }
    // The thread runs on after an event it reported.
    void resume(kvn::W32Thread* t) {
        t->setWhySuspended(DbkTSuspend_EVENT_SYMPATHY);
        t->resume();
    }

    RecordingDesktopApi desktop;
    fakew32::FakeW32Debuggee fake;
    kvn::NatDebugApi* savedApi = nullptr;
    NatTestProc* proc = nullptr;
    kvn::W32Thread* threads[2] = {};
};

struct HookKind {
    const char* what;
    uint32_t logBit;
    int32_t kind;
    const char* procedure;
    void* kvn::W32Thread::*held;
};

TEST_F(WMHooksTest, ThreadsLoggingAKindShareOneHookThatTheLastUseRemoves) {
    const HookKind kinds[] = {
        {"sent", DbkEv_WM_SENT, 4, "SENTHOOKPROC", &kvn::W32Thread::wmSentHook},
        {"posted", DbkEv_WM_POSTED, 3, "POSTEDHOOKPROC", &kvn::W32Thread::wmPostedHook},
    };
    for (const HookKind& k : kinds) {
        SCOPED_TRACE(k.what);
        desktop.clearLog();
        proc->iProcOpts.tracedEvents = k.logBit;
        resume(threads[0]);
        resume(threads[1]);
        resume(threads[0]);
        const std::string hook = RecordingDesktopApi::hex(uintptr_t(0x4000 + 0x10 * k.kind));
        EXPECT_EQ(desktop.calls(), Strings{"SetWindowsHookExA " + std::to_string(k.kind) + " " + k.procedure + " " +
                                           RecordingDesktopApi::hex(RecordingDesktopApi::kModule) + " 0"});
        for (kvn::W32Thread* t : threads) EXPECT_EQ(RecordingDesktopApi::hex(uintptr_t(t->*k.held)), hook);

        proc->iProcOpts.tracedEvents = 0;
        resume(threads[0]);
        EXPECT_EQ(desktop.named("Unhook"), Strings{}) << "the other thread still uses it";
        EXPECT_EQ(threads[0]->*k.held, nullptr);
        resume(threads[1]);
        EXPECT_EQ(desktop.named("Unhook"), Strings{"UnhookWindowsHookEx " + hook});
        EXPECT_EQ(session->wmHooks.nSentUsers + session->wmHooks.nPostedUsers, 0);
        EXPECT_EQ(session->wmHooks.sentHook, nullptr);
        EXPECT_EQ(session->wmHooks.postedHook, nullptr);
    }
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(WMHooksTest, AFailedInstallationIsReportedAndTriedAgainAtTheNextResume) {
    proc->iProcOpts.tracedEvents = DbkEv_WM_SENT;
    desktop.hookFailures = 1;
    resume(threads[0]);
    EXPECT_EQ(assertionsNaming("(!\"IDbk::getWMSentHook  could not set SENTHOOKPROC\")"), 1u);
    EXPECT_EQ(threads[0]->wmSentHook, nullptr);
    EXPECT_EQ(session->wmHooks.nSentUsers, 1) << "counted all the same";

    resume(threads[0]);
    EXPECT_EQ(desktop.named("SetWindowsHookExA").size(), 2u);
    EXPECT_NE(threads[0]->wmSentHook, nullptr);
    EXPECT_EQ(assertionsNaming("could not set"), 1u) << "no second report";
}

TEST_F(WMHooksTest, TheSessionsHooksStillInstalledAreRemovedWithIt) {
    {
        kvn::WMHooks hooks(*session);
        hooks.getWMSentHook();
        hooks.getWMPostedHook();
        ASSERT_EQ(desktop.named("SetWindowsHookExA").size(), 2u);
        desktop.clearLog();
    }
    EXPECT_EQ(desktop.calls(), (Strings{"UnhookWindowsHookEx 0x4040", "UnhookWindowsHookEx 0x4030"}));
}

// The hook procedures in a hooked process.
class WMHookProcTest : public ::testing::Test {
protected:
    void SetUp() override { kvn::wmHookModuleState() = kvn::WMHookModuleState{}; }
    void TearDown() override { kvn::wmHookModuleState() = kvn::WMHookModuleState{}; }
    // A sent message (SENTHOOKPROC) or a queued one (POSTEDHOOKPROC) for the window.
    intptr_t hook(bool sent, uintptr_t window, int32_t code = 0) {
        if (sent) {
            kvn::NatCwpRecord m{intptr_t(0x2222), 0x1111, 0x0F, reinterpret_cast<void*>(window)};
            lastLParam = reinterpret_cast<uintptr_t>(&m);
            return SENTHOOKPROC(code, 1, intptr_t(&m));
        }
        kvn::NatQueuedMsg m{reinterpret_cast<void*>(window), 0x0F, 0x1111, 0x2222, 0, 0, 0};
        lastLParam = reinterpret_cast<uintptr_t>(&m);
        return POSTEDHOOKPROC(code, 0, intptr_t(&m));
    }
    std::string passedOn(int32_t code, uintptr_t wParam) const {
        return "CallNextHookEx 0x0 " + std::to_string(code) + " " + RecordingDesktopApi::hex(wParam) + " " +
               RecordingDesktopApi::hex(lastLParam);
    }
    static std::string forwarded(bool sent, uintptr_t window) {
        const std::string w = RecordingDesktopApi::hex(window);
        return "SendMessageTimeoutA " + RecordingDesktopApi::hex(RecordingDesktopApi::kSynchWnd) + " 74 " + w +
               " flags 2 500ms 0x99 0x9c " + w + (sent ? " 0x1" : " 0x0") + " 0xf 0x1111 0x2222";
    }

    RecordingDesktopApi desktop;
    uintptr_t lastLParam = 0;
};

TEST_F(WMHookProcTest, EveryMessageIsPassedOnAndOnlyAMessageToAnotherWindowIsForwarded) {
    struct Row {
        const char* what;
        bool sent;
        uintptr_t window;
        int32_t code;
        uintptr_t sessionWindow;  // what FindWindowA finds
        bool forwarded;
    } rows[] = {
        {"sent", true, 0x777, 0, RecordingDesktopApi::kSynchWnd, true},
        {"posted", false, 0x777, 0, RecordingDesktopApi::kSynchWnd, true},
        {"to the session's window", true, RecordingDesktopApi::kSynchWnd, 0, RecordingDesktopApi::kSynchWnd, false},
        {"posted to the session's window", false, RecordingDesktopApi::kSynchWnd, 0, RecordingDesktopApi::kSynchWnd,
         false},
        {"without a window", true, 0, 0, RecordingDesktopApi::kSynchWnd, false},
        {"posted without a window", false, 0, 0, RecordingDesktopApi::kSynchWnd, false},
        {"a negative code", true, 0x777, -1, RecordingDesktopApi::kSynchWnd, false},
        {"no session on the desktop", true, 0x777, 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        desktop.clearLog();
        desktop.window = r.sessionWindow;
        EXPECT_EQ(hook(r.sent, r.window, r.code), 0x77) << "the next hook's answer";
        Strings want;
        if (r.code >= 0 && r.window) want.push_back("FindWindowA QRMDBKSYNCHWND-NAT DBK");
        if (r.forwarded) want.push_back(forwarded(r.sent, r.window));
        want.push_back(passedOn(r.code, r.sent ? 1 : 0));
        EXPECT_EQ(desktop.calls(), want);
    }
}

TEST_F(WMHookProcTest, OnlyTheSessionsFalseStopsForwardingATimeOutDropsOneRecord) {
    desktop.sendTimeouts = 1;
    hook(true, 0x777);  // times out
    hook(true, 0x777);  // taken
    desktop.sessionAnswer = 0;
    hook(false, 0x777);  // declined
    hook(true, 0x777);
    hook(false, 0x777);
    EXPECT_EQ(desktop.named("FindWindowA").size(), 1u) << "the window is looked up once";
    EXPECT_EQ(desktop.named("SendMessageTimeoutA"),
              (Strings{forwarded(true, 0x777), forwarded(true, 0x777), forwarded(false, 0x777)}));
    EXPECT_EQ(desktop.named("CallNextHookEx").size(), 5u);
    EXPECT_EQ(kvn::wmHookModuleState().forwardEnabled, 0u);
}

}  // namespace
