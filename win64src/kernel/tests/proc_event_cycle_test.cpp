// The event cycle and continuation of a Win64 process against recording thread and process
// objects: the rules that combine continuation proposals, what each continuation does to the
// threads and tells the server, and one OS event from its record to the continuation.
#include <algorithm>
#include <functional>

#include "W64EventFixtures.h"
#include "W64ProcEventCycle.h"

namespace {

using namespace w64test;

using Log = std::vector<std::string>;

// Client callbacks for one thread that write each thread notification into the process's log, so
// that its place among the other calls can be checked. Threads without such a client leave no
// ntfyThread line.
class CycleThreadClient final : public IDbkThreadClntOps {
public:
    CycleThreadClient(Log& log, uint32_t tid) : log(log), tid(tid) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    // Counts but never deletes: the fixture's unique_ptr owns the object, so a count of zero must
    // not free it.
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        log.push_back("ntfyThread " + std::to_string(tid) + " " + std::to_string(int(ev)));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    Log& log;
    uint32_t tid;
    int refs = 1;
};

// A thread that does no real work and records the calls of the event cycle in the process's log.
// It holds the log by reference, so the process's log has to outlive each of its threads.
class CycleThread : public TestThread, public W64ProcThread {
public:
    CycleThread(IDbk* s, IProc* p, DbkThreadId_t id, uint32_t osTid, Log& log) : TestThread(s, p, id, osTid), log(log) {
        regs.cpuTy = DbkCpu_AMD64;
    }
    // The line written here lets a test see at which point of the cycle the last reference went.
    ~CycleThread() override { log.push_back("deleted " + tid()); }
    std::string tid() { return std::to_string(osThreadId()); }

    IThread* eventThread() override { return this; }
    void setLastEvReported(const DEBUG_EVENT& ev) override { lastEv = ev; }
    // Null stands for a context not yet fetched: it is returned until loadContext runs or a test
    // sets regsValid, and again after applyContParm.
    RegState* contextRegs() override { return regsValid ? &regs : nullptr; }
    void adjustIpForAddrBreak() override { regs.r64.rip -= 1; }
    void setExecBkPtAddr(uint64_t a) override { bkAddr = a; }
    void setThreadContinuation(bool, bool) override {}
    void loadContext(const CONTEXT& ctx) override {
        log.push_back("loadContext " + tid());
        // Of the whole context only the instruction pointer is kept, which is all that these tests
        // look at.
        regs.r64.rip = ctx.Rip;
        regsValid = true;
    }
    void markStopped(W64OSEvent*) override {
        log.push_back("markStopped " + tid());
        threadState(DbkTState_STOPPED);
    }
    void applyContParm() override {
        log.push_back("applyContParm " + tid());
        // A thread about to run has no registers worth keeping, so they count as unknown until the
        // next stop loads them.
        regsValid = false;
        // The hook runs in the middle of the continuation, which lets a test bring about something
        // that happens while threads are being resumed.
        if (onApply) onApply();
    }
    uint64_t execBkPtAddr() override { return bkAddr; }
    void clearLastEvReported() override { log.push_back("clearLastEvReported " + tid()); }

    Log& log;
    RegState regs{};
    bool regsValid = false;
    DEBUG_EVENT lastEv{};
    uint64_t bkAddr = 0;
    std::function<void()> onApply;
};

// A process whose calls to the server and to its threads end up in one log, in the order made. The
// cycle itself is inherited from W64ProcEventCycle and runs unchanged; the overrides here supply
// its surroundings.
class CycleProc : public TestProc, public W64ProcEventCycle {
public:
    CycleProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops), mgr(*this) {
        _procType = DbkProcTy_WIN64_NATIVE;
        _procState = DbkPState_MAPPED;
    }
    ~CycleProc() override {
        // The threads write to this object's log when they go.
        while (IThread* t = threads.first()) {
            // Members go before base classes, so threads left for the base to release would write
            // their last line into a log that no longer exists. Unlinking first also makes first()
            // move on to the next thread and lets the loop end.
            threads.unlink(t);
            t->Release();
        }
    }
    IProc* eventProc() override { return this; }
    W64EvHndlrMgr& w64EvHndlrMgr() override { return mgr; }
    EvHndlrMgr* evHndlrMgr() override { return &mgr; }
    // No data breakpoint is ever found, so a single step could not turn into one in these tests.
    IAddrBkPt* checkDbgRegs(W64EventThread&) override { return nullptr; }
    // Of the handle callbacks this is the one that logs; the others are silent and so leave no
    // lines in the expected logs below.
    void handleException(const EXCEPTION_DEBUG_INFO&) override { log.push_back("handleException"); }
    void handleCreateThread(const CREATE_THREAD_DEBUG_INFO&) override {}
    void handleExitThread(const EXIT_THREAD_DEBUG_INFO&) override {}
    void handleDLLAdd(const LOAD_DLL_DEBUG_INFO&) override {}
    void handleDLLDel(const UNLOAD_DLL_DEBUG_INFO&) override {}
    void handleODS(const OUTPUT_DEBUG_STRING_INFO&) override {}
    void handleProcEnd() override {}
    void handleThreadEnd(IThread*) override {}
    IThread* findThreadByOsId(uint32_t osTid) override {
        IListIter<IThread> it(threads);
        while (IThread* t = it.next())
            if (t->osThreadId() == osTid) return t;
        // Null tells the cycle that the thread is unknown, upon which it asks newThread for one.
        return nullptr;
    }
    W64ProcThread* newThread(uint32_t osTid) override {
        // The line tells a thread made for the event from one that was found. The new thread is
        // not put on the list here; the cycle does that.
        log.push_back("newThread " + std::to_string(osTid));
        return new CycleThread(iDbk, this, iDbk->newDbkThreadId(), osTid, log);
    }
    void flushBeforeContinue() override { log.push_back("flushBeforeContinue"); }
    void sendProcEventState(ProcEventState state, int32_t tid) override {
        // The first number is the state and the second the thread. In the expected logs, 1 0 lets
        // the whole process run, 0 22 lets thread 22 run alone, and 2 0 keeps everything stopped.
        log.push_back("SET_PROC_EVENT_STATE " + std::to_string(int(state)) + " " + std::to_string(tid));
    }

    W64EvHndlrMgr mgr;
    Log log;
};

using CycleSession = SessionOf<CycleProc>;

// Takes every event of the Win64 codes and proposes the continuation it was given.
class Decider : public W64EvHndlr {
public:
    Decider(CycleProc* p) : W64EvHndlr(p, EvHndlrOp_WIN64_RUN), proc(p) {}
    EvHndlrState_t start(DbkRetVal&) override {
        // The loop relies on the Win64 codes being consecutive, from the process start up to
        // DbgEv_LAST.
        for (uint32_t c = DbgEv_WIN64_PROC_START; c <= DbgEv_LAST; ++c)
            proc->mgr.registerHndlr(DbgEv_t(c), this, nullptr, nullptr, false);
        return EvHndlrState_ACTIVE;
    }
    void advance(DbgEvent* ev) override {
        // The suffix is added while the cycle is still handling an OS event, which tells events
        // dispatched in the main part of the cycle from those that arrive during the continuation.
        proc->log.push_back(std::string("advance ") + evCodeName(ev->eventCode) +
                            (proc->_handlingEvents ? " handling" : ""));
        if (onAdvance) onAdvance();
        // The proposal comes after the hook, so the hook can change the process, or even contVal,
        // before it is made.
        proc->setProcContinue(contVal, waitFor);
    }
    void cancel() override {}
    CycleProc* proc;
    ContVal_t contVal = ContVal_CONTINUE;
    int32_t waitFor = 0;
    std::function<void()> onAdvance;
};

class ProcEventCycle : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new CycleSession;
        client.AddRef();
        s->callBacks = &client;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_NATIVE);
        // The cast holds because CycleSession is the session that creates its processes as
        // CycleProc.
        p = static_cast<CycleProc*>(s->getProc(pid));
        ASSERT_NE(p, nullptr);
    }
    void TearDown() override {
        if (s) static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // Two stopped threads; the first reports, the second has client callbacks.
    void twoThreads() {
        t1 = new CycleThread(s, p, s->newDbkThreadId(), 11, p->log);
        t2 = new CycleThread(s, p, s->newDbkThreadId(), 22, p->log);
        p->addThread(t1);
        p->addThread(t2);
        t2Client = std::make_unique<CycleThreadClient>(p->log, 22);
        t2->callBacks = t2Client.get();
        for (CycleThread* t : {t1, t2}) {
            t->threadState(DbkTState_STOPPED);
            t->changeWhyStopped(DbkTStop_EVENT_SYMPATHY);
        }
        // Replaces the reason set in the loop: this thread is the cause of the stop, while the
        // other one was merely stopped along with it.
        t1->changeWhyStopped(DbkTStop_UNKNOWN);
        t1->regsValid = true;
        p->_reportingThread = t1;
        // Marks the process as already known, so that the next record is treated as a later event
        // and not as the first.
        p->_haveOsProcId = true;
    }
    std::unique_ptr<W64OSEvent> record(DWORD evCode, uint32_t tid, bool haveRegs, uint64_t rip = 0x140001000) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = evCode;
        ev.dwProcessId = 900;
        ev.dwThreadId = tid;
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        // With haveRegs false the record carries a count of 0 and its context is not to be used;
        // the cycle then must not call loadContext.
        return std::make_unique<W64OSEvent>(p->_dbkProcId, ev, haveRegs ? 1 : 0, *regs);
    }
    Log take() {
        Log out;
        // The swap empties the process's log, so each expectation covers just the calls made since
        // the last take.
        out.swap(p->log);
        return out;
    }

    CompletionClient client;
    TestProcClient procClient;
    CycleSession* s = nullptr;
    CycleProc* p = nullptr;
    CycleThread* t1 = nullptr;
    CycleThread* t2 = nullptr;
    // The thread points at this object without owning it. TearDown releases the session before the
    // fixture's members are destroyed, so the client is still there when the threads go.
    std::unique_ptr<CycleThreadClient> t2Client;
    CallLog unusedLog;
};

TEST_F(ProcEventCycle, ProposalsCombineByFourRules) {
    struct Step {
        ContVal_t v;
        int32_t tid;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        ContVal_t contVal;
        int32_t waitForTid;
    };
    // A stop outranks a continue, and a continue outranks waiting. The first nonzero thread id
    // stays, so waiting for 5 and then 6 gives 5, and a later continue with 0 still leaves 5. Once
    // a stop stands, a continue changes nothing, not even a thread id of 0.
    const Case cases[] = {
        {"a stop wins over a continue", {{ContVal_NO_CONTINUE, 0}, {ContVal_CONTINUE, 7}}, ContVal_NO_CONTINUE, 0},
        {"and leaves the named thread", {{ContVal_NO_CONTINUE, 3}, {ContVal_CONTINUE, 7}}, ContVal_NO_CONTINUE, 3},
        {"waiting does not narrow a continue", {{ContVal_CONTINUE, 0}, {ContVal_WAITING, 5}}, ContVal_CONTINUE, 5},
        {"the first thread named stays", {{ContVal_WAITING, 5}, {ContVal_WAITING, 6}}, ContVal_WAITING, 5},
        {"a continue replaces waiting", {{ContVal_WAITING, 5}, {ContVal_CONTINUE, 0}}, ContVal_CONTINUE, 5},
        {"a stop replaces a continue", {{ContVal_CONTINUE, 0}, {ContVal_NO_CONTINUE, 0}}, ContVal_NO_CONTINUE, 0},
        {"a stop replaces waiting", {{ContVal_WAITING, 5}, {ContVal_NO_CONTINUE, 0}}, ContVal_NO_CONTINUE, 5},
        {"the first proposal", {{ContVal_CONTINUE, 0}}, ContVal_CONTINUE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no proposal; otherwise a stop kept from one case would win over
        // all the steps of the next.
        p->_contVal = ContVal_NOT_SET;
        p->_waitForTid = 0;
        for (const Step& st : c.steps) p->setProcContinue(st.v, st.tid);
        EXPECT_EQ(p->_contVal, c.contVal);
        EXPECT_EQ(p->_waitForTid, c.waitForTid);
    }
    setMark();
    p->setProcContinue(ContVal_WAITING, 9);
    // The line shows the old value and the proposal, not the outcome, since waiting does not
    // replace the continue. It depends on the last case leaving a continue with thread 0, so that
    // case has to stay last.
    EXPECT_TRUE(anyContains(linesSinceMark(), "W64Proc::setProcContinue(ContVal_CONTINUE->ContVal_WAITING, 0->9)"));
}

TEST_F(ProcEventCycle, EachContinuationForTheThreadsAndTheServer) {
    struct Case {
        const char* name;
        ContVal_t v;
        int32_t waitFor;  // 11 and 22 are the threads' OS ids
        Log expected;
        bool reportingKept;
        size_t asserts;
    };
    // Where a thread is named, just that thread is continued, even if another one reported the
    // event; the last event is still cleared on the reporting thread. Waiting without a thread
    // continues no thread object and keeps the reporting thread, yet the server is told to let the
    // process run. The values that are no decision for this point are reported as broken
    // expectations and keep the process stopped.
    const Case cases[] = {
        {"continue all",
         ContVal_CONTINUE,
         0,
         {"flushBeforeContinue", "applyContParm 11", "ntfyThread 22 3", "applyContParm 22", "clearLastEvReported 11",
          "SET_PROC_EVENT_STATE 1 0"},
         false,
         0},
        {"continue after waiting for one",
         ContVal_CONTINUE,
         22,
         {"flushBeforeContinue", "ntfyThread 22 3", "applyContParm 22", "clearLastEvReported 11",
          "SET_PROC_EVENT_STATE 0 22"},
         false,
         0},
        {"waiting for one",
         ContVal_WAITING,
         11,
         {"flushBeforeContinue", "applyContParm 11", "clearLastEvReported 11", "SET_PROC_EVENT_STATE 0 11"},
         false,
         0},
        {"waiting for none", ContVal_WAITING, 0, {"SET_PROC_EVENT_STATE 1 0"}, true, 0},
        {"stop", ContVal_NO_CONTINUE, 0, {"ntfyThread 22 2", "SET_PROC_EVENT_STATE 2 0"}, true, 0},
        {"exception continue", ContVal_EXCPT_CONTINUE, 0, {"SET_PROC_EVENT_STATE 2 0"}, true, 1},
        {"terminate", ContVal_TERMINATE, 0, {"SET_PROC_EVENT_STATE 2 0"}, true, 1},
        {"unset", ContVal_NOT_SET, 0, {"SET_PROC_EVENT_STATE 2 0"}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twoThreads();
        AssertCapture asserts;
        // Set directly and not through setProcContinue, so that values which no proposal would
        // leave behind can be tried too.
        p->_contVal = c.v;
        p->_waitForTid = c.waitFor;
        // Discards what setting up the threads has logged.
        take();
        p->applyStopOrContinue();
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(asserts.conditions().size(), c.asserts);
        EXPECT_EQ(p->_reportingThread, c.reportingKept ? t1 : nullptr);
        // The decision is used up by applying it; a value left here would be combined with the
        // proposals of the next event.
        EXPECT_EQ(p->_contVal, ContVal_NOT_SET);
        EXPECT_EQ(p->_waitForTid, 0);
        for (CycleThread* t : {t1, t2}) {
            // The expected log also decides the expected thread state: a thread whose
            // applyContParm is listed must be runnable with its stop reasons cleared, and the
            // other one must still be stopped.
            bool continued =
                std::find(c.expected.begin(), c.expected.end(), "applyContParm " + t->tid()) != c.expected.end();
            EXPECT_EQ(t->threadState(), continued ? DbkTState_RUNNABLE : DbkTState_STOPPED) << t->tid();
            if (continued) {
                EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_NOT_STOPPED)) << t->tid();
            }
        }
        // The next twoThreads replaces t2Client and so destroys this client, which the thread must
        // no longer point at by then.
        t2->callBacks = nullptr;
        // The next pass makes threads with the same OS ids 11 and 22, so the old ones have to
        // leave the list first; a search by id would find them otherwise.
        for (CycleThread* t : {t1, t2}) p->delThread(t, false);
        for (CycleThread* t : {t1, t2}) t->Release();
        take();
    }
}

TEST_F(ProcEventCycle, NothingHappensOnceTheProcessHasGone) {
    twoThreads();
    p->_procState = DbkPState_NONE;
    p->_contVal = ContVal_CONTINUE;
    take();
    p->applyStopOrContinue();
    EXPECT_TRUE(take().empty());
    // The decision is still there, which shows that the call turned back before doing anything and
    // did not apply it silently.
    EXPECT_EQ(p->_contVal, ContVal_CONTINUE);
    p->_procState = DbkPState_MAPPED;
}

TEST_F(ProcEventCycle, StopAnticipatesTheBreakpointUnderTheThreadAndEndsItsSteps) {
    // Stands in for the debuggee's memory, since adding the breakpoint handler writes an int3.
    FakeMemory mem;
    twoThreads();
    constexpr uint64_t BKPT = 0x140003000;
    std::vector<std::string> calls;
    auto* bk = new RecordingHndlr(p, calls, "bk", {DbgEv_EXEC_BKPT}, reinterpret_cast<void*>(uintptr_t(BKPT)));
    ASSERT_TRUE(p->mgr.addHndlr(bk).isOk());
    // Thread-bound steps of the reporting thread end; another thread's step goes on.
    auto* step1 = new TestHndlr(p, EvHndlrOp_WIN64_INSTR_STEP_INTO, unusedLog, "s1", t1);
    auto* step2 = new TestHndlr(p, EvHndlrOp_WIN64_INSTR_STEP_INTO, unusedLog, "s2", t2);
    p->mgr.addHndlr(step1);
    p->mgr.addHndlr(step2);

    t1->regs.r64.rip = BKPT;
    t1->bkAddr = 0;
    p->_contVal = ContVal_NO_CONTINUE;
    setMark();
    p->applyStopOrContinue();
    // The thread has not executed the int3; it merely stopped at its address for another reason.
    // The stop records the address all the same, as if the breakpoint had been hit.
    EXPECT_EQ(t1->bkAddr, BKPT);
    EXPECT_TRUE(anyContains(linesSinceMark(), "anticipating breakpoint at"));
    EXPECT_EQ(step1->state, EvHndlrState_CANCELLED);
    // The step is bound to t2, and just the reporting thread's steps end with the stop.
    EXPECT_EQ(step2->state, EvHndlrState_ACTIVE);
    p->mgr.dispatchEvents();

    // Not on a breakpoint: nothing is anticipated.
    t1->regs.r64.rip = BKPT + 1;
    // Cleared again, so that the address recorded by the first stop cannot be mistaken for a
    // result of the second.
    t1->bkAddr = 0;
    p->_reportingThread = t1;
    p->_contVal = ContVal_NO_CONTINUE;
    p->applyStopOrContinue();
    EXPECT_EQ(t1->bkAddr, 0u);
}

TEST_F(ProcEventCycle, FirstChanceStopTurnsResumeAsHandledOff) {
    for (bool firstChance : {true, false}) {
        SCOPED_TRACE(firstChance);
        twoThreads();
        t2->callBacks = nullptr;
        t1->changeWhyStopped(firstChance ? uint32_t(DbkTStop_1STCHANCE) : uint32_t(DbkTStop_UNKNOWN));
        p->iProcOpts.onResumeSetHandled = 1;
        p->_contVal = ContVal_CONTINUE;
        p->applyStopOrContinue();
        // After a first-chance stop the option goes from 1 to 0 with the continue; after a stop
        // for another reason it remains 1.
        EXPECT_EQ(p->iProcOpts.onResumeSetHandled, firstChance ? 0 : 1);
        for (CycleThread* t : {t1, t2}) p->delThread(t, false);
        for (CycleThread* t : {t1, t2}) t->Release();
    }
}

TEST_F(ProcEventCycle, FirstRecordMakesTheReportingThread) {
    auto* d = new Decider(p);
    ASSERT_TRUE(p->mgr.addHndlr(d).isOk());
    auto rec = record(CREATE_PROCESS_DEBUG_EVENT, 4101, true, 0x140001234);
    p->handleOsEvent(rec.get());
    // The thread has to exist, with its context loaded and its state stopped, before a handler
    // sees the event. After the decision the pending writes are flushed and the threads prepared,
    // and the server is told last, because from that moment the debuggee may run.
    EXPECT_EQ(take(), (Log{"newThread 4101", "loadContext 4101", "markStopped 4101",
                           "advance DbgEv_WIN64_PROC_START handling", "flushBeforeContinue", "applyContParm 4101",
                           "clearLastEvReported 4101", "SET_PROC_EVENT_STATE 1 0"}));
    EXPECT_EQ(p->_osProcId, 900u);
    EXPECT_TRUE(p->_haveOsProcId);
    EXPECT_FALSE(p->_handlingEvents);
    // The continue ends the thread's role as the reporting one, though it stays on the process's
    // list as its single thread.
    EXPECT_EQ(p->_reportingThread, nullptr);
    ASSERT_EQ(p->nThread, 1);
    auto* t = static_cast<CycleThread*>(p->threads.first());
    EXPECT_EQ(t->osThreadId(), 4101u);
    EXPECT_EQ(t->lastEv.dwDebugEventCode, DWORD(CREATE_PROCESS_DEBUG_EVENT));
}

TEST_F(ProcEventCycle, LaterRecordsFindOrAdoptTheirThread) {
    twoThreads();
    auto* d = new Decider(p);
    ASSERT_TRUE(p->mgr.addHndlr(d).isOk());
    // With a stop as the decision the threads stay stopped between the records, and the reporting
    // thread can still be checked after each one.
    d->contVal = ContVal_NO_CONTINUE;
    take();

    // A known thread, without registers: the context is left to be fetched.
    auto known = record(LOAD_DLL_DEBUG_EVENT, 22, false);
    p->handleOsEvent(known.get());
    // All known threads are marked stopped, not just the one that reports, since a debug event
    // halts the whole process. There is no loadContext line because the record had no registers.
    EXPECT_EQ(take(), (Log{"markStopped 11", "markStopped 22", "advance DbgEv_WIN64_OS_EVENT handling",
                           "ntfyThread 22 2", "SET_PROC_EVENT_STATE 2 0"}));
    EXPECT_EQ(p->_reportingThread, t2);

    // A thread never seen, with an event other than its creation, is taken on.
    setMark();
    auto stranger = record(LOAD_DLL_DEBUG_EVENT, 33, true);
    p->handleOsEvent(stranger.get());
    // The new thread is marked last because it was added behind the two others. The client of
    // thread 22 is told of the stop although 33 reports; 33 has no client.
    EXPECT_EQ(take(), (Log{"newThread 33", "loadContext 33", "markStopped 11", "markStopped 22", "markStopped 33",
                           "advance DbgEv_WIN64_OS_EVENT handling", "ntfyThread 22 2", "SET_PROC_EVENT_STATE 2 0"}));
    EXPECT_TRUE(anyContains(linesSinceMark(), "adopting unknown thread 33 (LOAD_DLL_EVENT)"));
    EXPECT_EQ(p->nThread, 3);
    EXPECT_EQ(p->_reportingThread->eventThread()->osThreadId(), 33u);

    // A creation is taken on without a word.
    setMark();
    auto created = record(CREATE_THREAD_DEBUG_EVENT, 44, false);
    p->handleOsEvent(created.get());
    EXPECT_FALSE(anyContains(linesSinceMark(), "adopting unknown thread"));
    // The two threads from the start, the adopted 33 and the created 44.
    EXPECT_EQ(p->nThread, 4);
    take();
}

TEST_F(ProcEventCycle, AThreadThatEndedWhileReportingIsReleased) {
    twoThreads();
    auto* d = new Decider(p);
    ASSERT_TRUE(p->mgr.addHndlr(d).isOk());
    d->contVal = ContVal_NO_CONTINUE;
    // The reporting thread is taken off the list while its own event is being dispatched, so the
    // cycle goes on using a thread that the process no longer lists.
    d->onAdvance = [this] { p->delThread(t2, false); };
    take();
    auto rec = record(EXIT_THREAD_DEBUG_EVENT, 22, false);
    p->handleOsEvent(rec.get());
    Log log = take();
    ASSERT_FALSE(log.empty());
    // The test never calls Release itself: the cycle drops the last reference, and does so after
    // its final use of the thread. Any line behind this one would mean a call on a deleted thread.
    EXPECT_EQ(log.back(), "deleted 22");
    EXPECT_EQ(p->_reportingThread, nullptr);
    EXPECT_EQ(p->nThread, 1);
}

TEST_F(ProcEventCycle, EventsQueuedByTheContinueAreDispatchedInTheSameCycle) {
    twoThreads();
    t2->callBacks = nullptr;
    auto* d = new Decider(p);
    ASSERT_TRUE(p->mgr.addHndlr(d).isOk());
    // Stands for a completion that continuing a thread brings about.
    t1->onApply = [this] {
        p->mgr.enqueueEvent(new W64Event(*p, DbgEv_WIN64_SIGNAL, nullptr));
        t1->onApply = nullptr;
    };
    take();
    auto rec = record(LOAD_DLL_DEBUG_EVENT, 11, false);
    p->handleOsEvent(rec.get());
    // The signal comes after the server has been told to continue and without the handling suffix,
    // so the cycle empties its queue once more after the continuation.
    EXPECT_EQ(take(), (Log{"markStopped 11", "markStopped 22", "advance DbgEv_WIN64_OS_EVENT handling",
                           "flushBeforeContinue", "applyContParm 11", "applyContParm 22", "clearLastEvReported 11",
                           "SET_PROC_EVENT_STATE 1 0", "advance DbgEv_WIN64_SIGNAL"}));
    EXPECT_TRUE(p->mgr.pendingEvents.isEmpty());
    // The late event's own continuation waits for the next cycle.
    EXPECT_EQ(p->_contVal, ContVal_CONTINUE);
    // Nothing will apply this proposal in the test, so it is taken back by hand.
    p->_contVal = ContVal_NOT_SET;
}

TEST_F(ProcEventCycle, ControlEntriesWithoutTheirHandlersAreNotAvailable) {
    twoThreads();
    take();
    AssertCapture asserts;
    // No maker of control handlers is set up here, unlike in the next test. Each entry must then
    // refuse with an error code, without an assertion, a log line or a handler left on the list.
    EXPECT_EQ(p->procStop().hr(), INVALID_REQUEST);
    EXPECT_EQ(p->procRun().hr(), INVALID_REQUEST);
    EXPECT_EQ(p->procRunToFirstSource().hr(), INVALID_REQUEST);
    EXPECT_EQ(p->procTerminate(false).hr(), INVALID_REQUEST);
    EXPECT_EQ(p->procTerminate(true).hr(), INVALID_REQUEST);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(asserts.conditions().empty());
    EXPECT_TRUE(p->mgr.hndlrs.isEmpty());
}

TEST_F(ProcEventCycle, ControlEntriesStartTheirHandlerAndLetTheProcessGoOn) {
    using K = StartScript::Kind;
    struct Case {
        const char* name;
        std::function<DbkRetVal(CycleProc*)> entry;
        K result;
        EvHndlrState_t state;
        // False stands for a running process, which the cycle recognises by the absence of a
        // reporting thread.
        bool stopped;  // a reporting thread
        const char* made;
        bool applied;
        // A value other than 0 replaces the handler's result: a stop that completes at once
        // reports ok, but the caller gets 0xE000000A.
        uint32_t hr;  // 0: the handler's own result
    };
    // The continuation is applied exactly where the process was stopped and the handler did not
    // refuse. A running process has nothing to continue, so a stop or a detach there sends no
    // state to the server.
    const Case cases[] = {
        {"run, finished at once", [](CycleProc* p) { return p->procRun(); }, K::ok, EvHndlrState_COMPLETED, true,
         "make run 1 0", true, 0},
        {"run, stepping off a breakpoint first", [](CycleProc* p) { return p->procRun(); }, K::deferred,
         EvHndlrState_ACTIVE, true, "make run 1 0", true, 0},
        {"run refused", [](CycleProc* p) { return p->procRun(); }, K::error, EvHndlrState_COMPLETED, true,
         "make run 1 0", false, 0},
        {"stop of a running process", [](CycleProc* p) { return p->procStop(); }, K::deferred, EvHndlrState_ACTIVE,
         false, "make stop 1", false, 0},
        {"stop that ends at once", [](CycleProc* p) { return p->procStop(); }, K::ok, EvHndlrState_COMPLETED, false,
         "make stop 1", false, 0xE000000Au},
        {"run to source", [](CycleProc* p) { return p->procRunToFirstSource(); }, K::deferred, EvHndlrState_ACTIVE,
         true, "make runToSrc 0", true, 0},
        {"run to source refused", [](CycleProc* p) { return p->procRunToFirstSource(); }, K::error,
         EvHndlrState_COMPLETED, true, "make runToSrc 0", false, 0},
        {"terminate of a stopped process", [](CycleProc* p) { return p->procTerminate(false); }, K::deferred,
         EvHndlrState_ACTIVE, true, "make terminate 0", true, 0},
        {"detach of a running process", [](CycleProc* p) { return p->procTerminate(true); }, K::deferred,
         EvHndlrState_ACTIVE, false, "make terminate 1", false, 0},
        {"terminate refused", [](CycleProc* p) { return p->procTerminate(false); }, K::error, EvHndlrState_COMPLETED,
         true, "make terminate 0", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twoThreads();
        t2->callBacks = nullptr;
        if (!c.stopped) p->_reportingThread = nullptr;
        ScriptedMakers makers(p->log);
        // The script settles how the handler's start turns out, so the entries are tested for what
        // they make of a result and not for what the real handlers do.
        makers.script.result = c.result;
        makers.script.state = c.state;
        take();
        DbkRetVal rv = c.entry(p);
        Log log = take();
        ASSERT_GE(log.size(), 2u);
        // The handler is made before anything else happens; the numbers in the line are the
        // arguments that the entry passed on.
        EXPECT_EQ(log[0], c.made);
        // Looks for the state that lets the whole process run, which is the visible trace of an
        // applied continuation.
        bool applied = std::find(log.begin(), log.end(), "SET_PROC_EVENT_STATE 1 0") != log.end();
        EXPECT_EQ(applied, c.applied);
        if (c.hr) {
            EXPECT_EQ(rv.hr(), c.hr);
        } else {
            EXPECT_EQ(rv.isDeferred(), c.result == K::deferred);
        }
        if (c.result == K::error && c.hr == 0) {
            EXPECT_TRUE(rv.isErr());
        }
        // Leave nothing for the next case.
        for (EvHndlr* h = p->mgr.hndlrs.first(); h; h = p->mgr.hndlrs.first()) p->mgr.cancelHndlr(h);
        // Lets what the cancelled handlers have queued go out before the two values below are
        // reset, since a handler called here could still propose a continuation.
        p->mgr.dispatchEvents();
        p->_contVal = ContVal_NOT_SET;
        p->_waitForTid = 0;
        for (CycleThread* t : {t1, t2}) p->delThread(t, false);
        for (CycleThread* t : {t1, t2}) t->Release();
        take();
    }
}

}  // namespace
