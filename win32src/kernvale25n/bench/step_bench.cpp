// Instruction steps per second through a thread's instrStep beside the same steps of a bare loop
// that drives the same fake debuggee as a debugger must (the context read, the trace flag set, the
// context written, the event continued, the wait for the next one), and debug-string events
// through the kernel's event path beside the bare loop's, all on the host in one run. The fake's
// wait blocks for its time-out when it has nothing to report, as the system's does. Each figure is
// the best of three rounds. Run by hand from the build's bin folder; not a test.
#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int kBenchRounds = 3;

using BenchClock = std::chrono::steady_clock;

double benchSeconds(BenchClock::time_point t0) { return std::chrono::duration<double>(BenchClock::now() - t0).count(); }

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

// The bare loop: the step program in a fake of its own, driven by one thread through the same
// seam the kernel uses.
class BareLoop {
public:
    explicit BareLoop(ProxyW32Debuggee& d) : dbg(d) {}

    // The program started, its thread sent to the scene with ECX set, and stopped at the scene's
    // first instruction by an int3 planted there.
    bool start(int scene, uint32_t ecx) {
        kvn::NatStartedProcess started{};
        std::string path = INSTR_STEP_PROG;
        if (!dbg.createProcess(path.c_str(), path.data(), kvn::kW32DebugOnlyThisProcess, nullptr, nullptr, started))
            return false;
        pid = started.processId;
        const uint32_t at = dbg.fake().memory().peek32(dbg.fake().image().entry + 8 + 4 * uint32_t(scene));
        bool sent = false;
        uint8_t saved = 0;
        for (;;) {
            if (!dbg.waitForDebugEvent(ev, kvn::kNatInfinite)) return false;
            tid = ev.dwThreadId;
            if (ev.dwDebugEventCode == kvn::kW32ExceptionEvent &&
                ev.u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32Breakpoint) {
                kvn::W32Context c{};
                c.ContextFlags = kvn::kW32ContextFull;
                const kvn::NatHandle h = dbg.fake().threadHandle(tid);
                dbg.getThreadContext(h, c);
                if (!sent) {
                    // The loader's breakpoint: the thread starts at EAX.
                    c.Eax = at;
                    c.Ecx = ecx;
                    dbg.setThreadContext(h, c);
                    size_t n = 0;
                    const uint8_t int3 = 0xCC;
                    dbg.readProcessMemory(nullptr, at, &saved, 1, &n);
                    dbg.writeProcessMemory(nullptr, at, &int3, 1, &n);
                    sent = true;
                } else if (ev.u.Exception.ExceptionRecord.ExceptionAddress == at) {
                    size_t n = 0;
                    dbg.writeProcessMemory(nullptr, at, &saved, 1, &n);
                    c.Eip = at;
                    dbg.setThreadContext(h, c);
                    return true;
                }
            }
            dbg.continueDebugEvent(pid, tid, kvn::kW32DbgContinue);
        }
    }
    // One instruction of the stopped thread: what any debugger does for a step.
    bool step() {
        const kvn::NatHandle h = dbg.fake().threadHandle(tid);
        kvn::W32Context c{};
        c.ContextFlags = kvn::kW32ContextFull;
        if (!dbg.getThreadContext(h, c)) return false;
        c.EFlags |= 0x100;
        if (!dbg.setThreadContext(h, c)) return false;
        if (!dbg.continueDebugEvent(pid, tid, kvn::kW32DbgContinue)) return false;
        return dbg.waitForDebugEvent(ev, kvn::kNatInfinite) && ev.dwDebugEventCode == kvn::kW32ExceptionEvent &&
               ev.u.Exception.ExceptionRecord.ExceptionCode == kvn::kW32SingleStep;
    }
    // The debug strings until the process's end; answers their number.
    size_t runToExit() {
        size_t strings = 0;
        for (;;) {
            if (!dbg.continueDebugEvent(pid, tid, kvn::kW32DbgContinue)) return strings;
            if (!dbg.waitForDebugEvent(ev, kvn::kNatInfinite)) return strings;
            tid = ev.dwThreadId;
            strings += ev.dwDebugEventCode == kvn::kW32DebugStringEvent;
            if (ev.dwDebugEventCode == kvn::kW32ExitProcessEvent) return strings;
        }
    }

    ProxyW32Debuggee& dbg;
    kvn::W32DebugEvent ev{};
    uint32_t pid = 0, tid = 0;
};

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
    // The kernel's debug-string events per second, from the first stop to the process's end.
    double kernelStrings() {
        kvn::W32Proc* p = start(kBenchSceneOds, kBenchOdsCount);
        EXPECT_NE(p, nullptr);
        if (!p || !pumpUntil([&] { return firstStopped(p) != nullptr; })) return 0;
        codes.clear();
        const auto t0 = BenchClock::now();
        EXPECT_LT(uint32_t(p->run()), 0x80000000u);
        EXPECT_TRUE(pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; }));
        const double s = benchSeconds(t0);
        const size_t n = size_t(std::count(codes.begin(), codes.end(), kvn::kW32DebugStringEvent));
        EXPECT_EQ(n, size_t(kBenchOdsCount));
        return double(n) / s;
    }
    // The kernel's instruction steps per second.
    double kernelSteps() {
        codes.clear();
        kvn::W32Proc* q = start(kBenchSceneCount, 0);
        EXPECT_NE(q, nullptr);
        if (!q || !pumpUntil([&] {
                return firstStopped(q) && firstStopped(q)->context->currIp() == tableAt(kBenchSceneCount);
            }))
            return 0;
        kvn::W32Thread* t = firstStopped(q);
        // The breakpoint that stopped it goes, as the bare loop's does: each step is one instruction.
        q->evHndlrs->delAddrBreakHndlr(tableAt(kBenchSceneCount), benchStopCallBack, nullptr, nullptr);
        const auto t0 = BenchClock::now();
        for (int i = 0; i < kBenchSteps; ++i) {
            const size_t before = client.completions.size();
            if (uint32_t(t->instrStep()) >> 30 != 1u ||
                !pumpUntil([&] { return client.completions.size() > before; })) {
                ADD_FAILURE() << "step " << i;
                return 0;
            }
        }
        const double s = benchSeconds(t0);
        RegState* regs = nullptr;
        t->context->regs(&regs);
        EXPECT_EQ(regs->r32.eax - tableAt(kBenchSceneCount), uint32_t(kBenchSteps / 2)) << "one instruction a step";
        q->terminate(FALSE);
        pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; });
        return double(kBenchSteps) / s;
    }
    static double bareStrings() {
        ProxyW32Debuggee own;
        BareLoop bare(own);
        if (!bare.start(kBenchSceneOds, kBenchOdsCount)) return 0;
        const auto t0 = BenchClock::now();
        const size_t n = bare.runToExit();
        const double s = benchSeconds(t0);
        EXPECT_EQ(n, size_t(kBenchOdsCount));
        return double(n) / s;
    }
    static double bareSteps() {
        ProxyW32Debuggee own;
        BareLoop bare(own);
        if (!bare.start(kBenchSceneCount, 0)) return 0;
        const auto t0 = BenchClock::now();
        for (int i = 0; i < kBenchSteps; ++i)
            if (!bare.step()) {
                ADD_FAILURE() << "bare step " << i;
                return 0;
            }
        return double(kBenchSteps) / benchSeconds(t0);
    }

    ProxyW32Debuggee dbg;
    kvn::W32ExceptHooks saved;
    size_t nextPost = 0;
    std::vector<uint32_t> codes;
};

TEST_F(StepBench, StepsAndDebugStringsPerSecondBesideTheBareLoop) {
    if (!fakew32::FakeW32Debuggee::executes() || !std::ifstream(INSTR_STEP_PROG)) {
        std::printf("the fake debuggee cannot run here (unicorn or %s missing)\n", INSTR_STEP_PROG);
        return;
    }
    double kStrings = 0, bStrings = 0, kSteps = 0, bSteps = 0;
    for (int round = 0; round < kBenchRounds; ++round) {
        bSteps = std::max(bSteps, bareSteps());
        kSteps = std::max(kSteps, kernelSteps());
        bStrings = std::max(bStrings, bareStrings());
        kStrings = std::max(kStrings, kernelStrings());
    }
    std::printf("instruction steps:    kernel %8.0f per second, bare loop %8.0f per second, kernel/bare %.2f\n", kSteps,
                bSteps, bSteps > 0 ? kSteps / bSteps : 0.0);
    std::printf("debug-string events:  kernel %8.0f per second, bare loop %8.0f per second, kernel/bare %.2f\n",
                kStrings, bStrings, bStrings > 0 ? kStrings / bStrings : 0.0);
}

}  // namespace
