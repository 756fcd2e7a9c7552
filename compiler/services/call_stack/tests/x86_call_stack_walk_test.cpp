// The x86 walk over a fake debuggee: one unit with routines R, M and P (whose frame record
// describes nothing), library code without a unit, and stacks laid out in the fake kernel's
// memory as the frame records and entry code say.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "call_stack_walk.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "fake_kernel.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "x86_prologue_scan.h"

namespace {

constexpr std::uint32_t kBlockBase = 0x11000;
constexpr std::uint32_t kRStart = 0x11100, kMStart = 0x11300, kPStart = 0x11500;
constexpr std::uint32_t kRoutineSize = 0x100;
constexpr std::uint32_t kLibrary = 0x12000;
constexpr std::uint32_t kS0 = 0x18000;

enum : int { kEax, kEdx, kEcx, kEbx, kEsi, kEdi, kEbp };
constexpr std::uint32_t Bit(int r) { return 1u << r; }

struct WalkFixture {
    UnitRecord* unit;
    Symbol* r;
    Symbol* m;
    Symbol* p;
    TypeRecord* routineType;
    VarLocHeader rHeader, mHeader, pHeader;
    std::vector<ParmLoc> parms;
    int parmCalls;
};
WalkFixture fx;

UnitRecord* FindUnit(std::uint64_t address, std::int32_t* block) {
    *block = address >= kBlockBase && address < kBlockBase + 0x1000 ? 0 : -1;
    return *block == 0 ? fx.unit : nullptr;
}
int HasRecords(UnitRecord*) { return 1; }
Symbol* FindProc(std::uint64_t address, std::uint64_t* routineAddress) {
    for (auto [start, routine] : {std::pair{kRStart, fx.r}, {kMStart, fx.m}, {kPStart, fx.p}}) {
        if (address >= start && address < start + kRoutineSize) {
            *routineAddress = start - kBlockBase;
            return routine;
        }
    }
    return nullptr;
}
VarLocHeader* FindHeader(Symbol* routine) {
    if (routine == fx.r) return &fx.rHeader;
    if (routine == fx.m) return &fx.mHeader;
    return &fx.pHeader;
}
const ParmLoc* Parms(Symbol*, std::int32_t* paramSize) {
    ++fx.parmCalls;
    *paramSize = 8;
    return fx.parms.empty() ? nullptr : fx.parms.data();
}
std::uint64_t BlockBase(std::int32_t) { return kBlockBase; }

// A frame record: local bytes, parameter bytes, pushed registers and whether EBP is the frame.
VarLocHeader Record(std::int32_t locals, std::int32_t params, std::uint32_t saved, bool ebpFrame) {
    VarLocHeader h{};
    h.frameSize = locals;
    h.stackAdjust = params;
    h.savedMask = saved;
    h.framePointer = ebpFrame ? 1 : 0;
    return h;
}

class X86CallStackWalkTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        fx = WalkFixture{};
        fx.unit = static_cast<UnitRecord*>(std::calloc(1, sizeof(UnitRecord)));
        fx.r = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        fx.m = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        fx.p = static_cast<Symbol*>(std::calloc(1, sizeof(Symbol) + 8));
        // A routine type without parameters of its own: the fixture's allocation answers for it.
        fx.routineType = static_cast<TypeRecord*>(std::calloc(1, sizeof(TypeRecord)));
        fx.routineType->form = kFormProcedure;
        fx.r->type = fx.m->type = fx.p->type = fx.routineType;
        // R and M: EBP frames with 16 local bytes, saving EBX, ESI and EDI.
        fx.rHeader = Record(16, 0, Bit(kEbx) | Bit(kEsi) | Bit(kEdi), true);
        fx.mHeader = fx.rHeader;
        fx.pHeader = Record(0, 0, 0, false);
        callStackSymbols = kNoCallStackSymbols;
        callStackSymbols.findUnitByLoad = FindUnit;
        callStackSymbols.unitHasVarLocs = HasRecords;
        callStackSymbols.unitHasLineRecords = HasRecords;
        callStackSymbols.findProcByLoad = FindProc;
        callStackSymbols.findVarLocHeader = FindHeader;
        callStackSymbols.allocParms = Parms;
        debugSymbolServices.blockLoadBase = BlockBase;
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
        processState.frameCount = 0;
        std::free(fx.unit);
        std::free(fx.r);
        std::free(fx.m);
        std::free(fx.p);
        std::free(fx.routineType);
        CompilerTest::TearDown();
    }
    void Stop(std::uint32_t eip, std::uint32_t esp, std::uint32_t ebp) {
        kernel.regs.r32.eip = eip;
        kernel.regs.r32.esp = esp;
        kernel.regs.r32.ebp = ebp;
        InvalidateRegs();
    }
    // An EBP frame's link: the caller's EBP at ebp, the return address above it.
    void Link(std::uint32_t ebp, std::uint32_t callerEbp, std::uint32_t returnAddress) {
        kernel.Put<std::uint32_t>(ebp, callerEbp);
        kernel.Put<std::uint32_t>(ebp + 4, returnAddress);
    }
    const CallFrame& Frame(int i) { return CallFrames()[i]; }
    FakeKernel kernel;
};

TEST_F(X86CallStackWalkTest, RecursionCountsDownAndEbpFramesGiveTheirSaveSlots) {
    // R called R called R called M; M's caller is in no unit and ends the walk.
    constexpr std::uint32_t kE0 = kS0 + 0x40, kE1 = kS0 + 0x100, kE2 = kS0 + 0x200, kE3 = kS0 + 0x300;
    Link(kE0, kE1, kRStart + 0x20);
    Link(kE1, kE2, kRStart + 0x30);
    Link(kE2, kE3, kMStart + 0x10);
    Link(kE3, 0, 0);
    Stop(kRStart + 0x50, kS0, kE0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 4u);
    const std::int32_t recursion[] = {0, -1, -2, 0};
    const std::uint32_t ebp[] = {kE0, kE1, kE2, kE3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Frame(i).recursion, recursion[i]) << i;
        EXPECT_EQ(Frame(i).rbp, ebp[i]) << i;
        EXPECT_EQ(Frame(i).returnAddressAt, ebp[i] + 4) << i;
        if (i > 0) EXPECT_EQ(Frame(i).rsp, ebp[i - 1] + 8) << i;
    }
    EXPECT_EQ(Frame(3).routine, fx.m);
    EXPECT_EQ(Frame(0).validRegs, 0xFFu);
    // The caller's EBX, ESI and EDI lie below the callee's 16 local bytes; EAX, EDX, ECX are lost.
    EXPECT_EQ(Frame(1).regSlots[kEbx], kE0 - 20);
    EXPECT_EQ(Frame(1).regSlots[kEsi], kE0 - 24);
    EXPECT_EQ(Frame(1).regSlots[kEdi], kE0 - 28);
    EXPECT_EQ(Frame(1).savedRegs, Bit(kEbx) | Bit(kEsi) | Bit(kEdi));
    EXPECT_EQ(Frame(1).validRegs, 0xF8u);
    EXPECT_EQ(Frame(2).regSlots[kEbx], kE1 - 20);
}

TEST_F(X86CallStackWalkTest, AtTheFirstInstructionTheCallerIsAtEspAndTheParametersAreTaken) {
    fx.rHeader = Record(16, 8, Bit(kEbx), true);
    fx.parms = {ParmLoc{nullptr, fx.m, 0, 0}, ParmLoc{nullptr, fx.p, kParmLocOnStack, 0}};
    fx.parms[0].next = &fx.parms[1];
    constexpr std::uint32_t kCallerEbp = kS0 + 0x100;
    kernel.Put<std::uint32_t>(kS0, kMStart + 0x40);
    Link(kCallerEbp, 0, 0);
    Stop(kRStart, kS0, kCallerEbp);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(0).returnAddressAt, kS0);
    EXPECT_EQ(Frame(1).routine, fx.m);
    EXPECT_EQ(Frame(1).rip, kMStart + 0x40);
    EXPECT_EQ(Frame(1).rsp, kS0 + 4 + 8);
    EXPECT_EQ(Frame(1).rbp, kCallerEbp);
    EXPECT_EQ(processState.local.routine, fx.r);
    EXPECT_EQ(processState.local.paramSize, 8);
    auto* list = static_cast<ParmLoc*>(processState.local.entryParms);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->location, kParmLocOnStack);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->location, 0);
}

TEST_F(X86CallStackWalkTest, ARoutineWithoutFrameRecordGetsOneFromItsParameters) {
    callStackSymbols.findVarLocHeader = [](Symbol* routine) -> VarLocHeader* {
        return routine == fx.r ? nullptr : &fx.mHeader;
    };
    constexpr std::uint32_t kCallerEbp = kS0 + 0x100;
    kernel.Put<std::uint32_t>(kS0, kMStart + 0x40);
    Link(kCallerEbp, 0, 0);
    Stop(kRStart + 0x10, kS0, kCallerEbp);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    ASSERT_NE(Frame(0).header, nullptr);
    EXPECT_EQ(Frame(0).header->stackAdjust, 8);
    EXPECT_EQ(Frame(1).rsp, kS0 + 4 + 8);
    // Past the first instruction the parameters are not the current routine's.
    EXPECT_EQ(processState.local.entryParms, nullptr);
}

TEST_F(X86CallStackWalkTest, AFramelessRoutineHasItsPushesAboveItsLocals) {
    // 8 local bytes below EBP, pushed first, and EBX; 4 parameter bytes.
    fx.rHeader = Record(8, 4, Bit(kEbx) | Bit(kEbp), false);
    constexpr std::uint32_t kCallerEbp = kS0 + 0x100;
    kernel.Put<std::uint32_t>(kS0 + 8, kCallerEbp);
    kernel.Put<std::uint32_t>(kS0 + 16, kMStart + 0x40);
    Link(kCallerEbp, 0, 0);
    Stop(kRStart + 0x30, kS0, 0x4444);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(1).regSlots[kEbp], kS0 + 8);
    EXPECT_EQ(Frame(1).regSlots[kEbx], kS0 + 12);
    EXPECT_EQ(Frame(1).rbp, kCallerEbp);
    EXPECT_EQ(Frame(0).returnAddressAt, kS0 + 16);
    EXPECT_EQ(Frame(1).rsp, kS0 + 16 + 4 + 4);
    EXPECT_EQ(Frame(1).savedRegs, Bit(kEbx) | Bit(kEbp));
}

TEST_F(X86CallStackWalkTest, AnUndescribedRoutineIsUnwoundByItsEntryCode) {
    // push ebp; mov ebp, esp; sub esp, 8; push ebx: stopped after the push.
    const std::uint8_t entry[] = {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08, 0x53};
    kernel.PutBytes(kPStart, entry, sizeof entry);
    constexpr std::uint32_t kReturnAt = kS0 + 16;
    constexpr std::uint32_t kCallerEbp = kS0 + 0x100;
    kernel.Put<std::uint32_t>(kReturnAt - 4, kCallerEbp);
    kernel.Put<std::uint32_t>(kReturnAt, kMStart + 0x40);
    Link(kCallerEbp, 0, 0);
    Stop(kPStart + sizeof entry, kS0, kS0 + 12);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(0).returnAddressAt, kReturnAt);
    EXPECT_EQ(Frame(1).regSlots[kEbp], kReturnAt - 4);
    EXPECT_EQ(Frame(1).regSlots[kEbx], kReturnAt - 16);
    EXPECT_EQ(Frame(1).rbp, kCallerEbp);
    EXPECT_EQ(Frame(1).rip, kMStart + 0x40);
    EXPECT_EQ(Frame(1).rsp, kReturnAt + 4);
    EXPECT_EQ(Frame(1).savedRegs, Bit(kEbx) | Bit(kEbp));
}

// The stopped routine's frame where its record does not yet or no longer hold: R's EBP pushed but
// not yet set, and R (an EBP frame) or a frameless R on its return, its saved registers taken
// back. The return address lies at ESP + 4 and at ESP, EBP is the caller's (at ESP, or as it is),
// and the caller is found there; one instruction on, inside the body, the record holds again.
TEST_F(X86CallStackWalkTest, AFrameNotOpenYetOrAnyMoreIsReadFromEsp) {
    constexpr std::uint32_t kCallerEbp = kS0 + 0x100;
    const std::uint8_t entry[] = {0x55, 0x89, 0xE5};
    kernel.PutBytes(kRStart, entry, sizeof entry);
    kernel.Put<std::uint8_t>(kRStart + 0x60, 0xC3);
    kernel.Put<std::uint8_t>(kRStart + 0x70, 0xC2);
    struct Row {
        const char* what;
        VarLocHeader record;
        std::uint32_t eip;
        std::uint32_t ebp;
        std::uint32_t returnAt;
    } rows[] = {
        {"EBP pushed, not yet set", Record(16, 0, Bit(kEbx), true), kRStart + 1, kCallerEbp, kS0 + 4},
        {"on the return of an EBP frame", Record(16, 0, Bit(kEbx), true), kRStart + 0x60, kCallerEbp, kS0},
        {"on the return taking back parameters", Record(16, 8, Bit(kEbx), true), kRStart + 0x70, kCallerEbp, kS0},
        {"on the return of a frameless routine", Record(8, 0, Bit(kEbx) | Bit(kEbp), false), kRStart + 0x60, kCallerEbp,
         kS0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fx.rHeader = row.record;
        kernel.Put<std::uint32_t>(kS0, row.returnAt == kS0 ? kMStart + 0x40 : kCallerEbp);
        kernel.Put<std::uint32_t>(row.returnAt, kMStart + 0x40);
        Link(kCallerEbp, 0, 0);
        Stop(row.eip, kS0, row.ebp);
        MakeCallStack();
        ASSERT_EQ(GetCallCount(), 2u);
        EXPECT_EQ(Frame(0).routine, fx.r);
        EXPECT_EQ(Frame(0).returnAddressAt, row.returnAt);
        EXPECT_EQ(Frame(1).routine, fx.m);
        EXPECT_EQ(Frame(1).rip, kMStart + 0x40);
        EXPECT_EQ(Frame(1).rbp, kCallerEbp);
        EXPECT_EQ(Frame(1).rsp, row.returnAt + 4 + static_cast<std::uint32_t>(row.record.stackAdjust));
        EXPECT_EQ(Frame(1).returnAddressAt, kCallerEbp + 4);
    }
    // Once EBP is set the frame is the record's: EBP + 4 holds the return address.
    fx.rHeader = Record(16, 0, Bit(kEbx), true);
    Link(kS0 - 4, kCallerEbp, kMStart + 0x40);
    Stop(kRStart + 3, kS0 - 4, kS0 - 4);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 2u);
    EXPECT_EQ(Frame(0).returnAddressAt, kS0);
    EXPECT_EQ(Frame(1).rbp, kCallerEbp);
}

TEST_F(X86CallStackWalkTest, TheEntryCodeScanReadsPushesAndStackMoves) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        std::uint32_t offset;
        std::uint32_t delta;
        std::uint32_t pushed;
    };
    const Case cases[] = {
        {"pushes of every register map to the code generator's numbers",
         {0x50, 0x51, 0x52, 0x53, 0x56, 0x57, 0x55},
         7,
         28,
         0x7F},
        {"a push of ESP only moves the stack", {0x54, 0x53}, 2, 8, Bit(kEbx)},
        {"only what ran counts", {0x55, 0x53}, 1, 4, Bit(kEbp)},
        {"mov esp, ebp (89 form) stops", {0x55, 0x89, 0xEC, 0x53}, 4, 4, Bit(kEbp)},
        {"mov esp, ebp (8B form) stops", {0x55, 0x8B, 0xE5, 0x53}, 4, 4, Bit(kEbp)},
        {"sub esp, imm32", {0x81, 0xEC, 0x00, 0x01, 0x00, 0x00, 0x53}, 7, 0x104, Bit(kEbx)},
        {"add esp, imm8 takes back", {0x83, 0xEC, 0x10, 0x83, 0xC4, 0x08}, 6, 8, 0},
        {"sub esp, imm8 is sign-extended", {0x83, 0xEC, 0xF8}, 3, static_cast<std::uint32_t>(-8), 0},
        {"lea esp, [esp-8]", {0x8D, 0x64, 0x24, 0xF8, 0x56}, 5, 12, Bit(kEsi)},
        {"lea esp, [esp-0x200]", {0x8D, 0xA4, 0x24, 0x00, 0xFE, 0xFF, 0xFF}, 7, 0x200, 0},
        {"another lea is passed over", {0x8D, 0x45, 0xF8, 0x53}, 4, 4, Bit(kEbx)},
        {"xor forms are passed over", {0x33, 0xC0, 0x31, 0xD2, 0x57}, 5, 4, Bit(kEdi)},
        {"another instruction stops", {0x53, 0xE8, 0, 0, 0, 0, 0x56}, 7, 4, Bit(kEbx)},
        {"an immediate beyond the bytes run is read from the debuggee", {0x81, 0xEC, 0x20, 0, 0, 0}, 2, 0x20, 0},
        {"the second push of a register keeps the first slot", {0x53, 0x53}, 2, 8, Bit(kEbx)},
    };
    for (const Case& c : cases) {
        kernel.PutBytes(kPStart, c.code.data(), c.code.size());
        PrologueScan scan = ScanPrologue(kPStart, c.offset);
        EXPECT_FALSE(scan.readFailed) << c.what;
        EXPECT_EQ(scan.delta, c.delta) << c.what;
        EXPECT_EQ(scan.pushed, c.pushed) << c.what;
    }
    // The first push of EBX lies 4 below the return address, the second's place is not taken.
    const std::uint8_t twice[] = {0x53, 0x53};
    kernel.PutBytes(kPStart, twice, sizeof twice);
    EXPECT_EQ(ScanPrologue(kPStart, 2).slotBelow[kEbx], 4);
    // No more than 32 bytes are read: 40 pushes of EAX count 32.
    std::vector<std::uint8_t> many(40, 0x50);
    kernel.PutBytes(kPStart, many.data(), many.size());
    kernel.readSizes.clear();
    EXPECT_EQ(ScanPrologue(kPStart, 40).delta, 32u * 4);
    ASSERT_EQ(kernel.readSizes.size(), 1u);
    EXPECT_EQ(kernel.readSizes[0], 32u);
}

TEST_F(X86CallStackWalkTest, CodeWithoutDebugInformationIsCrossedAlongTheEbpChain) {
    // Stopped in library code whose EBP chain leads through a second library frame into M.
    constexpr std::uint32_t kL0 = kS0 + 0x20, kL1 = kS0 + 0x80, kM0 = kS0 + 0x100;
    Link(kL0, kL1, kLibrary + 0x40);
    Link(kL1, kM0, kMStart + 0x10);
    Link(kM0, 0, 0);
    Stop(kLibrary + 0x10, kS0, kL0);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 1u);
    EXPECT_EQ(Frame(0).routine, fx.m);
    EXPECT_EQ(Frame(0).rip, kMStart + 0x10);
    EXPECT_EQ(Frame(0).rsp, kL1 + 8);
    EXPECT_EQ(Frame(0).rbp, kM0);
    EXPECT_EQ(Frame(0).validRegs, Bit(kEbp));
}

TEST_F(X86CallStackWalkTest, WalksThatCannotGoOn) {
    // The caller's stack would lie below the callee's: the callee is dropped.
    Link(kS0 - 0x40, kS0 + 0x100, kMStart + 0x10);
    Stop(kRStart + 0x50, kS0, kS0 - 0x40);
    MakeCallStack();
    EXPECT_EQ(GetCallCount(), 0u);
    // A return address that cannot be read ends the walk with the frames found: the callee, not
    // its caller.
    kernel.unreadable = {{kS0 + 0x44, kS0 + 0x48}};
    Link(kS0 + 0x40, kS0 + 0x100, kMStart + 0x10);
    Stop(kRStart + 0x50, kS0, kS0 + 0x40);
    MakeCallStack();
    ASSERT_EQ(GetCallCount(), 1u);
    EXPECT_EQ(Frame(0).routine, fx.r);
}

TEST_F(X86CallStackWalkTest, ADebuggeeMadeStackEndsAtTheFrameLimit) {
    // An EBP chain of R frames 8 bytes apart, longer than the limit.
    constexpr std::uint32_t kDeep = kMaxCallFrames + 8;
    kernel.memory.assign(8 * kDeep + 0x20000, 0);
    fx.rHeader = Record(0, 0, 0, true);
    constexpr std::uint32_t kStack = 0x20000;
    for (std::uint32_t i = 0; i < kDeep; ++i) Link(kStack + 8 * i, kStack + 8 * (i + 1), kRStart + 0x20);
    Stop(kRStart + 0x20, kStack - 8, kStack);
    MakeCallStack();
    EXPECT_EQ(GetCallCount(), static_cast<unsigned>(kMaxCallFrames));
    EXPECT_EQ(Frame(kMaxCallFrames - 1).recursion, -(kMaxCallFrames - 1));
}

}  // namespace

#endif
