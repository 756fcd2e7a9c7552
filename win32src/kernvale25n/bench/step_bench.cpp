// Instruction steps per second through a thread's instrStep beside the same steps of a bare loop
// that drives the same fake debuggee as a debugger must (the context read, the trace flag set, the
// context written, the event continued, the wait for the next one), and debug-string events
// through the kernel's event path beside the bare loop's, all on the host in one run. The kernel
// runs as a client has it: a session in poll mode whose processEvents dispatches each event, and
// whose client reads each debug string out of the event log. The fake's wait blocks for its
// time-out when it has nothing to report, as the system's does. Each figure is the best of three
// rounds, with the processor time an item took in every thread. Run by hand from the build's bin
// folder; not a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "EvPathProcClient.h"
#include "NatProcFixtures.h"
#include "NatRecordingClient.h"
#include "NatSession.h"
#include "ProxyW32Debuggee.h"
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

// The processor time of the whole process (every thread), in seconds.
double benchCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A rate and the processor time each item took, from the round with the best rate.
struct BenchFigure {
    double rate = 0;
    double cpuMicros = 0;
    void take(double items, double seconds, double cpuSeconds) {
        if (seconds <= 0 || items / seconds <= rate) return;
        rate = items / seconds;
        cpuMicros = cpuSeconds / items * 1e6;
    }
};

uint32_t benchTableAt(ProxyW32Debuggee& dbg, int i) {
    return dbg.fake().memory().peek32(dbg.fake().image().entry + 8 + 4 * uint32_t(i));
}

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

// The kernel's path: a session in poll mode over the fake, its events dispatched by processEvents.
class KernelPath {
public:
    KernelPath() {
        kvn::setNatDebugApi(&dbg);
        saved = kvn::w32ExceptHooks();
        kvn::w32ExceptHooks().handleExcept = &benchWatch;
        session = new kvn::NatSession;
        kvn::NatSession::setCurrent(session);
        started = session->start(&client, DbkEventSync_POLL, nullptr) == S_OK;
    }
    ~KernelPath() {
        session->destruct();
        session->Release();
        kvn::w32ExceptHooks() = saved;
        kvn::setNatDebugApi(nullptr);
    }
    // The step program with its thread stopped at the scene's first instruction, the breakpoint
    // that stopped it gone again.
    kvn::W32Proc* start(int scene, uint32_t ecx) {
        uint32_t at = 0;
        benchAtLoaderBreak() = [&, scene, ecx](kvn::W32Proc& p, kvn::W32Thread& t) {
            RegState* regs = nullptr;
            t.context->regs(&regs);
            at = benchTableAt(dbg, scene);
            regs->r32.eax = at;
            regs->r32.ecx = ecx;
            p.evHndlrs->addAddrBreakHndlr(at, benchStopCallBack, nullptr, nullptr, true);
        };
        auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), &procClient);
        std::string path = INSTR_STEP_PROG;
        const uint32_t rc = p->init(path.data(), nullptr, nullptr, nullptr);
        session->acceptProcess(p, rc, false, nullptr);
        if (rc != 0 || !pumpUntil([&] { return stopped(p) && stopped(p)->context->currIp() == at; })) return nullptr;
        p->evHndlrs->delAddrBreakHndlr(at, benchStopCallBack, nullptr, nullptr);
        return p;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = BenchClock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (BenchClock::now() > deadline) return false;
            session->processEvents();
        }
        return true;
    }
    kvn::W32Thread* stopped(kvn::W32Proc* p) {
        IListIter<IThread> it(p->threads);
        while (IThread* th = it.next())
            if (th->_threadState == DbkTState_STOPPED) return dynamic_cast<kvn::W32Thread*>(th);
        return nullptr;
    }

    ProxyW32Debuggee dbg;
    NatRecordingClient client;
    EvPathProcClient procClient;
    kvn::W32ExceptHooks saved;
    kvn::NatSession* session = nullptr;
    bool started = false;
};

void kernelSteps(BenchFigure& f) {
    KernelPath k;
    ASSERT_TRUE(k.started);
    kvn::W32Proc* p = k.start(kBenchSceneCount, 0);
    ASSERT_NE(p, nullptr);
    kvn::W32Thread* t = k.stopped(p);
    const uint32_t loop = benchTableAt(k.dbg, kBenchSceneCount);
    const auto t0 = BenchClock::now();
    const double c0 = benchCpuSeconds();
    for (int i = 0; i < kBenchSteps; ++i) {
        const size_t before = k.client.completions.size();
        ASSERT_EQ(uint32_t(t->instrStep()) >> 30, 1u) << "step " << i;
        ASSERT_TRUE(k.pumpUntil([&] { return k.client.completions.size() > before; })) << "step " << i;
    }
    const double s = benchSeconds(t0), c = benchCpuSeconds() - c0;
    RegState* regs = nullptr;
    t->context->regs(&regs);
    EXPECT_EQ(regs->r32.eax - loop, uint32_t(kBenchSteps / 2)) << "one instruction a step";
    f.take(double(kBenchSteps), s, c);
    p->terminate(FALSE);
    k.pumpUntil([&] { return !k.client.deleted.empty(); });
}

void kernelStrings(BenchFigure& f) {
    KernelPath k;
    ASSERT_TRUE(k.started);
    kvn::W32Proc* p = k.start(kBenchSceneOds, kBenchOdsCount);
    ASSERT_NE(p, nullptr);
    // The client reads each string out of the process's event log as it comes, as a debugger that
    // shows them does (and as the bare loop reads each one): what it has read the log lets go.
    size_t read = 0;
    const auto readLog = [&] {
        if (!k.client.deleted.empty()) return true;
        DbkLogEvent ev{};
        for (BOOL got = TRUE; got;) {
            ev.structSize = sizeof ev;
            if (p->getNextEvent(&ev, &got) != S_OK) break;
            if (got && ev.evTy == DbkEv_ODS) ++read;
        }
        return false;
    };
    const auto t0 = BenchClock::now();
    const double c0 = benchCpuSeconds();
    ASSERT_LT(uint32_t(p->run()), 0x80000000u);
    ASSERT_TRUE(k.pumpUntil(readLog));
    f.take(double(kBenchOdsCount), benchSeconds(t0), benchCpuSeconds() - c0);
    EXPECT_EQ(read, size_t(kBenchOdsCount)) << "each string reached the client";
}

// The bare loop: the step program in a fake of its own, driven by one thread through the same
// seam the kernel uses.
class BareLoop {
public:
    // The program started, its thread sent to the scene with ECX set, and stopped at the scene's
    // first instruction by an int3 planted there and taken out again.
    bool start(int scene, uint32_t ecx) {
        kvn::NatStartedProcess started{};
        std::string path = INSTR_STEP_PROG;
        if (!dbg.createProcess(path.c_str(), path.data(), kvn::kW32DebugOnlyThisProcess, nullptr, nullptr, started))
            return false;
        pid = started.processId;
        const uint32_t at = benchTableAt(dbg, scene);
        bool sent = false;
        uint8_t saved = 0;
        size_t n = 0;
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
                    const uint8_t int3 = 0xCC;
                    dbg.readProcessMemory(nullptr, at, &saved, 1, &n);
                    dbg.writeProcessMemory(nullptr, at, &int3, 1, &n);
                    sent = true;
                } else if (ev.u.Exception.ExceptionRecord.ExceptionAddress == at) {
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
    // The debug strings until the process's end, each read out of the debuggee as the kernel's
    // event log reads it; answers their number.
    size_t runToExit() {
        size_t strings = 0;
        char text[1024];
        for (;;) {
            if (!dbg.continueDebugEvent(pid, tid, kvn::kW32DbgContinue)) return strings;
            if (!dbg.waitForDebugEvent(ev, kvn::kNatInfinite)) return strings;
            tid = ev.dwThreadId;
            if (ev.dwDebugEventCode == kvn::kW32DebugStringEvent) {
                ++strings;
                size_t got = 0;
                const size_t want = std::min<size_t>(ev.u.DebugString.nDebugStringLength, sizeof text - 1);
                dbg.readProcessMemory(nullptr, ev.u.DebugString.lpDebugStringData, text, want, &got);
            }
            if (ev.dwDebugEventCode == kvn::kW32ExitProcessEvent) return strings;
        }
    }

    ProxyW32Debuggee dbg;
    kvn::W32DebugEvent ev{};
    uint32_t pid = 0, tid = 0;
};

void bareSteps(BenchFigure& f) {
    BareLoop bare;
    ASSERT_TRUE(bare.start(kBenchSceneCount, 0));
    const auto t0 = BenchClock::now();
    const double c0 = benchCpuSeconds();
    for (int i = 0; i < kBenchSteps; ++i) ASSERT_TRUE(bare.step()) << "bare step " << i;
    f.take(double(kBenchSteps), benchSeconds(t0), benchCpuSeconds() - c0);
}

void bareStrings(BenchFigure& f) {
    BareLoop bare;
    ASSERT_TRUE(bare.start(kBenchSceneOds, kBenchOdsCount));
    const auto t0 = BenchClock::now();
    const double c0 = benchCpuSeconds();
    const size_t n = bare.runToExit();
    const double s = benchSeconds(t0), c = benchCpuSeconds() - c0;
    EXPECT_EQ(n, size_t(kBenchOdsCount));
    f.take(double(n), s, c);
}

TEST(StepBench, StepsAndDebugStringsPerSecondBesideTheBareLoop) {
    if (!fakew32::FakeW32Debuggee::executes() || !std::ifstream(INSTR_STEP_PROG)) {
        std::printf("the fake debuggee cannot run here (unicorn or %s missing)\n", INSTR_STEP_PROG);
        return;
    }
    BenchFigure kStrings, bStrings, kSteps, bSteps;
    for (int round = 0; round < kBenchRounds; ++round) {
        bareSteps(bSteps);
        kernelSteps(kSteps);
        bareStrings(bStrings);
        kernelStrings(kStrings);
    }
    // The processor time an item took (all threads) beside the rate: what is left of the kernel's
    // time is spent handing each event between its threads.
    const auto line = [](const char* what, const BenchFigure& k, const BenchFigure& b) {
        std::printf(
            "%-20s kernel %8.0f per second (%5.1f us processor), bare loop %8.0f per second (%5.1f us), "
            "kernel/bare %.2f\n",
            what, k.rate, k.cpuMicros, b.rate, b.cpuMicros, b.rate > 0 ? k.rate / b.rate : 0.0);
    };
    line("instruction steps:", kSteps, bSteps);
    line("debug-string events:", kStrings, bStrings);
}

}  // namespace
