// The call-stack walk through gcc-built code of the test process itself, which is its own
// debuggee under Windows: a chain of functions with a frame pointer and a variable allocation, a
// frame above a page, many saved registers and saved XMM registers lies between a routine where
// the thread stops and a routine farther out, both taken as routines of a unit. The walk must
// step over the same frames with the evaluator's unwinder as with the system's, and count as many
// as RtlVirtualUnwind takes to get from the one routine to the other.

#include <gtest/gtest.h>

#include "evaluator_client.h"

#if defined(_WIN32) && defined(DBEVAL32_X64)

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "call_stack_walk.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "own_process_kernel.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "unit.h"

// Outside the namespace and without inter-procedural changes, so that each function keeps its own
// code, frame and function-table entry (clang has no such attribute; not inlining is what it offers).
#ifdef __clang__
#define OWN_FRAME __attribute__((noinline))
#else
#define OWN_FRAME __attribute__((noipa))
#endif
extern "C" {
OWN_FRAME void ChainLeaf(int depth);
OWN_FRAME void ChainWithAlloca(int n);
OWN_FRAME void ChainLargeFrame(int n);
OWN_FRAME int ChainSavedRegisters(int a, int b, int c, int d);
OWN_FRAME double ChainSavedXmm(double a, double b);
OWN_FRAME void ChainAnchor();
}

// Named apart from the other call-stack fixtures it shares a batch with.
namespace call_stack_oracle_fixture {
namespace {

// The routines of the chain that lie between the two routines of the unit.
constexpr int kStepped = 4;

volatile int sink;
volatile double dsink;
void (*probe)(const CONTEXT& stopped);

struct Walked {
    unsigned count = 0;
    std::vector<std::int32_t> physical;
    std::vector<std::uint64_t> rip, rsp;
};

std::uint64_t FunctionStart(std::uint64_t address) {
    DWORD64 base = 0;
    PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(address, &base, nullptr);
    return f ? base + f->BeginAddress : 0;
}
template <class Function>
std::uint64_t Start(Function* f) {
    return FunctionStart(reinterpret_cast<std::uintptr_t>(f));
}

struct ChainFixture {
    UnitRecord* unit;
    Symbol* leaf;
    Symbol* anchor;
    std::uint64_t leafStart, anchorStart;
    std::vector<std::uint64_t> stepped;
    OwnProcessKernel* kernel;
    Walked system, ours;
    std::int32_t oraclePhysical;
    std::uint64_t oracleRip, oracleRsp;
};
ChainFixture fx;

// Every address is in the unit but those of the stepped-over functions; only the two chain ends
// are routines of it, so the walk ends past the anchor.
UnitRecord* FindUnit(std::uint64_t address, std::int32_t* block) {
    std::uint64_t start = FunctionStart(address);
    for (std::uint64_t s : fx.stepped)
        if (s == start) {
            *block = -1;
            return nullptr;
        }
    *block = 0;
    return fx.unit;
}
Symbol* FindProc(std::uint64_t address, std::uint64_t* routineAddress) {
    std::uint64_t start = FunctionStart(address);
    *routineAddress = start;
    if (start == fx.leafStart) return fx.leaf;
    if (start == fx.anchorStart) return fx.anchor;
    return nullptr;
}
int Yes(UnitRecord*) { return 1; }
int No(UnitRecord*) { return 0; }
std::uint64_t NoBase(std::int32_t) { return 0; }

Walked Walk(int (*unwind)(dbeval32::REGISTERS*, std::uint64_t, std::uint64_t, const dbeval32::RunFunc*,
                          std::uint8_t*)) {
    callStackSymbols.remoteUnwind = unwind;
    InvalidateRegs();
    MakeCallStack();
    Walked w;
    w.count = GetCallCount();
    for (unsigned i = 0; i < w.count; ++i) {
        const CallFrame& f = CallFrames()[i];
        w.physical.push_back(f.physicalNumber);
        w.rip.push_back(f.rip);
        w.rsp.push_back(f.rsp);
    }
    return w;
}

// Runs inside ChainLeaf, with the whole chain still on the stack.
void WalkTheChain(const CONTEXT& stopped) {
    ContextToRegisters(stopped, &fx.kernel->regs);
    fx.system = Walk(SystemRemoteUnwind);
    fx.ours = Walk(kNoCallStackSymbols.remoteUnwind);
    // The system's own count of frames from the stop to the anchor.
    alignas(16) CONTEXT c = stopped;
    fx.oraclePhysical = 1;
    while (FunctionStart(c.Rip) != fx.anchorStart && fx.oraclePhysical < 64) {
        DWORD64 base = 0;
        PRUNTIME_FUNCTION f = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
        if (!f) break;
        void* handlerData = nullptr;
        DWORD64 establisher = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, f, &c, &handlerData, &establisher, nullptr);
        ++fx.oraclePhysical;
    }
    fx.oracleRip = c.Rip;
    fx.oracleRsp = c.Rsp;
}

class CallStackOracleTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        fx = ChainFixture{};
        fx.unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        fx.leaf = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        fx.anchor = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        fx.leaf->kind = fx.anchor->kind = kSymProc;
        fx.leafStart = Start(ChainLeaf);
        fx.anchorStart = Start(ChainAnchor);
        fx.stepped = {Start(ChainWithAlloca), Start(ChainLargeFrame), Start(ChainSavedRegisters), Start(ChainSavedXmm)};
        fx.kernel = &kernel;
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.findUnitByLoad = FindUnit;
        callStackSymbols.unitHasVarLocs = Yes;
        callStackSymbols.unitHasLineRecords = No;
        callStackSymbols.findProcByLoad = FindProc;
        debugSymbolServices.blockLoadBase = NoBase;
        evalClientOps = &kernel;
        processState.state = kProcEvaluating;
        probe = WalkTheChain;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        debugSymbolServices.blockLoadBase = nullptr;
        evalClientOps = nullptr;
        processState.state = kProcNone;
        ProcessFreeCallStackParmsOnHeap(&processState);
        std::free(processState.frames);
        processState.frames = nullptr;
        processState.frameCount = 0;
        std::free(fx.unit);
        std::free(fx.leaf);
        std::free(fx.anchor);
        CompilerTest::TearDown();
    }
    OwnProcessKernel kernel;
};

TEST_F(CallStackOracleTest, TheWalkStepsOverTheSameFramesAsTheSystem) {
    for (std::uint64_t s : fx.stepped) ASSERT_NE(s, 0u) << "every function has its own entry";
    ChainAnchor();
    ASSERT_EQ(fx.oraclePhysical, kStepped + 2) << "the system's unwinder reaches the anchor";
    for (const Walked* w : {&fx.system, &fx.ours}) {
        const char* who = w == &fx.system ? "system" : "ours";
        ASSERT_EQ(w->count, 2u) << who;
        EXPECT_EQ(w->physical[0], 1) << who;
        EXPECT_EQ(w->physical[1], fx.oraclePhysical) << who;
        EXPECT_EQ(w->rip[1], fx.oracleRip) << who;
        EXPECT_EQ(w->rsp[1], fx.oracleRsp) << who;
    }
    EXPECT_EQ(fx.ours.rip, fx.system.rip);
    EXPECT_EQ(fx.ours.rsp, fx.system.rsp);
}

}  // namespace

extern "C" {

void ChainLeaf(int depth) {
    alignas(16) CONTEXT stopped{};
    RtlCaptureContext(&stopped);
    probe(stopped);
    sink = sink + depth;
}

void ChainWithAlloca(int n) {
    auto* p = static_cast<volatile char*>(__builtin_alloca(static_cast<unsigned>(n)));
    for (int i = 0; i < n; ++i) p[i] = static_cast<char>(i);
    ChainLeaf(p[n / 2]);
    sink = sink + p[1];
}

void ChainLargeFrame(int n) {
    volatile char buffer[6000];
    buffer[n] = 1;
    ChainWithAlloca(buffer[n] + 15);
    sink = sink + buffer[n / 2];
}

int ChainSavedRegisters(int a, int b, int c, int d) {
    int x = sink + a, y = sink + b, z = sink + c, w = sink + d, v = sink + a + b, u = sink + c + d;
    ChainLargeFrame(3);
    int t = sink + x + y, s = sink + z + w;
    return x * y + z * w + v * u + t * s + a + b + c + d;
}

double ChainSavedXmm(double a, double b) {
    register double k6 __asm__("xmm6") = a * 2.0;
    register double k7 __asm__("xmm7") = b * 3.0;
    __asm__ volatile("" : "+x"(k6), "+x"(k7));
    int r = ChainSavedRegisters(1, 2, 3, 4);
    __asm__ volatile("" : "+x"(k6), "+x"(k7));
    dsink = k6 + k7;
    return k6 * r + k7;
}

void ChainAnchor() {
    dsink = ChainSavedXmm(1, 2);
    sink = sink + 1;
}
}

}  // namespace call_stack_oracle_fixture

#endif
