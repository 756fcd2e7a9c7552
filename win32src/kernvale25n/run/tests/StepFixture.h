// The fixture of the thread steps: the step program (or the scene program) started in the fake
// debuggee under unicorn, its thread sent to a scene at the loader's breakpoint and stopped by a
// breakpoint there; the fake's events pass the real debug-event thread, window procedure, handler
// list, run coordinator and the process's own exception routine (poll mode).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContinueParms.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "EvalFixtures.h"
#include "FakeW32Memory.h"
#include "MissingPrerequisite.h"
#include "ProxyW32Debuggee.h"
#include "StackComposite.h"
#include "ReturnFromFunctionHndlr.h"
#include "RunHndlr.h"
#include "SynchWndProc.h"
#include "W32EvFixture.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#if !defined(_WIN32)

#include "FakeW32SceneRun.h"

namespace {

using Strings = std::vector<std::string>;

// Indexes of the step program's address table.
enum StepAddr {
    ST_SCENE_CALL,
    ST_CALL_INSN,
    ST_AFTER_CALL,
    ST_SCENE_RECURSE,
    ST_RECURSE_CALL,
    ST_RECURSE_RET,
    ST_SCENE_REP,
    ST_REP_INSN,
    ST_AFTER_REP,
    ST_SRC_BUF,
    ST_DST_BUF,
    ST_SCENE_JUMP,
    ST_JUMP_TARGET,
    ST_SCENE_EXIT,
    ST_EXIT_CALL,
    ST_SCENE_SPIN,
    ST_RECURSE,
    ST_SCENE_ODS,
    ST_SCENE_COUNT,
    ST_CALLEE,
    ST_RECURSE_OUTER_RET,
    ST_RECURSE_OUTER_CALL,
    ST_SCENE_STRAIGHT,
    ST_STRAIGHT_LINE,
    ST_STRAIGHT_NEXT,
    ST_SCENE_LOOP,
    ST_LOOP_TOP,
    ST_LOOP_AFTER,
    ST_SCENE_NOSRC,
    ST_NOSRC_CALL,
    ST_NOSRC_ADD,
    ST_NOSRC_NEXT,
    ST_NOSRC_FUNC,
    ST_SCENE_END,
    ST_SCENE_THUNK,
    ST_THUNK_CALL,
    ST_THUNK_AFTER,
    ST_THUNK,
};

std::string stepHex(const char* fmt, uint32_t a, uint32_t b) {
    char t[64];
    std::snprintf(t, sizeof t, fmt, unsigned(a), unsigned(b));
    return t;
}

// A breakpoint callback that stops the thread at one hit only (the first unless a test says);
// the other hits run on.
int& stepStopHits() {
    static int hits = 0;
    return hits;
}
int& stepStopAtHit() {
    static int at = 1;
    return at;
}
int stepStopOnceCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) {
    return ++stepStopHits() == stepStopAtHit() ? 1 : 0;
}
int stepAlwaysStopCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

// A stack source that knows one frame, for the frame a test puts into a thread's call stack.
class OneFrameSource : public StackSource {
public:
    int32_t getCallCount(IThread&) override { return 1; }
    uint64_t getCallHeader(IThread&, uint32_t, char*, int32_t) override { return 0; }
    CodePos getCallPos(IThread&, uint32_t, CodePos*, CodePos*, int32_t*, DbkProcAddr_t*) override { return {}; }
    const char* identString() override { return "one frame"; }
};

// Lets a test act at the loader's breakpoint and then hands the exception to the process's routine.
class StepLoaderBreak {
public:
    StepLoaderBreak() {
        saved = kvn::w32ExceptHooks();
        self() = this;
        kvn::w32ExceptHooks().handleExcept = &StepLoaderBreak::watch;
    }
    ~StepLoaderBreak() {
        kvn::w32ExceptHooks() = saved;
        self() = nullptr;
    }
    StepLoaderBreak(const StepLoaderBreak&) = delete;
    StepLoaderBreak& operator=(const StepLoaderBreak&) = delete;

    std::function<void(kvn::W32Proc&, kvn::W32Thread&)> atLoaderBreak;

private:
    static int watch(kvn::W32Proc& proc, kvn::DbgEvent& ev, kvn::ContVal_t* contVal) {
        auto* t = dynamic_cast<kvn::W32Thread*>(ev.threadOf());
        const bool loaderBreak =
            ev.osEvent->u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32Breakpoint && !proc.initialBkPtAddr;
        if (loaderBreak && t && self()->atLoaderBreak) {
            self()->atLoaderBreak(proc, *t);
            self()->atLoaderBreak = nullptr;
        }
        kvn::w32ExceptHooks().handleExcept = nullptr;
        const int answer = proc.HandleExcept(ev, contVal);
        kvn::w32ExceptHooks().handleExcept = &StepLoaderBreak::watch;
        return answer;
    }
    static StepLoaderBreak*& self() {
        static StepLoaderBreak* current = nullptr;
        return current;
    }
    kvn::W32ExceptHooks saved;
};

class InstrStepTest : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        kvn::fillRunHooks(kvn::backEnd());
        kvn::setNatDebugApi(&dbg);
        stepStopHits() = 0;
        stepStopAtHit() = 1;
        startSession(false);
    }
    void TearDown() override {
        W32EvTest::TearDown();
        forgetCompilerDll();
    }
    // Skips (fails under CI) when the debuggee cannot run here.
    void needRunnable(const char* program) {
        if (!fakew32::FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
        if (!std::ifstream(program)) SKIP_OR_FAIL_MISSING(program);
    }
    bool runnable(const char* program) {
        needRunnable(program);
        return !IsSkipped() && !HasFailure();
    }
    // Starts program with its thread sent to table entry scene, stopped by a breakpoint at table
    // entry stopAt (the scene's first instruction by default): the thread of the first stop.
    kvn::W32Thread* stopIn(const char* program, int scene, int stopAt = -1) {
        loaderBreak = std::make_unique<StepLoaderBreak>();
        loaderBreak->atLoaderBreak = [&, scene, stopAt](kvn::W32Proc& p, kvn::W32Thread& t) {
            mainTid = t.osThreadId();
            RegState* regs = nullptr;
            t.context->regs(&regs);
            regs->r32.eax = tableAt(scene);
            bkpt = tableAt(stopAt >= 0 ? stopAt : scene);
            p.evHndlrs->addAddrBreakHndlr(bkpt, stepStopOnceCallBack, nullptr, nullptr, true);
            if (alsoStopAt >= 0)
                p.evHndlrs->addAddrBreakHndlr(tableAt(alsoStopAt), stepAlwaysStopCallBack, nullptr, nullptr, true);
            if (withSpinner) spinTid = dbg.fake().addThread(tableAt(ST_SCENE_SPIN));
        };
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        std::string path = program;
        const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
        EXPECT_EQ(session->acceptProcess(p, rc, false, nullptr), rc);
        EXPECT_EQ(rc, 0u) << dbg.fake().loadError();
        if (rc) return nullptr;
        proc = p;
        if (!pumpUntil([&] { return stepStopHits() >= stepStopAtHit() && !threadStopped().empty(); })) return nullptr;
        return dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(mainTid));
    }
    std::vector<kvn::W32Thread*> threadStopped() {
        std::vector<kvn::W32Thread*> out;
        if (!proc) return out;
        IListIter<IThread> it(proc->threads);
        while (IThread* th = it.next())
            if (th->_threadState == DbkTState_STOPPED) out.push_back(dynamic_cast<kvn::W32Thread*>(th));
        return out;
    }
    // Plays the window for the event thread's posts until done holds (false when no post came).
    bool pumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            if (!sync->waitFor(nextPost + 1)) return false;
            const W32RecordingSync::Post post = sync->at(nextPost++);
            if (post.msg == kvn::DBK_EV_WIN32_MESSAGE) codes.push_back(post.code);
            kvn::synchWndProc(*session, nullptr, post.msg, post.wParam, intptr_t(post.thread));
        }
        return true;
    }
    // Runs a step command to its completion notice: the result it answered.
    HRESULT step(const std::function<HRESULT()>& command) {
        const size_t before = client.completions.size();
        const HRESULT hr = command();
        EXPECT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
        if (uint32_t(hr) >> 30 != 1u) return hr;
        EXPECT_TRUE(pumpUntil([&] { return client.completions.size() > before; }));
        return hr;
    }
    // The last completion notice: 0 for OK, else its error code.
    uint32_t lastCompletion() {
        if (client.completions.empty()) return 0xFFFFFFFFu;
        const auto& c = client.completions.back();
        return c.errVal == uint32_t(DbkRet_OK) ? 0u : uint32_t(c.errCode);
    }
    uint32_t tableAt(int i) { return dbg.fake().memory().peek32(dbg.fake().image().entry + 8 + 4 * uint32_t(i)); }
    static uint32_t esp(kvn::W32Thread* t) {
        RegState* regs = nullptr;
        t->context->regs(&regs);
        return regs->r32.esp;
    }
    static uint32_t eax(kvn::W32Thread* t) {
        RegState* regs = nullptr;
        t->context->regs(&regs);
        return regs->r32.eax;
    }
    static int32_t why(kvn::W32Thread* t) {
        int32_t w = 0;
        t->whyStoppedMask(&w);
        return w;
    }
    size_t count(const Strings& log, const std::string& text) {
        return size_t(std::count(log.begin(), log.end(), text));
    }
    size_t exceptionEvents(size_t from) {
        return size_t(std::count(codes.begin() + long(from), codes.end(), kvn::kW32ExceptionEvent));
    }

    ProxyW32Debuggee dbg;
    std::unique_ptr<StepLoaderBreak> loaderBreak;
    kvn::W32Proc* proc = nullptr;
    uint32_t mainTid = 0, bkpt = 0, spinTid = 0;
    bool withSpinner = false;  // a second thread that keeps the process alive
    int alsoStopAt = -1;       // a table entry with a breakpoint that always stops
    size_t nextPost = 0;
    std::vector<uint32_t> codes;
};

}  // namespace

#endif
