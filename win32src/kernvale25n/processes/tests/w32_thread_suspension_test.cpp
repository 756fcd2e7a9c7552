// A Win32 thread's suspension over the fake debuggee's exact suspend counts: the why-suspended
// forms, the count the application had given back on resume, the continue a resume queues, the
// IDE freeze and thaw of one thread, and the API entries' refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ContinueParms.h"
#include "FakeW32Debuggee.h"
#include "NatProcFixtures.h"
#include "W32Thread.h"

namespace {

// The answer to freezing a thread that is running or already frozen, to thawing one that is not
// frozen, and to stepping one that is.
constexpr HRESULT kW32FreezeThawRefused = HRESULT(0xE0000022u);
// The answer of the thread's entries while the session's abort flag is set, whatever state the
// thread is in.
constexpr HRESULT kW32NotConnected = HRESULT(0xE000001Au);

// Runs a W32Thread against a fake that keeps real suspend counts. SetUp leaves the thread
// unsuspended with an OS count of 0, so each test chooses the kind of stop it starts from.
class W32ThreadSuspensionTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        savedApi = kvn::setNatDebugApi(&fake);
        proc = new NatTestProc(*session, 1, &procClient);
        const uint32_t tid = fake.addThread(0x401000);
        handle = fake.threadHandle(tid);
        ASSERT_NE(handle, nullptr);
        thread = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), handle, tid, nullptr);
        proc->addThread(thread);
    }
    void TearDown() override {
        // Continues still queued in the session are dropped first, so none is left over for the
        // process released next.
        drainContinues();
        proc->Release();
        kvn::setNatDebugApi(savedApi);
        NatProcSessionTest::TearDown();
    }
    // The thread's OS suspend count, read without changing it.
    uint32_t osCount() {
        // suspendThread returns the count from before the call, as the Win32 function does. The
        // resumeThread that follows takes the added suspension off again.
        const uint32_t n = fake.suspendThread(handle);
        fake.resumeThread(handle);
        return n;
    }
    // The continues queued since the last call.
    std::vector<kvn::ContVal_t> drainContinues() {
        std::vector<kvn::ContVal_t> out;
        kvn::ContinueParms::Pending p{};
        while (kvn::continueParmsOf(*session).popProcPendingApply(p)) out.push_back(p.contVal);
        return out;
    }
    // Counts boxes that contain the text instead of comparing whole messages, so the rest of an
    // assertion's message does not matter.
    size_t assertionsNaming(const std::string& text) const {
        size_t n = 0;
        for (const auto& b : client.boxes) n += b.text.find(text) != std::string::npos;
        return n;
    }

    fakew32::FakeW32Debuggee fake;
    kvn::NatDebugApi* savedApi = nullptr;
    NatTestProc* proc = nullptr;
    kvn::NatHandle handle = nullptr;
    kvn::W32Thread* thread = nullptr;
};

TEST_F(W32ThreadSuspensionTest, SuspendAndResumeGiveTheApplicationItsOwnCountBack) {
    struct Row {
        DbkTSuspend_t stoppedAs;
        uint32_t appCount;
        DbkTSuspend_t suspendedAs;
        bool continueQueued;
    };
    // Taking the second row, the application's count is 1, suspend() raises the OS count to 2 and
    // remembers 1, and resume() brings it back to 1. The thread then counts as runnable for the
    // debugger although its own program still holds it.
    const Row rows[] = {
        {DbkTSuspend_EVENT_REPORTED, 0, DbkTSuspend_EVREPORTED_AND_SUSPENDED, true},
        {DbkTSuspend_EVENT_REPORTED, 1, DbkTSuspend_EVREPORTED_AND_SUSPENDED, true},
        {DbkTSuspend_EVENT_SYMPATHY, 1, DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED, false},
        {DbkTSuspend_NOT_SUSPENDED, 2, DbkTSuspend_SUSPENDED, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "stopped as " << r.stoppedAs << ", application count " << r.appCount);
        // The application's suspensions are made before the debugger's, because suspend() learns
        // the application's share from the previous count.
        for (uint32_t i = 0; i < r.appCount; ++i) fake.suspendThread(handle);
        thread->markSuspended(r.stoppedAs);
        thread->suspend();
        EXPECT_EQ(thread->_whySuspended, r.suspendedAs);
        EXPECT_EQ(thread->runState.prevSuspCount, r.appCount);
        EXPECT_EQ(thread->runState.inApp, r.appCount > 0);
        EXPECT_EQ(thread->suspendedByApp(), r.appCount > 0);
        EXPECT_EQ(osCount(), r.appCount + 1);

        thread->resume();
        EXPECT_EQ(thread->_whySuspended, DbkTSuspend_NOT_SUSPENDED);
        EXPECT_EQ(thread->threadState(), DbkTState_RUNNABLE);
        EXPECT_EQ(osCount(), r.appCount);
        // Only a thread that reported a debug event has one waiting to be continued. A thread
        // stopped in sympathy or not stopped at all is resumed through its suspend count alone.
        EXPECT_EQ(drainContinues().size(), r.continueQueued ? 1u : 0u);
        while (osCount() > 0) fake.resumeThread(handle);
    }
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(W32ThreadSuspensionTest, AWrongCountOnResumeIsAnAssertionOnlyForAReportedEvent) {
    for (DbkTSuspend_t stoppedAs : {DbkTSuspend_EVENT_SYMPATHY, DbkTSuspend_EVENT_REPORTED}) {
        SCOPED_TRACE(stoppedAs);
        client.boxes.clear();
        fake.suspendThread(handle);  // the application's own suspension
        thread->markSuspended(stoppedAs);
        thread->suspend();
        fake.resumeThread(handle);  // somebody else took a count away
        // suspend() raised the count from 1 to 2 and remembered 1. The outside resume makes it 1,
        // so this call takes it to 0 where the remembered count called for 1. The difference
        // raises the assertion only for a reported event, and the thread ends up not suspended
        // either way.
        thread->resume();
        EXPECT_EQ(assertionsNaming("(!\"W32ThreadResume::unexpected suspend count\")"),
                  stoppedAs == DbkTSuspend_EVENT_REPORTED ? 1u : 0u);
        EXPECT_EQ(thread->_whySuspended, DbkTSuspend_NOT_SUSPENDED);
        EXPECT_EQ(osCount(), 0u);
    }
}

TEST_F(W32ThreadSuspensionTest, AFrozenThreadIsSuspendedAndResumedWithoutTheOs) {
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    // The freeze holds the one OS suspension. From here on suspend() and resume() leave the count
    // alone.
    ASSERT_EQ(thread->stop(), S_OK);
    EXPECT_EQ(osCount(), 1u);
    // Two rounds show that nothing adds up: the count stays 1, and resume() leaves the thread
    // marked suspended because the freeze still holds it.
    for (int i = 0; i < 2; ++i) {
        thread->suspend();
        EXPECT_EQ(thread->_whySuspended, DbkTSuspend_SUSPENDED);
        EXPECT_EQ(osCount(), 1u);
        thread->resume();
        EXPECT_EQ(thread->_whySuspended, DbkTSuspend_SUSPENDED);
        EXPECT_EQ(osCount(), 1u);
    }
    EXPECT_EQ(thread->frozenCount(), 1u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(W32ThreadSuspensionTest, FreezeAndThawOnlyToggleAStoppedThread) {
    enum Call { kStop, kRun, kStep };
    struct Step {
        const char* what;
        Call call;
        HRESULT result;
        uint32_t mask;  // why-stopped after the call
        uint32_t count;
    };
    // A freeze needs a stopped thread. The refusal comes before any OS call has a lasting effect,
    // so the count is still 0.
    EXPECT_EQ(thread->stop(), kW32FreezeThawRefused) << "a running thread";
    EXPECT_EQ(osCount(), 0u);
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    // The steps run in order on one thread, and each starts from the state the one before left. A
    // refused call must change neither the mask nor the count: the second stop leaves the count at
    // 1, and the second run does not take it below 0.
    const Step steps[] = {
        {"stop", kStop, S_OK, 0x200000, 1},
        {"second stop", kStop, kW32FreezeThawRefused, 0x200000, 1},
        {"step while frozen", kStep, kW32FreezeThawRefused, 0x200000, 1},
        {"run", kRun, S_OK, 0x20, 0},
        {"second run", kRun, kW32FreezeThawRefused, 0x20, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // On a frozen thread run() takes the freeze back. It does not set the thread going: the
        // mask afterwards is that of a stopped thread.
        const HRESULT hr = s.call == kStep ? thread->instrStep() : s.call == kStop ? thread->stop() : thread->run();
        EXPECT_EQ(hr, s.result);
        int32_t mask = 0;
        ASSERT_EQ(thread->whyStoppedMask(&mask), S_OK);
        EXPECT_EQ(uint32_t(mask), s.mask);
        EXPECT_EQ(osCount(), s.count);
    }
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(W32ThreadSuspensionTest, StepEntriesRefuseAFrozenThread) {
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    struct Entry {
        const char* handler;
        HRESULT (*call)(kvn::W32Thread&);
    };
    // The lambdas capture nothing and so convert to plain function pointers, which lets entries
    // with different parameters share one loop. The handler name serves only as the message of a
    // failed check.
    const Entry entries[] = {
        {"StmtStepHndlr", [](kvn::W32Thread& t) { return t.stmtStep(FALSE); }},
        {"StmtStepHndlr", [](kvn::W32Thread& t) { return t.stmtStepOver(TRUE); }},
        {"InstrStepIntoHndlr", [](kvn::W32Thread& t) { return t.instrStep(); }},
        {"InstrStepOverHndlr", [](kvn::W32Thread& t) { return t.instrStepOver(); }},
        {"ReturnFromFunctionHndlr", [](kvn::W32Thread& t) { return t.returnFromFunction(); }},
    };
    session->sessionAbort = false;
    ASSERT_EQ(thread->stop(), S_OK);
    client.boxes.clear();
    for (const Entry& e : entries) EXPECT_EQ(e.call(*thread), kW32FreezeThawRefused) << e.handler;
    EXPECT_TRUE(client.boxes.empty());

    // The thread is still frozen, yet the answer changes to not connected. The abort flag is
    // therefore looked at before the freeze.
    session->sessionAbort = true;
    for (const Entry& e : entries) EXPECT_EQ(e.call(*thread), kW32NotConnected) << e.handler;
    // Without the abort flag this call would thaw the thread; the frozen count checked below shows
    // that it did not.
    EXPECT_EQ(thread->run(), kW32NotConnected);
    EXPECT_EQ(thread->stop(), kW32NotConnected);
    EXPECT_EQ(thread->frozenCount(), 1u) << "an aborted session changes nothing";
    EXPECT_EQ(osCount(), 1u);
    // Cleared again so that TearDown works on a session that is not aborting.
    session->sessionAbort = false;
}

TEST_F(W32ThreadSuspensionTest, AFirstChanceExceptionGoesBackToTheDebuggeeUnlessMarkedHandledOnce) {
    struct Row {
        BOOL setHandled;
        kvn::ContVal_t expected;
    };
    // Without the option the exception is continued as unhandled and the program's own handlers
    // get it. With it the exception counts as dealt with, and the option falls back to FALSE so
    // the next exception is passed on again.
    for (const Row& r : {Row{FALSE, kvn::ContVal_EXCPT_CONTINUE}, Row{TRUE, kvn::ContVal_CONTINUE}}) {
        SCOPED_TRACE(r.setHandled);
        proc->iProcOpts.onResumeSetHandled = r.setHandled;
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        // The first-chance reason makes resume() consult the option; the last part of the test
        // leaves this line out.
        thread->changeWhyStopped(DbkTStop_1STCHANCE);
        thread->resume();
        EXPECT_EQ(drainContinues(), std::vector<kvn::ContVal_t>{r.expected});
        EXPECT_EQ(proc->iProcOpts.onResumeSetHandled, FALSE) << "the option is consumed";
    }
    // Without a first chance the option stays for the exception it was meant for.
    proc->iProcOpts.onResumeSetHandled = TRUE;
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    thread->resume();
    EXPECT_EQ(drainContinues(), std::vector<kvn::ContVal_t>{kvn::ContVal_CONTINUE});
    EXPECT_EQ(proc->iProcOpts.onResumeSetHandled, TRUE);
}

}  // namespace
