// A started Win64 process beside the stand-in server for the tests of the breakpoint, stop, return
// and function-call handlers: a small run handler of the tests' own, a breakpoint client that
// records each hit and answers as told, and debug events with the registers a test chooses.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "AssertCapture.h"
#include "ExecBkPt.h"
#include "ProcSessionFixture.h"
#include "StackComposite.h"
#include "W64Event.h"

namespace w64test::handlers {

using namespace w64;
using namespace w64test::procsession;

// Stands in for the run handler: a reporting thread stopped on an inserted int3 first steps off it
// alone (single step, only that thread runs), then every thread goes on; with onlyStepOverBkPt
// the owner decides how the process goes on.
class StubRunHndlr : public W64EvHndlr {
public:
    StubRunHndlr(W64Proc& p, bool onlyStep, Log& log)
        : W64EvHndlr(&p, EvHndlrOp_WIN64_PROC_RUN), proc(p), onlyStepOverBkPt(onlyStep), log(log) {}
    EvHndlrState_t start(DbkRetVal& rv) override {
        log.push_back("run");
        W64Thread* t = proc.reportingThread();
        if (t && t->execBkPtAddr() && proc.getEvHndlrMgr().findBkPt(t->execBkPtAddr())) {
            proc.getEvHndlrMgr().registerHndlr(DbgEv_WIN64_THREAD_INSTR_STEP, this, t, nullptr, false);
            t->setThreadContinuation(true, true);
            proc.setProcContinue(ContVal_WAITING, int32_t(t->osThreadId()));
            rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
            return EvHndlrState_ACTIVE;
        }
        if (!onlyStepOverBkPt) proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    void advance(DbgEvent*) override {
        if (!onlyStepOverBkPt) proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
    }
    void cancel() override { state = EvHndlrState_COMPLETED; }
    W64Proc& proc;
    bool onlyStepOverBkPt;
    Log& log;
};

class HandlerMakers : public ProcHandlerMakers {
public:
    explicit HandlerMakers(Log& log) : log(log) { previous = setProcHandlerMakers(this); }
    ~HandlerMakers() override { setProcHandlerMakers(previous); }
    EvHndlr* newProcRunHndlr(W64EventProcess& p, bool, bool onlyStep) override {
        if (!runAvailable) return nullptr;
        return new StubRunHndlr(*dynamic_cast<W64Proc*>(p.eventProc()), onlyStep, log);
    }
    ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& p, W64EventThread*) override {
        return new MappingInitHndlr(p, log);
    }
    Log& log;
    bool runAvailable = true;
    ProcHandlerMakers* previous;
};

// Records each hit; answers as told, after running the hook when there is one.
class BkPtClient : public IDbkBkPtClntOps {
public:
    struct Hit {
        uint64_t addr;
        IDbkThread* thread;
        DbkShouldStop_t preset;
    };
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* addr, IDbkThread* thread, DbkShouldStop_t* shouldStop) override {
        hits.push_back({addr->u.a64.off, thread, *shouldStop});
        if (hook) hook();
        *shouldStop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int refs = 1;
    DbkShouldStop_t answer = DbkShouldStop_STOP;
    std::function<void()> hook;
    std::vector<Hit> hits;
};

// A call stack of the test's making, consulted instead of the process's own walkers.
class FakeStack : public StackSource {
public:
    struct Frame {
        uint64_t frameAddr;
        uint64_t retAddr;
    };
    int32_t getCallCount(IThread&) override { return int32_t(frames.size()); }
    uint64_t getCallHeader(IThread&, uint32_t index, char* hdr, int32_t) override {
        if (hdr) hdr[0] = '\0';
        return frames[index - 1].frameAddr;
    }
    CodePos getCallPos(IThread&, uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                       DbkProcAddr_t* retAddr) override {
        if (funcStart) *funcStart = CodePos{};
        if (funcEnd) *funcEnd = CodePos{};
        if (frameNo) *frameNo = int32_t(index);
        if (retAddr) *retAddr = DbkProcAddr64(frames[index - 1].retAddr);
        return CodePos{};
    }
    const char* identString() override { return "FakeStack"; }
    std::vector<Frame> frames;
};

// The registers an event brings besides the instruction pointer.
struct Regs {
    uint64_t rsp = 0;
    uint32_t eflags = 0;
    uint64_t rax = 0, rcx = 0, rdx = 0;
};

class HandlerTest : public W64ProcTest {
protected:
    void TearDown() override {
        if (p) p->stackSources = savedSources;
        W64ProcTest::TearDown();
        SetEnvironmentVariableA("BREVSRV_STANDIN_DR6", nullptr);
    }
    // A process whose start has been handled and which runs (thread 100); the log is clear.
    W64Proc* started() {
        start("startok");
        procClient.threadOps = &threadClient;
        id = create("x");
        p = proc(id);
        if (!p) return nullptr;
        event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
        // The evaluator without debug information brings a stack walker of its own when it is
        // loaded: loaded now, so that the test's stack stays the only one.
        p->loadEvaluator(DbkEval_ASM);
        savedSources = p->stackSources;
        p->stackSources = {&stack};
        clearLog();
        log.clear();
        return p;
    }
    // A debug event of the thread with the registers given.
    void osEvent(DWORD code, DWORD osTid, uint64_t rip, const Regs& r = {},
                 const std::function<void(DEBUG_EVENT&)>& fill = {}) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = osTid;
        if (fill) fill(ev);
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        regs->Rsp = r.rsp;
        regs->EFlags = r.eflags;
        regs->Rax = r.rax;
        regs->Rcx = r.rcx;
        regs->Rdx = r.rdx;
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    // An exception of the thread at rip (for an int3: the address after it).
    void exception(DWORD osTid, DWORD code, uint64_t rip, const Regs& r = {}) {
        osEvent(EXCEPTION_DEBUG_EVENT, osTid, rip, r, [&](DEBUG_EVENT& ev) {
            ev.u.Exception.ExceptionRecord.ExceptionCode = code;
            ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(rip);
            ev.u.Exception.dwFirstChance = 1;
        });
    }
    // The int3 at addr executed by the thread.
    void hitInt3(DWORD osTid, uint64_t addr, const Regs& r = {}) {
        exception(osTid, EXCEPTION_BREAKPOINT, addr + 1, r);
    }
    void singleStep(DWORD osTid, uint64_t rip, const Regs& r = {}) { exception(osTid, EXCEPTION_SINGLE_STEP, rip, r); }
    // Stops the running process: an int3 that is not the kernel's, on thread 100.
    void stopHere(uint64_t rip = 0x140001800) {
        p->startUpInt3Continued = true;
        exception(100, EXCEPTION_BREAKPOINT, rip);
        clearLog();
        log.clear();
    }
    std::vector<uint32_t> eventStates() {
        std::vector<uint32_t> out;
        for (const Logged& l : logged(PCntrlCmd_SET_PROC_EVENT_STATE))
            out.push_back(l.rec.cmdSetProcessEventState.eventState);
        return out;
    }
    // The bytes written into the debuggee, one "address=byte" per write command.
    std::vector<std::pair<uint64_t, uint8_t>> writes() {
        std::vector<std::pair<uint64_t, uint8_t>> out;
        for (const Logged& l : logged(PCntrlCmd_SET_MEM))
            if (!l.aux.empty()) out.emplace_back(l.rec.cmdSetMem.addr, l.aux[0]);
        return out;
    }
    bool hasLine(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
    W64Thread* thread(DWORD osTid) { return dynamic_cast<W64Thread*>(p->findThreadByOsId(osTid)); }
    W64EvHndlrMgr& mgr() { return p->getEvHndlrMgr(); }

    AssertCapture asserts;
    HandlerMakers makers{log};
    ThreadClient threadClient{log};
    BkPtClient bkPtClient;
    FakeStack stack;
    DbkProcId_t id = 0;
    W64Proc* p = nullptr;
    std::vector<StackSource*> savedSources;
};

}  // namespace w64test::handlers
