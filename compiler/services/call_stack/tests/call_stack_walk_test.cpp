// The x64 walk over a fake debuggee: one unit with routines R and M, library code without units,
// a stack laid out in the fake kernel's memory and an unwinder that pops a frame of the size the
// fixture gives each stretch of code (nothing yet on a routine's first instruction).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "call_stack_walk.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "unit.h"

#ifndef QX_TARGET_X86

namespace {

constexpr std::uint64_t kBlockBase = 0x400000;
constexpr std::uint64_t kRStart = 0x400100, kR = 0x400150;
constexpr std::uint64_t kMStart = 0x400300, kM = 0x400350;
constexpr std::uint64_t kLibrary = 0x500010, kLibrary2 = 0x500020;
constexpr std::uint64_t kS0 = 0x18000;

struct WalkFixture {
    UnitRecord* unit;
    Symbol* r;
    Symbol* m;
    VarLocHeader rHeader;
    VarLocHeader mHeader;
    bool libraryStuck;
    std::vector<ParmLoc> parms;
    FakeKernel* kernel;
};
WalkFixture fx;

UnitRecord* FindUnit(std::uint64_t address, std::int32_t* block) {
    *block = address >= kBlockBase && address < kBlockBase + 0x1000 ? 0 : -1;
    return *block == 0 ? fx.unit : nullptr;
}
int HasRecords(UnitRecord*) { return 1; }
Symbol* FindProc(std::uint64_t address, std::uint64_t* routineAddress) {
    if (address >= kRStart && address < kRStart + 0x100) {
        *routineAddress = kRStart - kBlockBase;
        return fx.r;
    }
    if (address >= kMStart && address < kMStart + 0x100) {
        *routineAddress = kMStart - kBlockBase;
        return fx.m;
    }
    return nullptr;
}
VarLocHeader* FindHeader(Symbol* routine) { return routine == fx.r ? &fx.rHeader : &fx.mHeader; }
const ParmLoc* Parms(Symbol*, std::int32_t* paramSize) {
    *paramSize = 0x20;
    return fx.parms.data();
}
std::uint64_t BlockBase(std::int32_t) { return kBlockBase; }

std::uint64_t Reg(const dbeval32::REGISTERS& c, std::int32_t offset) {
    std::uint64_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&c) + offset, 8);
    return v;
}
void SetReg(dbeval32::REGISTERS& c, std::int32_t offset, std::uint64_t v) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&c) + offset, &v, 8);
}

// Pops a frame: the return address lies above the frame's own bytes.
int Unwind(dbeval32::REGISTERS* c, std::uint64_t, std::uint64_t, const dbeval32::RunFunc*, std::uint8_t*) {
    std::uint64_t rip = Reg(*c, kRecRip), rsp = Reg(*c, kRecGprOffset[4]);
    std::uint64_t size;
    if (rip == kRStart || rip == kMStart) {
        size = 0;
    } else if (rip >= kBlockBase && rip < kBlockBase + 0x1000) {
        size = 0x28;  // a 0x20-byte frame and rbx
    } else if (rip >= 0x500000 && rip < 0x500100) {
        if (fx.libraryStuck) return 1;  // unwind data that leaves RSP where it was
        size = 0x10;
    } else {
        return 0;
    }
    std::uint64_t ret = 0;
    if (fx.kernel->getDebugMem(rsp + size, &ret, 8) != 8) return 0;
    SetReg(*c, kRecRip, ret);
    SetReg(*c, kRecGprOffset[4], rsp + size + 8);
    return 1;
}

class CallStackWalkTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        fx = WalkFixture{};
        fx.unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        fx.r = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        fx.m = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        // Both routines keep rbx 8 bytes below the top of a 0x20-byte frame.
        fx.rHeader = VarLocHeader{0x20, 0, 1u << 3, 0, 8, 0, 0};
        fx.mHeader = fx.rHeader;
        fx.kernel = &kernel;
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.findUnitByLoad = FindUnit;
        callStackSymbols.unitHasVarLocs = HasRecords;
        callStackSymbols.unitHasLineRecords = HasRecords;
        callStackSymbols.findProcByLoad = FindProc;
        callStackSymbols.findVarLocHeader = FindHeader;
        callStackSymbols.allocParms = Parms;
        callStackSymbols.remoteUnwind = Unwind;
        debugSymbolServices.blockLoadBase = BlockBase;
        kernel.runtimeFound = 1;
        kernel.runtimeImageBase = kBlockBase;
        kernel.runtimeEntryAddress = 0x600000;
        kernel.runtimeEntry = dbeval32::RunFunc{0x100, 0x200, 0x300};
        evalClientOps = &kernel;
        processState.state = kProcEvaluating;
    }
    void TearDown() override {
        callStackSymbols = kNoCallStackSymbols;
        debugSymbolServices.blockLoadBase = nullptr;
        evalClientOps = nullptr;
        ProcessFreeCallStackParmsOnHeap(&processState);
        std::free(processState.frames);
        processState.frames = nullptr;
        std::free(fx.unit);
        std::free(fx.r);
        std::free(fx.m);
        CompilerTest::TearDown();
    }
    void Stop(std::uint64_t rip, std::uint64_t rsp) {
        SetReg(kernel.regs, kRecRip, rip);
        SetReg(kernel.regs, kRecGprOffset[4], rsp);
        SetReg(kernel.regs, kRecGprOffset[5], 0x1F000);
        InvalidateRegs();
    }
    const CallFrame& Frame(int i) { return CallFrames()[i]; }
    FakeKernel kernel;
};

TEST_F(CallStackWalkTest, DirectRecursionCountsDownAndKeepsSavedRegisters) {
    // R called R called R called M; M's caller is address 0.
    kernel.Put<std::uint64_t>(kS0 + 0x28, kR);
    kernel.Put<std::uint64_t>(kS0 + 0x58, kR);
    kernel.Put<std::uint64_t>(kS0 + 0x88, kM);
    Stop(kR, kS0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 4u);
    const std::int32_t recursion[] = {0, -1, -2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Frame(i).recursion, recursion[i]) << i;
        EXPECT_EQ(Frame(i).physicalNumber, i + 1) << i;
        EXPECT_EQ(Frame(i).rsp, kS0 + 0x30u * static_cast<unsigned>(i)) << i;
        EXPECT_EQ(Frame(i).returnAddressAt, kS0 + 0x30u * static_cast<unsigned>(i) + 0x28) << i;
        EXPECT_TRUE(Frame(i).hasReturnAddress) << i;
    }
    EXPECT_EQ(Frame(3).routine, fx.m);
    EXPECT_EQ(Frame(0).validRegs, 0xFFFFFFFFu);
    EXPECT_EQ(Frame(0).savedRegs, 0u);
    // The caller's rbx is where the callee saved it; its argument registers are not known.
    EXPECT_EQ(Frame(1).validRegs, 0xFFF0FCF9u);
    EXPECT_EQ(Frame(1).savedRegs, 1u << 3);
    EXPECT_EQ(Frame(1).regSlots[3], kS0 + 0x18);
    EXPECT_EQ(Frame(2).regSlots[3], kS0 + 0x30 + 0x18);
}

TEST_F(CallStackWalkTest, FirstInstructionTakesEntryParametersAndCallerAtRsp) {
    Symbol* a = fx.r;  // the records only carry the pointers through
    Symbol* b = fx.m;
    fx.parms = {ParmLoc{nullptr, a, 1, 0}, ParmLoc{nullptr, b, kParmLocOnStack, 0}};
    fx.parms[0].next = &fx.parms[1];
    kernel.Put<std::uint64_t>(kS0, kM);
    Stop(kRStart, kS0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(0).routine, fx.r);
    EXPECT_EQ(Frame(0).returnAddressAt, kS0);
    EXPECT_TRUE(Frame(0).hasReturnAddress);
    EXPECT_EQ(Frame(1).routine, fx.m);
    EXPECT_EQ(Frame(1).rip, kM);
    EXPECT_EQ(Frame(1).rsp, kS0 + 8);
    EXPECT_EQ(processState.local.routine, fx.r);
    EXPECT_EQ(processState.local.paramSize, 0x20);
    auto* list = static_cast<ParmLoc*>(processState.local.entryParms);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->symbol, b);
    EXPECT_EQ(list->location, kParmLocOnStack);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->symbol, a);
}

TEST_F(CallStackWalkTest, LibraryFramesAreSteppedOverButCounted) {
    kernel.Put<std::uint64_t>(kS0 + 0x28, kLibrary);
    kernel.Put<std::uint64_t>(kS0 + 0x40, kLibrary2);
    kernel.Put<std::uint64_t>(kS0 + 0x58, kM);
    Stop(kR, kS0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(0).physicalNumber, 1);
    EXPECT_EQ(Frame(1).routine, fx.m);
    EXPECT_EQ(Frame(1).physicalNumber, 4);
    EXPECT_EQ(Frame(1).rsp, kS0 + 0x60);
}

TEST_F(CallStackWalkTest, UnwindDataThatNeverRaisesRspEndsTheWalk) {
    fx.libraryStuck = true;
    kernel.Put<std::uint64_t>(kS0 + 0x28, kLibrary);
    Stop(kR, kS0);
    MakeCallStack();
    EXPECT_EQ(GetCallCount(), 1u);
    EXPECT_LT(kernel.runtimeQueries.size(), 4u);
}

TEST_F(CallStackWalkTest, CallerBelowTheFrameIsDropped) {
    // R's return address leads to M, but the unwinder puts M's stack below R's.
    kernel.Put<std::uint64_t>(kS0 + 0x28, kM);
    callStackSymbols.remoteUnwind = [](dbeval32::REGISTERS* c, std::uint64_t, std::uint64_t, const dbeval32::RunFunc*,
                                       std::uint8_t*) {
        SetReg(*c, kRecGprOffset[4], Reg(*c, kRecGprOffset[4]) - 8);
        return 1;
    };
    Stop(kR, kS0);
    MakeCallStack();
    EXPECT_EQ(GetCallCount(), 0u);
}

// Without a stand-in the walk replays the debuggee's own unwind data: library code whose function
// pushes rbp and takes 0x20 bytes is stepped over to M.
TEST_F(CallStackWalkTest, TheDebuggeesUnwindDataIsReplayedByDefault) {
    callStackSymbols.remoteUnwind = kNoCallStackSymbols.remoteUnwind;
    constexpr std::uint64_t kImage = 0x10000;
    kernel.runtimeImageBase = kImage;
    kernel.runtimeEntryAddress = kImage + 0x6000;
    kernel.runtimeEntry = dbeval32::RunFunc{0x4000, 0x4100, 0x5000};
    // Version 1, a prolog of 5 bytes, two codes: sub rsp, 0x20 ending at 5; push rbp ending at 1.
    const std::uint8_t info[] = {1, 5, 2, 0, 5, 0x32, 1, 0x50};
    kernel.PutBytes(kImage + 0x5000, info, sizeof info);
    kernel.Put<std::uint64_t>(kS0 + 0x20, 0x1E000);  // the caller's rbp
    kernel.Put<std::uint64_t>(kS0 + 0x28, kM);
    Stop(kImage + 0x4010, kS0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 1u);
    EXPECT_EQ(Frame(0).routine, fx.m);
    EXPECT_EQ(Frame(0).physicalNumber, 2);
    EXPECT_EQ(Frame(0).rsp, kS0 + 0x30);
    EXPECT_EQ(Frame(0).rbp, 0x1E000u);
}

}  // namespace

#endif
