// The thread list of a process and the suspension of its threads while an event is handled: who
// stops and why, who runs again on resume, what reaches the continue record and the run
// coordinator, and the stack of threads whose events are handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NatProcFixtures.h"
#include "NatTraceCapture.h"

namespace {

// Drives a process with two threads through its event cycle and checks what each step leaves in
// the threads, the recorded hook calls and the reported boxes. A handled event goes in a fixed
// order: its thread's system id is pushed on the blocking stack, suspendedByEvent stops the
// threads, and resumeFromEvent lets them go. The top of the stack, not the event's own thread,
// decides which reported thread is released. Thread a is added first, so it is also the process's
// first thread, which matters where the stack is empty.
class NatSuspensionTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatTestProc(*session, 1, &procClient);
        a = addThread(0xA0, &clientA);
        b = addThread(0xB0, &clientB);
    }
    void TearDown() override {
        // Releasing the process is enough for a and b, since its thread list holds them. It comes
        // before the base TearDown because process and threads were built on that session.
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    NatTestThread* addThread(uint32_t osTid, IDbkThreadClntOps* ops) {
        auto* t = new NatTestThread(*session, proc, session->newDbkThreadId(), osTid, ops);
        proc->addThread(t);
        return t;
    }
    std::vector<std::string> hookNames() const {
        std::vector<std::string> out;
        for (const auto& c : hooks.calls) out.push_back(c.what);
        return out;
    }
    NatTestThreadClient clientA, clientB;
    NatTestProc* proc = nullptr;
    NatTestThread* a = nullptr;
    NatTestThread* b = nullptr;
};

TEST_F(NatSuspensionTest, AnEventStopsItsThreadAndTheOthersInSympathyUntilTheProcessGoesOn) {
    // Adding the threads in SetUp already left log records here, so the count of one further down
    // needs an empty list.
    hooks.calls.clear();
    proc->pushBlockingThread(0xA0);
    proc->suspendedByEvent(0xA0);
    EXPECT_TRUE(proc->blockedOnEvent);
    struct Row {
        NatTestThread* t;
        DbkTSuspend_t why;
        uint32_t mask;
    };
    // The reporting thread answers mask 64 and the bystander 0x20000, so the reason can be told
    // from the mask though both threads are equally STOPPED.
    for (const Row& r : {Row{a, DbkTSuspend_EVENT_REPORTED, 64}, Row{b, DbkTSuspend_EVENT_SYMPATHY, 0x20000}}) {
        EXPECT_EQ(r.t->_whySuspended, r.why) << r.t->osThreadId();
        EXPECT_EQ(r.t->threadState(), DbkTState_STOPPED);
        int32_t mask = 0;
        ASSERT_EQ(r.t->whyStoppedMask(&mask), S_OK);
        EXPECT_EQ(uint32_t(mask), r.mask);
    }
    EXPECT_TRUE(proc->whyStoppedMask(b, 0x20000));
    // Being stopped by an event is not a hold; isHeld answers true for a suspension the client
    // asked for.
    EXPECT_FALSE(proc->isHeld(a));

    proc->resumeFromEvent(kvn::ContVal_CONTINUE, nullptr);
    for (NatTestThread* t : {a, b}) {
        EXPECT_EQ(t->_whySuspended, DbkTSuspend_NOT_SUSPENDED);
        EXPECT_EQ(t->threadState(), DbkTState_RUNNABLE);
        // Running again replaces both earlier masks, 64 and 0x20000, with the same value 16.
        EXPECT_EQ(t->_stopMask, 16u);
    }
    // Two threads were released, yet the process is continued once, with the caller's continue
    // value passed on in b.
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(hooks.calls[0].what, "continue");
    EXPECT_EQ(hooks.calls[0].b, uint32_t(kvn::ContVal_CONTINUE));
    EXPECT_FALSE(proc->blockedOnEvent);
}

TEST_F(NatSuspensionTest, OnlyTheInnermostEventsThreadRunsAgainOnResume) {
    hooks.calls.clear();
    // The stack names 0xB0 while the event comes from 0xA0, as when an older event of a is still
    // being handled below a newer one of b.
    proc->pushBlockingThread(0xB0);
    proc->suspendedByEvent(0xA0);
    proc->resumeFromEvent(kvn::ContVal_EXCPT_CONTINUE, nullptr);
    EXPECT_EQ(a->_whySuspended, DbkTSuspend_EVENT_REPORTED);  // not on top: its event is still handled
    EXPECT_EQ(b->_whySuspended, DbkTSuspend_NOT_SUSPENDED);
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(hooks.calls[0].b, uint32_t(kvn::ContVal_EXCPT_CONTINUE));
}

TEST_F(NatSuspensionTest, AThreadTheClientSuspendedKeepsItsHoldAcrossAnEvent) {
    // The hold has to exist before the event, so that suspendedByEvent merges it with the sympathy
    // stop instead of overwriting it.
    b->markSuspended(DbkTSuspend_SUSPENDED);
    EXPECT_TRUE(proc->isHeld(b));
    proc->pushBlockingThread(0xA0);
    proc->suspendedByEvent(0xA0);
    EXPECT_EQ(b->_whySuspended, DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED);
    // Capturing starts after the stop, so the lines searched below come from the resume alone.
    NatTraceCapture capture;
    proc->resumeFromEvent(kvn::ContVal_CONTINUE, nullptr);
    // Resume does not split the combined reason: b stays stopped and held, and the case is only
    // traced, as state 4 for thread 0xb0, without a box for the client.
    EXPECT_EQ(b->_whySuspended, DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED);
    EXPECT_TRUE(proc->isHeld(b));
    EXPECT_EQ(b->threadState(), DbkTState_STOPPED);
    EXPECT_EQ(a->_whySuspended, DbkTSuspend_NOT_SUSPENDED);
    const auto lines = capture.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("ERROR resumeFromEvent unexpected whySuspend state 4 for tOsId 0xb0") != std::string::npos;
    }));
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatSuspensionTest, NoContinueLeavesEveryReasonAndReachesTheRunCoordinatorAndTheContinueRecord) {
    proc->pushBlockingThread(0xA0);
    proc->suspendedByEvent(0xA0);
    hooks.calls.clear();
    proc->resumeFromEvent(kvn::ContVal_NO_CONTINUE, nullptr);
    EXPECT_EQ(a->_whySuspended, DbkTSuspend_EVENT_REPORTED);
    EXPECT_EQ(b->_whySuspended, DbkTSuspend_EVENT_SYMPATHY);
    // Order counts here: runNoContinue comes first, then holdNoContinue with the id of the thread
    // on top of the stack. No "continue" call is made, and both threads keep their reasons.
    EXPECT_EQ(hookNames(), (std::vector<std::string>{"runNoContinue", "holdNoContinue"}));
    EXPECT_EQ(hooks.calls[1].b, 0xA0u);
    // Without a thread on the stack the first thread of the process is the one held.
    proc->popBlockingThread();
    hooks.calls.clear();
    proc->resumeFromEvent(kvn::ContVal_NO_CONTINUE, nullptr);
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[1].b, 0xA0u);
}

TEST_F(NatSuspensionTest, AFrozenThreadReportsIdeFrozenWhateverItsMask) {
    b->frozen = 1;
    proc->pushBlockingThread(0xA0);
    proc->suspendedByEvent(0xA0);
    int32_t mask = 0;
    ASSERT_EQ(b->whyStoppedMask(&mask), S_OK);
    // Frozen wins over the sympathy reason. The two masks differ by one digit: 0x200000 is frozen,
    // 0x20000 is sympathy.
    EXPECT_EQ(uint32_t(mask), 0x200000u);
    // While the thread is frozen, even a change to UNKNOWN stores the frozen mask. After the thaw
    // the same call gives 64.
    proc->changeWhyStopped(b, DbkTStop_UNKNOWN);
    EXPECT_EQ(b->_stopMask, 0x200000u);
    b->frozen = 0;
    proc->changeWhyStopped(b, DbkTStop_UNKNOWN);
    ASSERT_EQ(b->whyStoppedMask(&mask), S_OK);
    EXPECT_EQ(uint32_t(mask), 64u);
    // The out pointer is optional: null is accepted and still answers S_OK.
    EXPECT_EQ(b->whyStoppedMask(nullptr), S_OK);
}

TEST_F(NatSuspensionTest, AThreadTheClientSawStoppedIsToldOnceThatItRunsAgain) {
    proc->pushBlockingThread(0xA0);
    proc->suspendedByEvent(0xA0);
    // This flag stands for a stop the client was told of. It is what makes the resume send
    // RUNNABLE, and it is cleared with it, so the repeated markSuspended below sends nothing.
    a->_ntfyStopped = true;
    proc->resumeFromEvent(kvn::ContVal_CONTINUE, nullptr);
    EXPECT_EQ(clientA.events, (std::vector<DbkThreadEv_t>{DbkThreadEv_RUNNABLE}));
    EXPECT_FALSE(a->_ntfyStopped);
    a->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    EXPECT_EQ(clientA.events.size(), 1u);
    // Thread b ran again too, but its flag was never set, so its client hears nothing.
    EXPECT_TRUE(clientB.events.empty());
    // Without the process's callbacks the client is not told.
    b->_ntfyStopped = true;
    // b still has its own client callbacks; the missing ones of the process are enough to silence
    // it. The flag is cleared all the same, so no late notice is left pending.
    proc->setClntOps(nullptr);
    b->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    EXPECT_TRUE(clientB.events.empty());
    EXPECT_FALSE(b->_ntfyStopped);
}

TEST_F(NatSuspensionTest, ABlockedThreadWhenAnEventArrivesIsReported) {
    b->markSuspended(DbkTSuspend_BLOCKED);
    EXPECT_EQ(b->threadState(), DbkTState_BLOCKED);
    // No push is needed: the complaint comes from finding b BLOCKED, a state the stop cannot turn
    // into sympathy.
    proc->suspendedByEvent(0xA0);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"IProc::suspendedByEvent() : invalid thread suspend state\""),
              std::string::npos);
}

TEST_F(NatSuspensionTest, TheBlockingStackHoldsFiveAndReportsASixthAndAnEmptyPop) {
    EXPECT_EQ(proc->topBlockingThread(), 0u);
    for (uint32_t id = 1; id <= 5; ++id) proc->pushBlockingThread(id);
    EXPECT_TRUE(client.boxes.empty());
    proc->pushBlockingThread(6);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"( _nBlockEventThreadIds <= MAX_BLOCKING_EVENTS )\""), std::string::npos);
    // The sixth id is reported and dropped; it does not overwrite the fifth.
    EXPECT_EQ(proc->topBlockingThread(), 5u);
    // The ids come back last in, first out. The unsigned counter ends safely at 0, where the
    // condition fails before any wrap.
    for (uint32_t id = 5; id >= 1; --id) {
        EXPECT_EQ(proc->topBlockingThread(), id);
        proc->popBlockingThread();
    }
    EXPECT_EQ(client.boxes.size(), 1u);
    proc->popBlockingThread();
    ASSERT_EQ(client.boxes.size(), 2u);
    EXPECT_NE(client.boxes[1].text.find("\"( _nBlockEventThreadIds > 0 )\""), std::string::npos);
    // A pop on an empty stack is reported and leaves it empty, and an empty stack answers 0.
    EXPECT_EQ(proc->topBlockingThread(), 0u);
}

TEST_F(NatSuspensionTest, ThreadsComeAndGoWithTheirEventLogRecords) {
    hooks.calls.clear();
    NatTestThread* c = addThread(0xC0, nullptr);
    EXPECT_EQ(proc->nThread, 3);
    EXPECT_EQ(proc->initThread, a);
    EXPECT_EQ(proc->findThreadByOsId(0xC0), c);
    EXPECT_EQ(proc->findThreadByOsId(0xD0), nullptr);
    c->AddRef();  // the test looks at it after it left
    proc->delThread(c, false);
    EXPECT_EQ(proc->nThread, 2);
    EXPECT_EQ(c->_threadState, DbkTState_NONE);
    EXPECT_TRUE(c->orphaned());
    EXPECT_EQ(proc->findThreadByOsId(0xC0), nullptr);
    c->Release();
    // Adding and removing c give one record each: a carries the event kind and b the system thread
    // id.
    ASSERT_EQ(hooks.calls.size(), 2u);
    EXPECT_EQ(hooks.calls[0].what, "log");
    EXPECT_EQ(hooks.calls[0].a, uint32_t(DbkEv_THREAD_START));
    EXPECT_EQ(hooks.calls[0].b, 0xC0u);
    EXPECT_EQ(hooks.calls[1].a, uint32_t(DbkEv_THREAD_EXIT));

    // Events not traced are not recorded; the first thread's leaving clears it.
    proc->iProcOpts.tracedEvents = 0;
    hooks.calls.clear();
    // The list's reference goes with delThread, so the test takes its own to keep the object alive
    // until the Release below.
    a->AddRef();
    proc->delThread(a, false);
    EXPECT_EQ(proc->initThread, nullptr);
    a->Release();
    a = nullptr;
    EXPECT_TRUE(hooks.calls.empty());
    // Room for two ids shows that the count is that of the threads left, one, and not the array's
    // size. The ids are the kernel's own, not the system's.
    DbkThreadId_t ids[2] = {0, 0};
    int32_t n = 0;
    ASSERT_EQ(proc->getThreadIds(ids, 2, &n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ids[0], b->_dbkThreadId);

    // The kernel id 99 differs, but the system id 0xB0 is b's, and system ids must be unique
    // within a process.
    NatTestThread* twin = new NatTestThread(*session, proc, 99, 0xB0);
    proc->addThread(twin);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("\"t->osThreadId() != ip->osThreadId()\""), std::string::npos);
}

}  // namespace
