// The x86 walk of the stopped thread's stack: each routine's frame record (written at the
// routine's end) says where its caller's return address and the registers it saved lie; a record
// that describes nothing is replaced by a scan of the entry code that has run, and code without
// debug information is crossed along the EBP chain.

#include "call_stack_walk.h"

#ifdef QX_TARGET_X86

#include <cstdint>
#include <cstring>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "evaluator_client.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "type_records.h"
#include "x86_prologue_scan.h"

namespace {

// Evaluator register numbers of the frame registers.
constexpr std::int32_t kWalkEip = 124;
constexpr std::int32_t kWalkEbp = 6;
constexpr std::int32_t kWalkEsp = 7;
constexpr std::uint32_t kWalkEbpBit = 1u << kWalkEbp;
// EAX, EDX and ECX do not survive a call.
constexpr std::uint32_t kWalkCallerKeeps = ~0x07u;
constexpr int kWalkSavedRegisters = 7;  // EAX, EDX, ECX, EBX, ESI, EDI, EBP

// A debuggee address: 32 bits, whatever arithmetic led to it.
std::uint64_t WalkAddress32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

bool WalkHasDebugInfo(UnitRecord* unit) {
    return unit && callStackSymbols.unitHasVarLocs(unit) && callStackSymbols.unitHasLineRecords(unit);
}

// Code without debug information is crossed along the EBP chain: each frame's saved EBP and the
// return address above it, until a return address lies in a routine of a unit with debug
// symbols. Only EBP is known in the frame found.
bool X86TraceBackWithoutDbugInfo(CallFrame* f) {
    f->validRegs = kWalkEbpBit;
    f->savedRegs = 0;
    for (std::int32_t step = 0; step < kMaxCallStackSteps; ++step) {
        std::uint64_t ebp = f->rbp;
        std::uint64_t savedEbp = 0, eip = 0;
        if (!ReadDebuggeeDword(ebp, &savedEbp) || !ReadDebuggeeDword(WalkAddress32(ebp + 4), &eip)) return false;
        std::uint64_t esp = WalkAddress32(ebp + 8);
        // A chain that does not climb the stack has ended (or is corrupt).
        if (esp <= f->rsp) return false;
        f->rip = eip;
        f->rsp = esp;
        f->rbp = savedEbp;
        std::int32_t block = -1;
        UnitRecord* unit = callStackSymbols.findUnitByLoad(eip, &block);
        std::uint64_t routineAddress = 0;
        if (WalkHasDebugInfo(unit) && callStackSymbols.findProcByLoad(eip, &routineAddress)) return true;
    }
    return false;
}

Symbol* WalkResultOf(Symbol* routine) {
    if (!routine->type || routine->type->form != kFormProcedure) return nullptr;
    for (Symbol* p = routine->type->proc.params; p; p = p->next)
        if (p->kind == kSymResult) return p;
    return nullptr;
}

bool WalkDescribesNothing(const VarLocHeader& h) {
    return h.frameSize == 0 && h.stackAdjust == 0 && h.savedMask == 0 && h.framePointer == 0;
}

// A routine stopped on its first instruction, or one without a frame record: its caller's code
// address is the dword at ESP. Its parameters become the current routine's entry list.
bool UnwindAtEntry(CallFrame* f, CallFrame* n, UnitRecord* unit, std::uint64_t offset) {
    bool keepContext = offset != 0;
    LocalContext outer{};
    if (keepContext) {
        outer = processState.local;
        processState.local = LocalContext{};
    }
    processState.local.routine = f->routine;
    std::int32_t paramSize = 0;
    if (f->routine->type && f->routine->type->form == kFormProcedure) {
        processState.local.result = WalkResultOf(f->routine);
        const ParmLoc* parms = callStackSymbols.allocParms(f->routine, &paramSize);
        processState.local.paramSize = paramSize;
        CopyParmsToHeap(parms);
    }
    if (keepContext) {
        FreeParmList(&processState.local);
        processState.local = outer;
    }
    std::memcpy(n->regSlots, f->regSlots, sizeof n->regSlots);
    f->returnAddressAt = f->rsp;
    f->hasReturnAddress = 1;
    if (!ReadDebuggeeDword(f->rsp, &n->rip)) return false;
    n->rbp = f->rbp;
    if (!f->header && callStackSymbols.unitHasLineRecords(unit)) {
        auto* h = static_cast<VarLocHeader*>(PSNewTempMem(sizeof(VarLocHeader)));
        // The answer is the allocation's end less its first 8 bytes: the stack parameters' bytes.
        h->stackAdjust = paramSize;
        f->header = h;
    }
    std::int32_t parameterBytes = f->header ? f->header->stackAdjust : 0;
    n->rsp = WalkAddress32(f->rsp + 4 + static_cast<std::uint32_t>(parameterBytes));
    return true;
}

// An EBP frame: the saved registers lie below the locals, the caller's EBP and return address
// at EBP and EBP + 4.
bool UnwindEbpFrame(CallFrame* f, CallFrame* n) {
    const VarLocHeader& h = *f->header;
    std::uint64_t base = f->rbp;
    f->returnAddressAt = WalkAddress32(base + 4);
    f->hasReturnAddress = 1;
    std::uint64_t p = WalkAddress32(base - static_cast<std::uint32_t>(h.frameSize));
    n->validRegs |= h.savedMask | kWalkEbpBit;
    n->savedRegs |= h.savedMask;
    for (int r = 0; r < kWalkSavedRegisters; ++r) {
        if (h.savedMask & (1u << r)) {
            p = WalkAddress32(p - 4);
            n->regSlots[r] = p;
        } else {
            n->regSlots[r] = f->regSlots[r];
        }
    }
    if (!ReadDebuggeeDword(f->returnAddressAt, &n->rip) || !ReadDebuggeeDword(base, &n->rbp)) return false;
    n->rsp = WalkAddress32(base + static_cast<std::uint32_t>(h.stackAdjust) + 8);
    return true;
}

// A frame without EBP: the locals, then the pushed registers (EBP first pushed, so highest), then
// the return address.
bool UnwindFrameless(CallFrame* f, CallFrame* n) {
    const VarLocHeader& h = *f->header;
    std::uint64_t p = WalkAddress32(f->rsp + static_cast<std::uint32_t>(h.frameSize));
    n->validRegs |= h.savedMask;
    n->savedRegs |= h.savedMask;
    if (h.savedMask & kWalkEbpBit) {
        if (!ReadDebuggeeDword(p, &n->rbp)) return false;
        n->regSlots[kWalkEbp] = p;
        p = WalkAddress32(p + 4);
    } else {
        n->rbp = f->rbp;
        n->regSlots[kWalkEbp] = f->regSlots[kWalkEbp];
    }
    for (int r = kWalkEbp - 1; r >= 0; --r) {
        if (h.savedMask & (1u << r)) {
            n->regSlots[r] = p;
            p = WalkAddress32(p + 4);
        } else {
            n->regSlots[r] = f->regSlots[r];
        }
    }
    f->returnAddressAt = p;
    f->hasReturnAddress = 1;
    if (!ReadDebuggeeDword(p, &n->rip)) return false;
    n->rsp = WalkAddress32(p + 4 + static_cast<std::uint32_t>(h.stackAdjust));
    return true;
}

// The stopped routine's own frame is not laid out as its record says while its entry code is
// still running or once its exit code has run: on its return (the registers it saved taken back,
// its return address at ESP), and in an EBP frame whose EBP is pushed but not yet set (EBP still
// the caller's). Such a frame is read by the entry code that has run: the bytes of it that count
// (none on the return), or -1 for a frame laid out as its record says.
std::int32_t EntryCodeOfAFrameNotOpen(const CallFrame* f, std::uint64_t offset) {
    std::uint8_t op = 0;
    if (UserMemGet(&op, f->rip, 1) != 0) return -1;
    if (op == 0xC3 || op == 0xC2) return 0;
    std::uint8_t first = 0;
    if (f->header->framePointer && offset == 1 && UserMemGet(&first, f->rip - 1, 1) == 0 && first == 0x55) return 1;
    return -1;
}

}  // namespace

void MakeCallStack() {
    ProcessFreeCallStackParmsOnHeap(&processState);
    processState.local = LocalContext{};
    ResetCallFrames();

    CallFrame* f = CallFrames();
    std::memset(f, 0, sizeof *f);
    f->rip = UserReg(kWalkEip);
    f->rbp = UserReg(kWalkEbp);
    f->rsp = UserReg(kWalkEsp);
    f->validRegs = 0xFF;
    f->physicalNumber = 1;
    std::int32_t physical = 1;

    while (processState.frameCount < kMaxCallFrames) {
        f = CallFrames() + processState.frameCount;
        std::int32_t block = -1;
        UnitRecord* unit = callStackSymbols.findUnitByLoad(f->rip, &block);
        if (!WalkHasDebugInfo(unit)) {
            if (!X86TraceBackWithoutDbugInfo(f)) break;
            f->physicalNumber = ++physical;
            continue;
        }
        std::uint64_t routineAddress = 0;
        Symbol* routine = callStackSymbols.findProcByLoad(f->rip, &routineAddress);
        if (!routine) break;
        f->recursion = 0;
        for (std::int32_t i = processState.frameCount - 1; i >= 0; --i) {
            if (CallFrames()[i].routine == routine) {
                f->recursion = CallFrames()[i].recursion - 1;
                break;
            }
        }
        std::uint64_t offset = WalkAddress32(f->rip - (BlockLoadBase(block) + routineAddress));
        f->unit = unit;
        f->routine = routine;
        f->header = callStackSymbols.findVarLocHeader(routine);

        ++processState.frameCount;
        GrowCallFramesIfNeeded();
        f = CallFrames() + processState.frameCount - 1;
        CallFrame* n = f + 1;
        std::memset(n, 0, sizeof *n);
        n->validRegs = f->validRegs & kWalkCallerKeeps;
        n->savedRegs = f->savedRegs;
        n->physicalNumber = ++physical;

        bool read;
        std::int32_t entryRun = -1;
        if (offset == 0 || !f->header)
            read = UnwindAtEntry(f, n, unit, offset);
        else if (processState.frameCount == 1 && (entryRun = EntryCodeOfAFrameNotOpen(f, offset)) >= 0)
            read =
                UnwindByPrologue(f, n, f->rip - offset, static_cast<std::uint32_t>(entryRun), f->header->stackAdjust);
        else if (f->header->framePointer)
            read = UnwindEbpFrame(f, n);
        else if (WalkDescribesNothing(*f->header))
            read = UnwindByPrologue(f, n, f->rip - offset, static_cast<std::uint32_t>(offset), f->header->stackAdjust);
        else
            read = UnwindFrameless(f, n);
        if (!read) break;
        // A caller whose stack does not lie above its callee's is no caller: the callee is dropped.
        if (!(n->rsp > f->rsp)) {
            --processState.frameCount;
            f->hasReturnAddress = 0;
            break;
        }
    }
}

#endif
