// Test-only Win64 process and thread objects behind the event machinery's interfaces: the process
// owns a Win64 handler manager and records what the machinery asks of it; a session makes such
// processes; OS event records are built by hand.
#pragma once

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EventFixtures.h"
#include "EventNames.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlr.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64OSEvent.h"

namespace w64test {

using namespace w64;

// One object is both the kernel's thread and the event code's view of it, so eventThread returns
// itself. The other overrides only record the request or change the fields below, for a test to
// inspect.
class W64TestThread : public TestThread, public W64EventThread {
public:
    W64TestThread(IDbk* s, IProc* p, DbkThreadId_t id, uint32_t osTid) : TestThread(s, p, id, osTid) {
        regs.cpuTy = DbkCpu_AMD64;
    }
    IThread* eventThread() override { return this; }
    void setLastEvReported(const DEBUG_EVENT& ev) override {
        lastEv = ev;
        ++reports;
    }
    // Clearing regsValid makes the registers look unobtainable: callers then get null, while regs
    // keeps its contents.
    RegState* contextRegs() override { return regsValid ? &regs : nullptr; }
    // The CPU reports an int3 with rip just past its single byte, so 0x140001524 becomes
    // 0x140001523. Each call subtracts again, so one hit allows one call.
    void adjustIpForAddrBreak() override { regs.r64.rip -= 1; }
    void setExecBkPtAddr(uint64_t a) override { execBkPtAddr = a; }
    void setThreadContinuation(bool ss, bool handled) override {
        singleStep = ss;
        excptHandled = handled;
    }

    RegState regs{};
    bool regsValid = true;
    DEBUG_EVENT lastEv{};
    int reports = 0;
    uint64_t execBkPtAddr = 0;
    // Starts as true and excptHandled as false, so a setThreadContinuation(false, true) shows in
    // both; a call with (true, false) leaves no trace.
    bool singleStep = true;
    bool excptHandled = false;
};

class W64EventTestProc : public TestProc, public W64EventProcess {
public:
    // mgr receives the process while it is still being built: the bases are ready, but members
    // declared after mgr, such as calls and reporting, are not yet initialised.
    W64EventTestProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops), mgr(*this) {
        _procType = DbkProcTy_WIN64_NATIVE;
    }
    // Does the Release that handleThreadEnd put off, while the manager and the base process still
    // exist.
    ~W64EventTestProc() override {
        for (IThread* t : gone) t->Release();
    }

    IProc* eventProc() override { return this; }
    W64EvHndlrMgr& w64EvHndlrMgr() override { return mgr; }
    // Same object as w64EvHndlrMgr returns, so handlers registered through the general interface
    // and through the Win64 one meet in one manager.
    EvHndlrMgr* evHndlrMgr() override { return &mgr; }
    W64EventThread* reportingThread() override { return reporting; }
    bool haveOsProcId() override { return seenOsProcId; }
    void markHaveOsProcId() override { seenOsProcId = true; }
    void setProcCreateInfo(const CREATE_PROCESS_DEBUG_INFO& info) override { createInfo = info; }
    // Only notes the proposal; nothing is resumed. ScriptedHndlr's proposals arrive here too, with
    // thread id 0.
    void setProcContinue(ContVal_t v, int32_t tid) override {
        calls.push_back(std::string("setProcContinue ") + contValStr(v) + " " + std::to_string(tid));
    }
    // The test chooses the answer beforehand through hwHit; its default, null, reports no
    // breakpoint.
    IAddrBkPt* checkDbgRegs(W64EventThread&) override {
        calls.push_back("checkDbgRegs");
        return hwHit;
    }
    void handleException(const EXCEPTION_DEBUG_INFO& i) override {
        calls.push_back("handleException " + hex(i.ExceptionRecord.ExceptionCode));
    }
    void handleCreateThread(const CREATE_THREAD_DEBUG_INFO&) override { calls.push_back("handleCreateThread"); }
    // The exit code is written in decimal, unlike exception codes: 0xC0000005 reads
    // "handleExitThread 3221225477".
    void handleExitThread(const EXIT_THREAD_DEBUG_INFO& i) override {
        calls.push_back("handleExitThread " + std::to_string(i.dwExitCode));
    }
    void handleDLLAdd(const LOAD_DLL_DEBUG_INFO&) override { calls.push_back("handleDLLAdd"); }
    void handleDLLDel(const UNLOAD_DLL_DEBUG_INFO&) override { calls.push_back("handleDLLDel"); }
    // Records the length alone; the string's address belongs to the debuggee and is not followed.
    void handleODS(const OUTPUT_DEBUG_STRING_INFO& i) override {
        calls.push_back("handleODS " + std::to_string(i.nDebugStringLength));
    }
    void handleProcEnd() override { calls.push_back("handleProcEnd"); }
    // A null thread is recorded as id 0 and nothing is removed. Otherwise the thread leaves the
    // process at once, but its Release waits for the destructor.
    void handleThreadEnd(IThread* t) override {
        calls.push_back("handleThreadEnd " + std::to_string(t ? t->osThreadId() : 0));
        // The thread object outlives the dispatch that still names it.
        if (t) {
            delThread(t, false);
            gone.push_back(t);
        }
    }

    // Upper-case digits without padding: 5 gives "0x5", 0x80000003 gives "0x80000003". The longest
    // result takes 11 bytes with its terminator, so the buffer suffices.
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%X", unsigned(v));
        return b;
    }
    // Hands over the calls and leaves the list empty, so each take shows just what happened since
    // the one before.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    W64EvHndlrMgr mgr;
    W64EventThread* reporting = nullptr;
    bool seenOsProcId = false;
    CREATE_PROCESS_DEBUG_INFO createInfo{};
    IAddrBkPt* hwHit = nullptr;
    std::vector<std::string> calls;
    std::vector<IThread*> gone;
};

using W64TestSession = SessionOf<W64EventTestProc>;

// A handler that registers for the given codes (with one datum for all, or none) and records each
// event it receives as "<name> <code>".
class RecordingHndlr : public W64EvHndlr {
public:
    // The log is held by reference and must outlive the handler. In the initialisers, the names
    // inside the parentheses are the parameters, so the moves empty those and not the members.
    RecordingHndlr(IProc* p, std::vector<std::string>& log, std::string name, std::vector<DbgEv_t> codes,
                   void* datum = nullptr)
        : W64EvHndlr(p, EvHndlrOp_WIN64_EXEC_BKPT),
          log(log),
          name(std::move(name)),
          codes(std::move(codes)),
          datum(datum) {}
    // Every code gets the same datum, and a code listed twice is registered twice. The new state
    // is returned, not stored in state here.
    EvHndlrState_t start(DbkRetVal&) override {
        for (DbgEv_t c : codes) iProc->evHndlrMgr()->registerHndlr(c, this, nullptr, datum, false);
        return EvHndlrState_ACTIVE;
    }
    // Logs before completing, so the event that ends the handler is recorded too. Completion is
    // only a change of state; no registration is withdrawn here.
    void advance(DbgEvent* ev) override {
        log.push_back(name + " " + evCodeName(ev->eventCode));
        if (completeOnAdvance) state = EvHndlrState_COMPLETED;
    }
    void cancel() override { state = EvHndlrState_COMPLETED; }
    std::vector<std::string>& log;
    std::string name;
    std::vector<DbgEv_t> codes;
    void* datum;
    bool completeOnAdvance = false;
};

// What a scripted handler's start does: its new state, its result (deferred through the session's
// counter), and the continuation it proposes to the process, if any.
struct StartScript {
    // Independent of result: a script can pair a completed handler with a deferred or failed
    // start.
    EvHndlrState_t state = EvHndlrState_ACTIVE;
    enum Kind { ok, deferred, error };
    Kind result = ok;
    bool proposeContinue = true;
};

class ScriptedHndlr : public W64EvHndlr {
public:
    ScriptedHndlr(W64EventProcess& p, EvHndlrOp_t op, StartScript script, std::vector<std::string>& log)
        : W64EvHndlr(p.eventProc(), op), proc(p), script(script), log(log) {}
    // With result ok, rv keeps whatever the caller put in it. The proposal to continue does not
    // depend on the result, so a failing start makes it too unless proposeContinue is cleared.
    EvHndlrState_t start(DbkRetVal& rv) override {
        log.push_back(std::string("start ") + evHndlrOpName(op));
        if (script.result == StartScript::deferred)
            rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
        else if (script.result == StartScript::error)
            rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        if (script.proposeContinue) proc.setProcContinue(ContVal_CONTINUE, 0);
        // Only completion is stored here; any other scripted state reaches the caller through the
        // return value alone.
        if (script.state == EvHndlrState_COMPLETED) state = EvHndlrState_COMPLETED;
        return script.state;
    }
    void advance(DbgEvent*) override {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    W64EventProcess& proc;
    StartScript script;
    std::vector<std::string>& log;
};

class ScriptedInitHndlr : public ProcInitEvHndlr {
public:
    ScriptedInitHndlr(IProc* p, std::vector<std::string>& log)
        : ProcInitEvHndlr(p, EvHndlrOp_WIN64_PROC_INIT), log(log) {}
    EvHndlrState_t start(DbkRetVal&) override {
        // The real one is the manager's init handler until its start, which ends that.
        EvHndlrMgr* mgr = iProc->evHndlrMgr();
        // The comparison has to come before the pointer is cleared, or the log would say "not
        // current" every time.
        log.push_back(std::string("start init ") + (mgr->procInitHndlr == this ? "current" : "not current"));
        mgr->procInitHndlr = nullptr;
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    // Refuses every handler and leaves the result untouched.
    bool addHndlr(EvHndlr*, DbkRetVal&) override { return false; }
    void advance(DbgEvent*) override {}
    void cancel() override {}
    std::vector<std::string>& log;
};

// Makers whose handlers follow one script; each making is recorded with its arguments. Installed
// for the lifetime of the object.
class ScriptedMakers : public ProcHandlerMakers {
public:
    // Installing returns the makers in force until now, which the destructor puts back. Nested
    // objects must therefore end in reverse order of their making.
    explicit ScriptedMakers(std::vector<std::string>& log) : log(log) { previous = setProcHandlerMakers(this); }
    ~ScriptedMakers() override { setProcHandlerMakers(previous); }
    // Flags are logged as 1 or 0, such as "make run 1 0". The handler gets a copy of script, so
    // later changes affect only handlers made afterwards. No pointer to it is kept here.
    EvHndlr* newProcRunHndlr(W64EventProcess& p, bool cb, bool only) override {
        log.push_back("make run " + std::to_string(cb) + " " + std::to_string(only));
        return new ScriptedHndlr(p, EvHndlrOp_WIN64_PROC_RUN, script, log);
    }
    // Does not use script: the init handler always completes in its start. A null thread is logged
    // as 0.
    ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& p, W64EventThread* t) override {
        log.push_back("make init " + std::to_string(t ? t->eventThread()->osThreadId() : 0));
        return new ScriptedInitHndlr(p.eventProc(), log);
    }
    EvHndlr* newProcStopHndlr(W64EventProcess& p, bool cb) override {
        log.push_back("make stop " + std::to_string(cb));
        return new ScriptedHndlr(p, EvHndlrOp_WIN64_PROC_STOP, script, log);
    }
    EvHndlr* newProcRunToSrcHndlr(W64EventProcess& p, W64EventThread* t) override {
        log.push_back("make runToSrc " + std::to_string(t != nullptr));
        return new ScriptedHndlr(p, EvHndlrOp_WIN64_PROC_RUN_TOSRC, script, log);
    }
    EvHndlr* newProcTerminateHndlr(W64EventProcess& p, bool detach) override {
        log.push_back("make terminate " + std::to_string(detach));
        return new ScriptedHndlr(p, EvHndlrOp_WIN64_PROC_TERMINATE, script, log);
    }
    std::vector<std::string>& log;
    StartScript script;
    ProcHandlerMakers* previous;
};

// A session with one Win64 test process and its first thread, which reports the events.
class W64EventTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new W64TestSession;
        client.AddRef();
        s->callBacks = &client;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_NATIVE);
        // The cast checks nothing at run time; it relies on W64TestSession making W64EventTestProc
        // objects.
        p = static_cast<W64EventTestProc*>(s->getProc(pid));
        ASSERT_NE(p, nullptr);
        // The same id that osEvent writes into its records, so the two must change together.
        t1 = newThread(4101);
        p->reporting = t1;
    }
    // The session is still null if the setup stopped before making it.
    void TearDown() override {
        if (s) static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // Leaves reporting alone: a test that wants events from the new thread must set that itself.
    W64TestThread* newThread(uint32_t osTid) {
        auto* t = new W64TestThread(s, p, s->newDbkThreadId(), osTid);
        p->addThread(t);
        return t;
    }
    // A record of the given Win32 code from the reporting thread; for exceptions, the code of
    // the exception.
    std::unique_ptr<W64OSEvent> osEvent(DWORD evCode, DWORD excCode = 0) {
        // Zeroed first, so every field not set below, including the rest of the exception record,
        // reads as 0. excCode is ignored for other event codes.
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = evCode;
        ev.dwProcessId = 900;
        ev.dwThreadId = 4101;
        if (evCode == EXCEPTION_DEBUG_EVENT) ev.u.Exception.ExceptionRecord.ExceptionCode = excCode;
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        return std::make_unique<W64OSEvent>(p->_dbkProcId, ev, 1, *regs);
    }
    // The process has already reported its creation.
    void pastFirstEvent() { p->seenOsProcId = true; }
    // The pending events, oldest first.
    std::vector<W64Event*> pending() {
        // The events stay on the manager's list, so these pointers go stale once drop deletes
        // them.
        std::vector<W64Event*> out;
        IListIter<DbgEvent> it(p->mgr.pendingEvents);
        while (DbgEvent* e = it.next()) out.push_back(static_cast<W64Event*>(e));
        return out;
    }
    // Throws the pending events away undispatched.
    void drop() {
        // Takes the head afresh each round, since the event just handled is gone. Unlinking comes
        // before deleting so that the list never points at freed memory.
        while (DbgEvent* e = p->mgr.pendingEvents.first()) {
            p->mgr.pendingEvents.unlink(e);
            delete e;
        }
    }
    // Copies the codes, so the result stays usable after the events themselves are gone.
    std::vector<DbgEv_t> pendingCodes() {
        std::vector<DbgEv_t> out;
        for (W64Event* e : pending()) out.push_back(e->eventCode);
        return out;
    }

    // Both clients are members of the fixture, so they are still alive when TearDown releases the
    // session that was given their addresses.
    CompletionClient client;
    TestProcClient procClient;
    W64TestSession* s = nullptr;
    W64EventTestProc* p = nullptr;
    W64TestThread* t1 = nullptr;
};

}  // namespace w64test
