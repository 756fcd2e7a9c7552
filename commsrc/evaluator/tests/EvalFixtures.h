// The stand-in evaluator library loaded once, a session whose process records its memory
// transfers and owns a handler manager, and a back end that runs the evaluation thread and lets
// the debuggee "call" functions through a handler that a queued event completes.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AssertCapture.h"
#include "EvHndlrMgr.h"
#include "Eval32.h"
#include "Eval32Hndlr.h"
#include "FakeEvalScript.h"
#include "Fixtures.h"
#include "ModuleExport.h"
#include "TestExe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

inline DbkHMODULE fakeEvalModule() {
#ifdef _WIN32
    static DbkHMODULE h = LoadLibraryA(FAKE_DBEVAL_FILE);
#else
    static DbkHMODULE h = dlopen(FAKE_DBEVAL_FILE, RTLD_NOW);
#endif
    return h;
}

inline FakeEvalScript& fakeScript() {
    auto f = reinterpret_cast<FakeEvalScriptFunc>(moduleExport(fakeEvalModule(), "fakeEvalScript"));
    return *f();
}

// The slot calls logged since the last look.
inline std::vector<std::string> fakeCalls() {
    FakeEvalScript& s = fakeScript();
    std::vector<std::string> out(s.log, s.log + s.nLog);
    s.nLog = 0;
    return out;
}

class EvalClient : public TestClient {
public:
    HRESULT DBK_CALL apiComplete(DbkErrInfo* info) override {
        completions.push_back(*info);
        completionTexts.push_back(info->errInfoTy == DbkErrInfoTy_EVAL_RESULT && info->errInfo.evalResultInfo.resultStr
                                      ? info->errInfo.evalResultInfo.resultStr
                                      : "");
        return S_OK;
    }
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* handle) override {
        *handle = giveModule ? fakeEvalModule() : nullptr;
        return S_OK;
    }
    bool giveModule = true;
    std::vector<DbkErrInfo> completions;
    std::vector<std::string> completionTexts;
};

class EvalProc : public TestProc {
public:
    EvalProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : TestProc(s, id, ops) {}
    EvHndlrMgr* evHndlrMgr() override { return mgr; }
    int32_t getMemInternal(uint32_t addr, void* buf, int32_t count) override {
        reads.push_back({addr, count});
        return TestProc::getMemInternal(addr, buf, count);
    }
    EvHndlrMgr* mgr = nullptr;
    std::vector<std::pair<uint32_t, int32_t>> reads;
};

using EvalSession = SessionOf<EvalProc>;

class EvalEvent : public DbgEvent {
public:
    explicit EvalEvent(DbgEv_t code) { eventCode = code; }
    DbgEvGroupTy_t evGroupType() override { return DbgEvGroupTy_WIN32; }
};

#ifdef DBK_WIN64_EVENTS
constexpr DbgEv_t callDoneEvent = DbgEv_WIN64_OS_EVENT;
constexpr EvHndlrOp_t fcallOp = EvHndlrOp_WIN64_FCALL;
#else
constexpr DbgEv_t callDoneEvent = DbgEv_WMC_FEVAL_DONE;
constexpr EvHndlrOp_t fcallOp = EvHndlrOp_FCALL;
#endif

// Completions of other handlers become completion events, as a back end's manager makes them.
class EvalMgr : public EvHndlrMgr {
public:
    using EvHndlrMgr::EvHndlrMgr;
    void addCompletionEvent(EvHndlr* h) override {
        if (!dynamic_cast<Eval32Hndlr*>(h)) enqueueEvent(new EvalEvent(DbgEv_HNDLR_COMPLETION));
    }
    void unregisterInterestInOneTimeEvent(DbgEvent*) override {}
    void handleUnmatchedEvent(DbgEvent*) override {}
};

// Counts the threads running test code at once; both sides check it.
inline std::atomic<int>& runningSides() {
    static std::atomic<int> n{0};
    return n;
}
inline int enterSide() {
    int before = runningSides().fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return before;
}
inline void leaveSide() { runningSides().fetch_sub(1); }

class TestBackEnd;

// The debuggee's function call: done when the call-done event arrives.
class FCallHndlr : public EvHndlr {
public:
    FCallHndlr(IProc* p, Eval32& e, bool fails) : EvHndlr(p, fcallOp), eval(e), fails(fails) {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    void advance(DbgEvent*) override {
        overlaps += enterSide();
        eval.callFailed(fails);
        state = EvHndlrState_COMPLETED;
        leaveSide();
    }
    EvHndlrState_t start(DbkRetVal&) override {
        overlaps += enterSide();
        iProc->evHndlrMgr()->registerHndlr(callDoneEvent, this, nullptr, nullptr, false);
        leaveSide();
        return EvHndlrState_ACTIVE;
    }
    Eval32& eval;
    bool fails;
    static inline int overlaps = 0;
};

class TestBackEnd : public Eval32 {
public:
    explicit TestBackEnd(IProc& p) : Eval32(DbkEval_OSTREL, p) {}
    DbEval32InitProc_t load(DbkHMODULE h) override {
        return reinterpret_cast<DbEval32InitProc_t>(moduleExport(h, DBEVAL32_INIT_PROC_NAME));
    }
    void handleNewExeFile(void*) override {}
    void startThread() {
        thread = std::thread([this] { evalThreadMain(); });
    }
    void stop() {
        if (thread.joinable()) {
            handleProcGone(false);
            thread.join();
        }
    }
    int callFunction(dbeval32::ADDRESS) override {
        setFCallHndlr(new FCallHndlr(_ourProc, *this, failCalls));
        deferred(true);
        leaveSide();
        evalDoneOrDeferredSem.signal();
        evalPendingSem.waitFor();
        FCallHndlr::overlaps += enterSide();
        return _evHndlr && !_evHndlr->_callFailed ? 1 : 0;
    }
#ifdef DBEVAL32_X64
    // The callbacks the 64-bit table adds belong to the Win64 kernel's host.
    int getRuntimeInfo(ADDRESS, ADDRESS*, ADDRESS*, dbeval32::RunFunc*) override { return 0; }
    void* getProcessHandle() override { return nullptr; }
    ADDRESS clangEv_startFuncCall(ADDRESS) override { return 0; }
    void clangEv_doneFuncCall() override {}
    int clangEv_callFunction(ADDRESS) override { return 0; }
#endif
    bool failCalls = false;
    std::thread thread;
};

// A started session with one process that owns a handler manager, and the fake library reset.
class EvalTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        ASSERT_NE(fakeEvalModule(), nullptr);
        fakeScript().reset();
        s = new EvalSession;
        client.AddRef();
        s->callBacks = &client;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_NATIVE);
        p = static_cast<EvalProc*>(s->getProc(pid));
        ASSERT_NE(p, nullptr);
        mgr = std::make_unique<EvalMgr>(p);
        p->mgr = mgr.get();
        p->_procState = DbkPState_MAPPED;
        t1 = new TestThread(s, p, s->newDbkThreadId(), 101);
        p->addThread(t1);
    }
    void TearDown() override {
        if (p) p->mgr = nullptr;
        mgr.reset();
        if (s) static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    // A bound back end whose evaluation thread runs.
    TestBackEnd* boundBackEnd() {
        auto* e = new TestBackEnd(*p);
        EXPECT_TRUE(e->init());
        e->startThread();
        fakeCalls();
        return e;
    }
    void finish(TestBackEnd* e) {
        e->stop();
        e->Release();
    }

    AssertCapture asserts;
    EvalClient client;
    TestProcClient procClient;
    EvalSession* s = nullptr;
    EvalProc* p = nullptr;
    TestThread* t1 = nullptr;
    std::unique_ptr<EvalMgr> mgr;
};
