// Instruction steps per second through a thread's instrStep beside debug-string events per second
// through the same kernel's event path (each continued by the default handler), both over the
// fake debuggee on the host in one run. A step is one event plus a context read and write, so it
// should keep at least half the event rate. Run by hand from the build's bin folder; not a test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "ContinueParms.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "ProxyW32Debuggee.h"
#include "RunHndlr.h"
#include "SynchWndProc.h"
#include "W32EvFixture.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace {

// Entries of the step program's address table.
constexpr int kBenchSceneOds = 17;
constexpr int kBenchSceneCount = 18;
constexpr uint32_t kBenchOdsCount = 5000;
constexpr int kBenchSteps = 5000;

// Sends the thread to a scene at the loader's breakpoint, then hands the exception on.
std::function<void(kvn::W32Proc&, kvn::W32Thread&)>& benchAtLoaderBreak() {
    static std::function<void(kvn::W32Proc&, kvn::W32Thread&)> f;
    return f;
}
int benchWatch(kvn::W32Proc& proc, kvn::DbgEvent& ev, kvn::ContVal_t* contVal) {
    auto* t = dynamic_cast<kvn::W32Thread*>(ev.threadOf());
    if (ev.osEvent->u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32Breakpoint && !proc.initialBkPtAddr && t &&
        benchAtLoaderBreak()) {
        benchAtLoaderBreak()(proc, *t);
        benchAtLoaderBreak() = nullptr;
    }
    kvn::w32ExceptHooks().handleExcept = nullptr;
    const int answer = proc.HandleExcept(ev, contVal);
    kvn::w32ExceptHooks().handleExcept = &benchWatch;
    return answer;
}
int benchStopCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

class StepBench : public W32EvTest {
protected:
    void SetUp() override {
        W32EvTest::SetUp();
        kvn::fillContinueHooks(kvn::backEnd());
        kvn::fillDispatchHooks(kvn::backEnd());
        kvn::fillRunHooks(kvn::backEnd());
        kvn::setNatDebugApi(&dbg);
        saved = kvn::w32ExceptHooks();
        kvn::w32ExceptHooks().handleExcept = &benchWatch;
        startSession(false);
    }
    void TearDown() override {
        kvn::w32ExceptHooks() = saved;
        W32EvTest::TearDown();
    }
    // The step program with its thread stopped at the scene's first instruction.
    kvn::W32Proc* start(int scene, uint32_t ecx) {
        benchAtLoaderBreak() = [this, scene, ecx](kvn::W32Proc& p, kvn::W32Thread& t) {
            RegState* regs = nullptr;
            t.context->regs(&regs);
            const uint32_t at = tableAt(scene);
            regs->r32.eax = at;
            regs->r32.ecx = ecx;
            p.evHndlrs->addAddrBreakHndlr(at, benchStopCallBack, nullptr, nullptr, true);
        };
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        std::string path = INSTR_STEP_PROG;
        const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
        session->acceptProcess(p, rc, false, nullptr);
        return rc == 0 ? p : nullptr;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        while (!done()) {
            if (!sync->waitFor(nextPost + 1)) return false;
            const W32RecordingSync::Post post = sync->at(nextPost++);
            if (post.msg == kvn::DBK_EV_WIN32_MESSAGE) codes.push_back(post.code);
            kvn::synchWndProc(*session, nullptr, post.msg, post.wParam, intptr_t(post.thread));
        }
        return true;
    }
    uint32_t tableAt(int i) { return dbg.fake().memory().peek32(dbg.fake().image().entry + 8 + 4 * uint32_t(i)); }
    kvn::W32Thread* firstStopped(kvn::W32Proc* p) {
        IListIter<IThread> it(p->threads);
        while (IThread* th = it.next())
            if (th->_threadState == DbkTState_STOPPED) return dynamic_cast<kvn::W32Thread*>(th);
        return nullptr;
    }

    ProxyW32Debuggee dbg;
    kvn::W32ExceptHooks saved;
    size_t nextPost = 0;
    std::vector<uint32_t> codes;
};

TEST_F(StepBench, StepsAndDebugStringsPerSecond) {
    if (!fakew32::FakeW32Debuggee::executes() || !std::ifstream(INSTR_STEP_PROG)) {
        std::printf("the fake debuggee cannot run here (unicorn or %s missing)\n", INSTR_STEP_PROG);
        return;
    }
    // Debug strings: from the first stop, the process runs to its end.
    kvn::W32Proc* p = start(kBenchSceneOds, kBenchOdsCount);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return firstStopped(p) != nullptr; }));
    codes.clear();
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(uint32_t(p->run()) >> 30, 1u);
    ASSERT_TRUE(pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; }));
    const double odsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    size_t odsEvents = 0;
    for (uint32_t c : codes) odsEvents += c == kvn::kW32DebugStringEvent;

    // Steps: a fresh process stopped at the counting loop, stepped one instruction at a time.
    codes.clear();
    kvn::W32Proc* q = start(kBenchSceneCount, 0);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(
        pumpUntil([&] { return firstStopped(q) && firstStopped(q)->context->currIp() == tableAt(kBenchSceneCount); }));
    kvn::W32Thread* t = firstStopped(q);
    ASSERT_NE(t, nullptr);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBenchSteps; ++i) {
        const size_t before = client.completions.size();
        ASSERT_EQ(uint32_t(t->instrStep()) >> 30, 1u);
        ASSERT_TRUE(pumpUntil([&] { return client.completions.size() > before; }));
    }
    const double stepSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RegState* regs = nullptr;
    t->context->regs(&regs);
    const double odsRate = double(odsEvents) / odsSeconds;
    const double stepRate = double(kBenchSteps) / stepSeconds;
    std::printf("debug-string events: %zu in %.3f s, %.0f per second\n", odsEvents, odsSeconds, odsRate);
    std::printf("instruction steps:   %d in %.3f s, %.0f per second (loop count %u)\n", kBenchSteps, stepSeconds,
                stepRate, unsigned(regs->r32.eax - tableAt(kBenchSceneCount)));
    std::printf("steps / events: %.2f\n", stepRate / odsRate);
    EXPECT_EQ(odsEvents, size_t(kBenchOdsCount));
}

}  // namespace
