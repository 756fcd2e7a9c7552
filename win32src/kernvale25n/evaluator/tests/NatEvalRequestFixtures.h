// A stopped thread of a process whose page for function calls is ready, with an evaluator host
// over the stand-in library whose evaluation is scripted to open call sessions, and a stand-in for
// the handler that runs the calls. Every hand-over is guarded by a time limit.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "EvHndlr.h"
#include "EvHndlrs.h"
#include "NatEvalFixtures.h"
#include "NatTraceCapture.h"
#include "W32Proc.h"

inline constexpr uint32_t reqEvalFailed = 0xE000000Bu;
inline constexpr uint32_t reqNested = 0xE0000014u;
inline constexpr uint32_t reqLoaderBreak = 0x7C90120Fu;
inline constexpr uint32_t reqSafeCallPage = 0x00300000u;

// Runs f on a thread of its own: a hand-over that is lost fails the run instead of hanging it.
template <class F>
inline auto reqGuarded(F f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(f);
    std::future<R> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "a hand-over between the API thread and the evaluator thread was lost";
        std::fflush(nullptr);
        std::abort();
    }
    return done.get();
}

// What the scripted evaluation does with the callback table, and what it saw.
struct ReqCallScript {
    int nStarts = 0;    // startFuncCall calls
    bool call = false;  // then callFunction(callAt)
    uint32_t callAt = 0;
    bool done = false;   // then doneFuncCall
    bool raise = false;  // or throws
    uint32_t starts[2] = {};
    int callRc = -1;
    bool abortedAfterCall = false;
    uint32_t stopMaskInCall = 0;
    std::thread::id ranOn;
    dbeval32::DbEval32ClntOps* table = nullptr;
    kvn::NatThread* thread = nullptr;
};
inline ReqCallScript reqScript;

inline const char* reqScriptedEvaluate(dbeval32::DbEval32ClntOps* ops) {
    ReqCallScript& s = reqScript;
    s.ranOn = std::this_thread::get_id();
    s.table = ops;
    if (s.raise) throw std::runtime_error("evaluator failure");
    for (int i = 0; i < s.nStarts && i < 2; ++i) s.starts[i] = uint32_t(ops->startFuncCall());
    if (s.thread) s.stopMaskInCall = s.thread->_stopMask;
    if (s.call) {
        s.callRc = ops->callFunction(s.callAt);
        s.abortedAfterCall = static_cast<kvn::NatEval32*>(ops)->args.callAborted;
    }
    if (s.done) ops->doneFuncCall();
    return nullptr;
}

// The function-call handler's stand-in: registered deferred, cancelled by doneFuncCall.
class ReqStandInCallHndlr : public kvn::EvHndlr {
public:
    explicit ReqStandInCallHndlr(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_FCALL, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvNotHandled; }
    void cancel() override {
        cancelled = true;
        state = kvn::EvHndlrState_CANCELLED;
    }
    kvn::EvHndlrState_t start(DbkRetVal* ret) override {
        *ret = DbkRetVal(DbkRet_DEFERRED, 3);
        return kvn::EvHndlrState_ACTIVE;
    }
    bool cancelled = false;
};

class ReqCallingHost : public kvn::NatEval32 {
public:
    ReqCallingHost(DbkEvalTy_t ty, kvn::NatProc& p, std::vector<std::unique_ptr<ReqStandInCallHndlr>>& made)
        : NatEval32(ty, p), made(made) {}
    kvn::EvHndlr* makeFuncCallHandler(uint32_t retAddr) override {
        returnsTo = retAddr;
        made.emplace_back(new ReqStandInCallHndlr(proc));
        return made.back().get();
    }
    void runFuncCallHandler() override { ++handlerRuns; }
    std::vector<std::unique_ptr<ReqStandInCallHndlr>>& made;
    uint32_t returnsTo = 0;
    int handlerRuns = 0;
};

class ReqProc : public kvn::W32Proc {
public:
    using W32Proc::W32Proc;
    uint32_t loaderBreakAddress() override { return reqLoaderBreak; }
};

class ReqThread : public NatTestThread {
public:
    using NatTestThread::NatTestThread;
    bool suspendedByApp() override { return byApp; }
    bool byApp = false;
};

class EvalRequestsTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_NE(fakeEvalModule(), nullptr) << FAKE_DBEVAL_FILE;
        fakeScript().reset();
        fakeScript().onEvaluate = reqScriptedEvaluate;
        reqScript = ReqCallScript{};
        client.evalModule = fakeEvalModule();
        setEnv("COMPILERDLL", nullptr);
        kvn::natForgetCompilerDllName();
        proc = new ReqProc(*session, session->newDbkProcId(), nullptr);
        proc->_procState = DbkPState_MAPPED;
        // The page with the safe-call routine already written.
        proc->safeCall.pageStart = reqSafeCallPage;
        proc->safeCall.safeCallCode = reqSafeCallPage;
        proc->safeCall.pageNAvail = 4096 - 171;
        proc->safeCall.step = 4;
        thread = new ReqThread(*session, proc, 1, 0x44);
        reqScript.thread = thread;
        host = newHost();
        thread->setCurrEvaluator(host);
        fakeCalls();
    }
    void TearDown() override {
        thread->setCurrEvaluator(nullptr);
        if (host) host->DbkRelease();
        thread->Release();
        proc->Release();
        setEnv("COMPILERDLL", nullptr);
        kvn::natForgetCompilerDllName();
        NatProcSessionTest::TearDown();
    }
    ReqCallingHost* newHost() {
        auto* h = new ReqCallingHost(DbkEval_OSTREL, *proc, handlers);
        EXPECT_EQ(h->load(), 0u);
        return h;
    }

    struct Outputs {
        char result[64] = "unset";
        char type[64] = "unset";
        int32_t canModify = -1, size = -1, rc = -1;
        DbkProcAddr_t addr{};
    };
    uint32_t evaluate(Outputs& o, uint32_t resultSize = 64, uint32_t typeSize = 64, CodePos pos = {0, 0, 0}) {
        char expr[] = "x + 1";
        return reqGuarded([&] {
            return uint32_t(thread->evaluate(expr, o.result, resultSize, &o.canModify, 1, pos, nullptr, &o.addr,
                                             &o.size, o.type, typeSize, &o.rc));
        });
    }
    // The handler's side once the debuggee ran the call: the evaluator thread goes on.
    void resumeCall() {
        host->args.callAddr = 0;
        kvn::SetEvent(host->evalPending);
        ASSERT_EQ(kvn::WaitForSingleObject(host->evalDone, 20000), kvn::kNatWaitObject0) << "the call was not resumed";
        kvn::ResetEvent(host->evalDone);
    }
    kvn::EvHndlrs& procHandlers() { return *kvn::evHndlrsOf(*proc); }

    std::vector<std::unique_ptr<ReqStandInCallHndlr>> handlers;
    ReqProc* proc = nullptr;
    ReqThread* thread = nullptr;
    ReqCallingHost* host = nullptr;
};

inline bool reqTraceHas(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
        if (l.compare(0, start.size(), start) == 0) return true;
    return false;
}
