// The Win64 handler manager's hooks and the process's default handler: completion events and the
// registrations that wait for them, the registration-datum check, events no handler takes, and
// what the default handler hands to the process.
#include "W64EventFixtures.h"
#include "W64ProcDefaultHndlr.h"

namespace {

using namespace w64test;

class EventDispatch : public W64EventTest {
protected:
    RecordingHndlr* recorder(const std::string& name, std::vector<DbgEv_t> codes, void* datum = nullptr) {
        auto* h = new RecordingHndlr(p, p->calls, name, std::move(codes), datum);
        EXPECT_TRUE(p->mgr.addHndlr(h).isOk());
        return h;
    }
    W64Event* event(DbgEv_t code, DEBUG_EVENT* os = nullptr) { return new W64Event(*p, code, os); }
    void post(W64Event* ev) { p->mgr.enqueueEvent(ev); }
    int completionRegistrations() {
        int n = 0;
        IListIter<HndlrCallParm> it(*p->mgr.callList(DbgEv_HNDLR_COMPLETION));
        while (it.next()) ++n;
        return n;
    }
};

TEST_F(EventDispatch, CheckCallArgComparesTheDatumOfThreeCodes) {
    int a = 0, b = 0;
    W64Event* bk = event(DbgEv_EXEC_BKPT);
    bk->data.execBkPt.addr = 0x140001234;
    W64Event* done = event(DbgEv_HNDLR_COMPLETION);
    done->data.completedHndlr.hndlr = reinterpret_cast<EvHndlr*>(&a);
    W64Event* hw = event(DbgEv_WIN64_HW_BKPT);
    hw->data.hwBkPt.bp = reinterpret_cast<IAddrBkPt*>(&a);
    hw->data.hwBkPt.addr = uint64_t(uintptr_t(&b));
    W64Event* os = event(DbgEv_WIN64_OS_EVENT);
    struct Case {
        W64Event* ev;
        void* datum;
        bool expected;
    };
    const Case cases[] = {
        {bk, reinterpret_cast<void*>(uintptr_t(0x140001234)), true},
        {bk, reinterpret_cast<void*>(uintptr_t(0x140001235)), false},
        {done, &a, true},
        {done, &b, false},
        {hw, &a, true},
        {hw, &b, false},  // the breakpoint object decides, not the address
        {os, &b, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w64::w64CheckCallArg(c.ev, c.datum), c.expected) << evCodeName(c.ev->eventCode);
    for (W64Event* e : {bk, done, hw, os}) delete e;
}

TEST_F(EventDispatch, CompletionWakesItsWaitersOnceAndOnlyThem) {
    RecordingHndlr* x = recorder("X", {DbgEv_WIN64_SIGNAL});
    RecordingHndlr* y = recorder("Y", {DbgEv_WIN64_SIGNAL});
    recorder("A", {DbgEv_HNDLR_COMPLETION}, x);
    RecordingHndlr* b = recorder("B", {DbgEv_HNDLR_COMPLETION}, x);
    RecordingHndlr* c = recorder("C", {DbgEv_HNDLR_COMPLETION}, y);
    ASSERT_EQ(completionRegistrations(), 3);

    p->mgr.cancelHndlr(x);  // cancelling completes X and queues its completion
    auto queued = pending();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->eventCode, DbgEv_HNDLR_COMPLETION);
    EXPECT_EQ(queued[0]->data.completedHndlr.hndlr, x);
    EXPECT_EQ(queued[0]->osEv, nullptr);
    p->mgr.dispatchEvents();
    EXPECT_EQ(p->take(), (std::vector<std::string>{"B DbgEv_HNDLR_COMPLETION", "A DbgEv_HNDLR_COMPLETION"}));
    // Only C's registration is left, in the list and in C's own record.
    EXPECT_EQ(completionRegistrations(), 1);
    EXPECT_EQ(b->registeredCalls.nElem(), 0);
    EXPECT_EQ(c->registeredCalls.nElem(), 1);

    // Another handler at X's old address completing cannot wake A or B again.
    W64Event* again = event(DbgEv_HNDLR_COMPLETION);
    again->data.completedHndlr.hndlr = x;
    post(again);
    {
        AssertCapture asserts;  // nobody takes it: a completion nobody waits for is no fault
        p->mgr.dispatchEvents();
        EXPECT_TRUE(asserts.conditions().empty());
    }
    EXPECT_TRUE(p->take().empty());

    p->mgr.cancelHndlr(y);
    p->mgr.dispatchEvents();
    EXPECT_EQ(p->take(), std::vector<std::string>{"C DbgEv_HNDLR_COMPLETION"});
    EXPECT_EQ(completionRegistrations(), 0);
}

TEST_F(EventDispatch, HandlerCompletingInDispatchQueuesItsCompletion) {
    RecordingHndlr* x = recorder("X", {DbgEv_WIN64_SIGNAL});
    x->completeOnAdvance = true;
    recorder("W", {DbgEv_HNDLR_COMPLETION}, x);
    post(event(DbgEv_WIN64_SIGNAL));
    p->mgr.dispatchEvents();
    EXPECT_EQ(p->take(), (std::vector<std::string>{"X DbgEv_WIN64_SIGNAL", "W DbgEv_HNDLR_COMPLETION"}));
    EXPECT_EQ(completionRegistrations(), 0);
}

TEST_F(EventDispatch, UnmatchedEvents) {
    struct Case {
        DbgEv_t code;
        std::vector<std::string> asserts;
        bool listsHandlers;
    };
    // The run handler that resumes the process is not there yet: its absence is reported and
    // nothing is continued.
    const Case cases[] = {
        {DbgEv_HNDLR_COMPLETION, {}, false},
        {DbgEv_WIN64_THREAD_INSTR_STEP, {"!\"DBK not implemented: W64ProcRunHndlr\""}, false},
        {DbgEv_EXEC_BKPT, {"!\"DBK not implemented: W64ProcRunHndlr\""}, false},
        {DbgEv_WIN64_OS_EVENT, {"!\"W64EvHndlrMgr::handleUnmatchedEvent\""}, true},
        {DbgEv_WIN64_PROC_START, {"!\"W64EvHndlrMgr::handleUnmatchedEvent\""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(evCodeName(c.code));
        AssertCapture asserts;
        setMark();
        post(event(c.code));
        p->mgr.dispatchEvents();
        auto lines = linesSinceMark();
        EXPECT_EQ(asserts.conditions(), c.asserts);
        EXPECT_TRUE(
            anyContains(lines, std::string("W64EvHndlrMgr::handleUnmatchedEvent(") + evCodeName(c.code) + " )"));
        EXPECT_EQ(anyContains(lines, "EvHndlrMgr::printHndlrs handleUnmatched"), c.listsHandlers);
        EXPECT_TRUE(p->take().empty());
    }
}

TEST_F(EventDispatch, UnmatchedStepsAndBreakpointsResumeTheProcess) {
    ScriptedMakers makers(p->calls);
    struct Case {
        DbgEv_t code;
        StartScript::Kind result;
        std::vector<std::string> asserts;
    };
    const Case cases[] = {
        {DbgEv_WIN64_THREAD_INSTR_STEP, StartScript::ok, {}},
        {DbgEv_EXEC_BKPT, StartScript::deferred, {}},
        // From a breakpoint the run must first step the thread over it, which it answers deferred.
        {DbgEv_EXEC_BKPT, StartScript::ok, {"rv.isDeferred()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(evCodeName(c.code));
        AssertCapture asserts;
        makers.script.result = c.result;
        makers.script.state = c.result == StartScript::deferred ? EvHndlrState_ACTIVE : EvHndlrState_COMPLETED;
        post(event(c.code));
        p->mgr.dispatchEvents();
        EXPECT_EQ(p->take(),
                  (std::vector<std::string>{"make run 0 0", "start PROC_RUN", "setProcContinue ContVal_CONTINUE 0"}));
        EXPECT_EQ(asserts.conditions(), c.asserts);
    }
}

class DefaultHandler : public EventDispatch {
protected:
    void SetUp() override {
        EventDispatch::SetUp();
        dflt = W64ProcDefaultHndlr::install(*p);
    }
    // Dispatches one event made by hand.
    std::vector<std::string> deliver(W64Event* ev) {
        post(ev);
        p->mgr.dispatchEvents();
        return p->take();
    }
    W64ProcDefaultHndlr* dflt = nullptr;
};

TEST_F(DefaultHandler, IsInstalledFirstForSixCodes) {
    EXPECT_EQ(p->mgr.procDefaultHndlr, dflt);
    EXPECT_EQ(dflt->op, EvHndlrOp_WIN64_PROC_DEFAULT);
    EXPECT_EQ(dflt->state, EvHndlrState_ACTIVE);
    EXPECT_EQ(dflt->inThread(), nullptr);
    std::vector<DbgEv_t> codes;
    VecIter<HndlrCallParm*> it(dflt->registeredCalls);
    while (HndlrCallParm** cp = it.next()) {
        codes.push_back((*cp)->evCode);
        EXPECT_EQ((*cp)->iThread, nullptr);
        EXPECT_EQ((*cp)->clientData, nullptr);
    }
    EXPECT_EQ(codes, (std::vector<DbgEv_t>{DbgEv_WIN64_PROC_START, DbgEv_WIN64_SIGNAL, DbgEv_WIN64_THREAD_END,
                                           DbgEv_WIN64_PROC_END, DbgEv_WIN64_SYSCALL, DbgEv_WIN64_OS_EVENT}));
    // Cancelling it changes nothing it does.
    dflt->cancel();
    EXPECT_EQ(dflt->state, EvHndlrState_ACTIVE);
}

TEST_F(DefaultHandler, HandsEachWin32EventToTheProcess) {
    struct Case {
        DWORD code;
        std::string call;
    };
    const Case cases[] = {
        {EXCEPTION_DEBUG_EVENT, "handleException 0xC0000005"},
        {CREATE_THREAD_DEBUG_EVENT, "handleCreateThread"},
        {EXIT_THREAD_DEBUG_EVENT, "handleExitThread 0"},
        {EXIT_PROCESS_DEBUG_EVENT, ""},
        {LOAD_DLL_DEBUG_EVENT, "handleDLLAdd"},
        {UNLOAD_DLL_DEBUG_EVENT, "handleDLLDel"},
        {OUTPUT_DEBUG_STRING_EVENT, "handleODS 0"},
        {CREATE_PROCESS_DEBUG_EVENT, "setProcContinue ContVal_CONTINUE 0"},
        {RIP_EVENT, "setProcContinue ContVal_CONTINUE 0"},
        {77, "setProcContinue ContVal_CONTINUE 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto os = osEvent(c.code, 0xC0000005);
        std::vector<std::string> calls = deliver(event(DbgEv_WIN64_OS_EVENT, &os->dbgEv));
        EXPECT_EQ(calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
    AssertCapture asserts;
    EXPECT_TRUE(deliver(event(DbgEv_WIN64_OS_EVENT)).empty());
    EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"ev->osEv"});
}

TEST_F(DefaultHandler, IsOfferedEachEventAfterEveryLaterHandler) {
    recorder("R", {DbgEv_WIN64_OS_EVENT});
    auto os = osEvent(LOAD_DLL_DEBUG_EVENT);
    EXPECT_EQ(deliver(event(DbgEv_WIN64_OS_EVENT, &os->dbgEv)),
              (std::vector<std::string>{"R DbgEv_WIN64_OS_EVENT", "handleDLLAdd"}));
}

TEST_F(DefaultHandler, ThreadEndsAndTheEndOfTheLastOne) {
    W64TestThread* t2 = newThread(4102);
    W64Event* first = event(DbgEv_WIN64_THREAD_END);
    first->threadOf(t2);
    EXPECT_EQ(deliver(first), (std::vector<std::string>{"handleThreadEnd 4102", "setProcContinue ContVal_CONTINUE 0"}));
    // The last thread's end brings the end of the process in the same dispatch.
    EXPECT_EQ(deliver(event(DbgEv_WIN64_THREAD_END)),
              (std::vector<std::string>{"handleThreadEnd 4101", "handleProcEnd"}));
}

TEST_F(DefaultHandler, SignalsSystemCallsAndProcessEnd) {
    EXPECT_TRUE(deliver(event(DbgEv_WIN64_SIGNAL)).empty());
    W64Event* call = event(DbgEv_WIN64_SYSCALL);
    call->data.sysCall.sysNum = 7;
    setMark();
    EXPECT_EQ(deliver(call), std::vector<std::string>{"setProcContinue ContVal_CONTINUE 0"});
    EXPECT_TRUE(anyContains(linesSinceMark(), "unexpected syscall 7"));
    W64Event* internal = event(DbgEv_WIN64_SYSCALL);
    internal->markInternal();
    EXPECT_TRUE(deliver(internal).empty());
    auto os = osEvent(EXIT_PROCESS_DEBUG_EVENT);
    EXPECT_EQ(deliver(event(DbgEv_WIN64_PROC_END, &os->dbgEv)), std::vector<std::string>{"handleProcEnd"});
}

TEST_F(DefaultHandler, ProcessStartWantsTheInitHandler) {
    AssertCapture asserts;
    EXPECT_TRUE(deliver(event(DbgEv_WIN64_PROC_START)).empty());
    EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"!\"DBK not implemented: W64ProcInitHndlr\""});
    EXPECT_EQ(p->mgr.procInitHndlr, nullptr);
}

TEST_F(DefaultHandler, ProcessStartMakesAndStartsTheInitHandler) {
    ScriptedMakers makers(p->calls);
    EXPECT_EQ(deliver(event(DbgEv_WIN64_PROC_START)),
              (std::vector<std::string>{"make init 4101", "start init current"}));
}

TEST_F(DefaultHandler, OneCycleFromRecordToProcess) {
    // The first record, then an int3 where no breakpoint was inserted, then a single step.
    FakeMemory mem;
    {
        AssertCapture asserts;
        auto start = osEvent(CREATE_PROCESS_DEBUG_EVENT);
        p->mgr.mapOSEvent(start.get());
        p->mgr.dispatchEvents();
        EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"!\"DBK not implemented: W64ProcInitHndlr\""});
    }
    t1->regs.r64.rip = 0x140002001;
    auto int3 = osEvent(EXCEPTION_DEBUG_EVENT, EXCEPTION_BREAKPOINT);
    p->mgr.mapOSEvent(int3.get());
    p->mgr.dispatchEvents();
    EXPECT_EQ(p->take(), std::vector<std::string>{"handleException 0x80000003"});
    EXPECT_EQ(t1->regs.r64.rip, 0x140002001u);

    RecordingHndlr* step = recorder("S", {DbgEv_WIN64_THREAD_INSTR_STEP});
    step->completeOnAdvance = true;
    auto ss = osEvent(EXCEPTION_DEBUG_EVENT, EXCEPTION_SINGLE_STEP);
    p->mgr.mapOSEvent(ss.get());
    p->mgr.dispatchEvents();
    EXPECT_EQ(p->take(), (std::vector<std::string>{"checkDbgRegs", "S DbgEv_WIN64_THREAD_INSTR_STEP"}));
    EXPECT_FALSE(t1->singleStep);
    EXPECT_TRUE(t1->excptHandled);
    EXPECT_TRUE(p->mgr.pendingEvents.isEmpty());
}

}  // namespace
