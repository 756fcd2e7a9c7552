// A managed process's OS events: the internal event each kind becomes, how the handlers' votes
// combine and how the decision is carried out, breakpoint registrations counted per address, and
// events naming a thread or stepper the process does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "ManagedEventFixtures.h"
#include "PCntrlCodes.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCExecBkPt.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "WMCTContext.h"
#include "WMCThread.h"

namespace {

TEST_F(ManagedEventsTest, EachKindBecomesItsInternalEventWithItsWords) {
    struct Case {
        uint32_t kind;
        DbgEv_t code;
        uint32_t clientData;
        bool hasThread;
        std::vector<uintptr_t> words;
    };
    const Case cases[] = {
        {WMCOsEv_FEVAL_COMPLETED, DbgEv_WMC_FEVAL_DONE, 0x80030007u, true, {3, 7, 1}},
        {WMCOsEv_FEVAL_EXCEPTION, DbgEv_WMC_FEVAL_DONE, 0x00040002u, true, {4, 2, 0}},
        {WMCOsEv_THREAD_INSTR_STEP_COMPLETED, DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED, 0x60005u, true, {5, 6}},
        {WMCOsEv_CREATE_APP_DOMAIN, DbgEv_WMC_CREATE_APP_DOMAIN, 0, false, {}},
        {WMCOsEv_LOAD_MODULE, DbgEv_WMC_LOAD_MODULE, 9, false, {9}},
        {WMCOsEv_LOAD_CLASS, DbgEv_WMC_CLASS_DELTA, 0x02000004u, false, {5, 0x02000004u}},
        {WMCOsEv_CREATE_THREAD, DbgEv_WMC_THREAD_START, 0x99, true, {0x99, 5}},
        {WMCOsEv_EXIT_THREAD, DbgEv_WMC_THREAD_END, 0x77, true, {0x77}},
        {WMCOsEv_LOG_SWITCH, DbgEv_WMC_THREAD_LOG_EVENT, 0, true, {}},
        {WMCOsEv_EXCEPTION, DbgEv_WMC_EXCEPTION, 1, true, {WMCExcptUnhandled}},
        {WMCOsEv_MDA_NOTIFY, DbgEv_WMC_THREAD_MDA_NOTIFY, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wmcOsEvStr(int(c.kind)));
        std::vector<WMCEvent> seen = translate(c.code, c.kind, 5, c.clientData);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].eventCode, c.code);
        EXPECT_EQ(seen[0].iThread, c.hasThread ? static_cast<IThread*>(thread) : nullptr);
        EXPECT_EQ(seen[0].appDomId, 1);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[0].data[i], i < c.words.size() ? c.words[i] : 0u) << i;
    }
    // A thread with a call in progress marks its exception as the call's.
    thread->funcCallsInProgress = 1;
    std::vector<WMCEvent> inCall = translate(DbgEv_WMC_EXCEPTION, WMCOsEv_EXCEPTION, 5, 0);
    ASSERT_EQ(inCall.size(), 1u);
    EXPECT_EQ(inCall[0].data[0], WMCExcptInCall);
    EXPECT_TRUE(thread->excptPending == false);  // cleared again by the continue
}

TEST_F(ManagedEventsTest, KindsWithoutAnInternalEventQueueNothingButTheDecisionIsApplied) {
    for (uint32_t kind : {uint32_t(WMCOsEv_DEBUGGER_ERROR), uint32_t(WMCOsEv_UNLOAD_CLASS), 29u, 31u}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(mgr->queueOsEvent(WMCOSEvent(p->_dbkProcId, 1, 5, kind, 0)), nullptr);
        EXPECT_TRUE(mgr->pendingEvents.isEmpty());
        // A decision recorded before the event is carried out by it.
        size_t before = sent(PCS_CONTINUE);
        decision->setProcContinue(ContVal_CONTINUE, 0);
        deliver(kind, 0, 0);
        EXPECT_EQ(sent(PCS_CONTINUE), before + 1);
        EXPECT_EQ(decision->contVal, ContVal_NOT_SET);
    }
    // Without any decision the process stays stopped and nothing is sent.
    size_t commands = p->client.commands.size();
    deliver(WMCOsEv_DEBUGGER_ERROR, 0, 0);
    EXPECT_EQ(p->client.commands.size(), commands);
    EXPECT_EQ(thread->threadState(), DbkTState_STOPPED);
}

TEST_F(ManagedEventsTest, VotesCombineAndTheDecisionIsCarriedOut) {
    struct Case {
        const char* name;
        std::vector<ContVal_t> votes;  // in the order the handlers see the event
        bool continueRefused;
        size_t continues, terminates;
        std::vector<DbkThreadEv_t> notices;
        DbkTState_t state;
    };
    const Case cases[] = {
        {"continue then stop",
         {ContVal_CONTINUE, ContVal_NO_CONTINUE},
         false,
         1,
         0,
         {DbkThreadEv_RUNNABLE},
         DbkTState_RUNNABLE},
        {"stop then continue",
         {ContVal_NO_CONTINUE, ContVal_CONTINUE},
         false,
         0,
         0,
         {DbkThreadEv_STOP},
         DbkTState_STOPPED},
        {"waiting", {ContVal_WAITING}, false, 0, 0, {}, DbkTState_STOPPED},
        {"refused continue", {ContVal_CONTINUE}, true, 1, 1, {DbkThreadEv_RUNNABLE}, DbkTState_RUNNABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->client.commands.clear();
        threadClient.events.clear();
        thread->threadState(DbkTState_STOPPED);
        // Handlers registered later see the event first.
        std::vector<EventsTestHndlr*> hs;
        for (auto it = c.votes.rbegin(); it != c.votes.rend(); ++it) {
            auto* h = new EventsTestHndlr(p, p, *it);
            mgr->addHndlr(h);
            mgr->registerHndlr(DbgEv_WMC_BREAK_OP, h, nullptr, nullptr, false);
            hs.push_back(h);
        }
        if (c.continueRefused)
            p->client.scriptPlain(PCS_CONTINUE, 0xE0000009u);
        else
            p->client.scriptPlain(PCS_CONTINUE, 0);
        deliver(WMCOsEv_BREAK, 5, 0);
        EXPECT_EQ(sent(PCS_CONTINUE), c.continues);
        EXPECT_EQ(sent(PCS_PROC_TERMINATE), c.terminates);
        EXPECT_EQ(decision->continueFailed, c.continueRefused);
        EXPECT_EQ(threadClient.events, c.notices);
        EXPECT_EQ(thread->threadState(), c.state);
        EXPECT_EQ(decision->contVal, ContVal_NOT_SET);
        for (EventsTestHndlr* h : hs) mgr->cancelHndlr(h);
        mgr->dispatchEvents();
        p->client.replies.clear();
    }
}

TEST_F(ManagedEventsTest, ARefusedStepPostsOneStepCompletedEvent) {
    thread->steppers.push_back({4, true, 0});
    decision->addPendingStepper(4, thread, true, 2, 9);
    EXPECT_EQ(thread->waitingForThreadInstrStep, 1);
    p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0xE0000009u);
    decision->setProcContinue(ContVal_CONTINUE, 4);
    decision->applyStopOrContinue();
    ASSERT_EQ(sent(PCS_THREAD_INSTR_STEP), 1u);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].first, 0x60004u);
    uint32_t kind = 0, pid = 0, dom = 0, tid = 0;
    unpackOsEvLParam(posts[0].second, &kind, &pid, &dom, &tid);
    EXPECT_EQ(kind, uint32_t(WMCOsEv_THREAD_INSTR_STEP_COMPLETED));
    EXPECT_EQ(pid, uint32_t(p->_dbkProcId));
    EXPECT_EQ(dom, 1u);
    EXPECT_EQ(tid, 5u);
    EXPECT_TRUE(decision->continueFailed);
    EXPECT_EQ(decision->stepperId, 0);

    // The step command carries the thread, the stepper and its range.
    const std::vector<uint32_t>* step = nullptr;
    for (const auto& cmd : p->client.commands)
        if (!cmd.empty() && cmd[0] == PCS_THREAD_INSTR_STEP) step = &cmd;
    ASSERT_NE(step, nullptr);
    std::vector<uint32_t> tail(step->end() - 5, step->end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{0x77, 1, 4, 2, 9}));  // thread, step into, stepper, range

    // The posted event, once delivered, finds nobody waiting for that step: it releases the
    // stepper and the process continues.
    p->client.commands.clear();
    p->client.scriptPlain(PCS_CONTINUE, 0);
    deliver(kind, tid, posts[0].first, dom);
    EXPECT_EQ(thread->waitingForThreadInstrStep, 0);
    EXPECT_EQ(decision->findPendingStepper(4), nullptr);
    EXPECT_FALSE(thread->steppers[0].inUse);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
}

TEST_F(ManagedEventsTest, EventsNamingWhatTheProcessDoesNotKnowContinue) {
    struct Case {
        const char* name;
        uint32_t kind, tid, clientData;
    };
    const Case cases[] = {
        {"exception of an unknown thread", WMCOsEv_EXCEPTION, 9, 1},
        {"step completed of an unknown stepper", WMCOsEv_THREAD_INSTR_STEP_COMPLETED, 5, 0x60007},
        {"step completed of an unknown thread", WMCOsEv_THREAD_INSTR_STEP_COMPLETED, 9, 0x60007},
        {"breakpoint the server never set", WMCOsEv_BREAKPOINT, 5, 42},
        {"event nobody handles", WMCOsEv_NAME_CHANGE, 5, 0},
    };
    thread->steppers.push_back({3, true, 0});
    decision->addPendingStepper(3, thread, false, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->client.commands.clear();
        p->client.scriptPlain(PCS_CONTINUE, 0);
        deliver(c.kind, c.tid, c.clientData);
        EXPECT_EQ(sent(PCS_CONTINUE), 1u);
        EXPECT_EQ(sent(PCS_PROC_TERMINATE), 0u);
        // The stepper the thread does wait for is left alone.
        EXPECT_EQ(thread->waitingForThreadInstrStep, 1);
        EXPECT_NE(decision->findPendingStepper(3), nullptr);
        EXPECT_TRUE(thread->steppers[0].inUse);
    }
}

TEST_F(ManagedEventsTest, HandlersAtOneAddressShareOneServerBreakpoint) {
    DbkProcAddr_t at = managedAt(0x80000004u);
    auto* a = new EventsTestHndlr(p, p, ContVal_NO_CONTINUE);
    auto* b = new EventsTestHndlr(p, p, ContVal_NO_CONTINUE);
    mgr->addHndlr(a);
    mgr->addHndlr(b);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 17);
    ASSERT_TRUE(mgr->registerHndlr(DbgEv_EXEC_BKPT, a, nullptr, &at, false));
    ASSERT_TRUE(mgr->registerHndlr(DbgEv_EXEC_BKPT, b, nullptr, &at, false));
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);
    WMCExecBkPt* bp = cs->findExecBkPt(at);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->refCount, 2);

    // The server's breakpoint event reaches both, with the address it stands for.
    deliver(WMCOsEv_BREAKPOINT, 5, 17);
    ASSERT_EQ(a->seen.size(), 1u);
    ASSERT_EQ(b->seen.size(), 1u);
    EXPECT_EQ(a->seen[0].data[0], 17u);
    EXPECT_EQ(a->seen[0].data[3], 0x80000004u);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);

    mgr->unregisterHndlr(DbgEv_EXEC_BKPT, a, nullptr, &at);
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);  // no clear while b is registered
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    mgr->unregisterHndlr(DbgEv_EXEC_BKPT, b, nullptr, &at);
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 2u);
    EXPECT_EQ(cs->findExecBkPt(at), nullptr);

    // A refused set registers nothing.
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0xE0000009u);
    EXPECT_FALSE(mgr->registerHndlr(DbgEv_EXEC_BKPT, a, nullptr, &at, false));
    EXPECT_EQ(a->registeredCalls.nElem(), 0);
    mgr->cancelHndlr(a);
    mgr->cancelHndlr(b);
    mgr->dispatchEvents();
}

}  // namespace
