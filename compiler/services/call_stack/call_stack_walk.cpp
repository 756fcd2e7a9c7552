#include "call_stack_walk.h"

#include <cstdint>
#include <cstring>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "evaluator_client.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "type_records.h"

#ifndef QX_TARGET_X86

namespace {

// Registers the callee may change without saving them: rcx, rdx, r8, r9 and xmm0 to xmm3.
constexpr std::uint32_t kCallerKeeps = 0xFFF0FCF9;
constexpr std::uint32_t kRbpBit = 1u << 5;

struct UnwindResult {
    std::uint64_t rip, rsp, rbp;
};

// The unwinder's register record, read from the kernel only when a step first needs it: a walk
// that never unwinds costs no second read of the registers.
struct UnwindContext {
    dbeval32::REGISTERS regs;
    bool loaded;
};

std::uint64_t ContextReg(const dbeval32::REGISTERS& context, std::int32_t offset) {
    std::uint64_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&context) + offset, 8);
    return v;
}
void SetContextReg(dbeval32::REGISTERS& context, std::int32_t offset, std::uint64_t v) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&context) + offset, &v, 8);
}

bool ReadAddress(std::uint64_t at, std::uint64_t* value) { return UserMemGet(value, at, 8) == 0; }

// One step of the debuggee's unwind data from a frame's registers; false without an entry for
// the address (or one with a zero field) or when the unwinder fails.
bool UnwindOnce(UnwindContext& unwinder, std::uint64_t rip, std::uint64_t rsp, std::uint64_t rbp, std::uint8_t* flags,
                UnwindResult* out) {
    std::uint64_t imageBase = 0, entryAddress = 0;
    dbeval32::RunFunc entry{};
    if (!GetRuntimeInfo(rip, &imageBase, &entryAddress, &entry)) return false;
    if (!entry.start || !entry.end || !entry.unwindInfo) return false;
    if (!unwinder.loaded) {
        GetRegisters(&unwinder.regs);
        unwinder.loaded = true;
    }
    dbeval32::REGISTERS& context = unwinder.regs;
    SetContextReg(context, kRecRip, rip);
    SetContextReg(context, kRecGprOffset[4], rsp);
    SetContextReg(context, kRecGprOffset[5], rbp);
    if (!callStackSymbols.remoteUnwind(&context, imageBase, entryAddress, &entry, flags)) return false;
    *out = {ContextReg(context, kRecRip), ContextReg(context, kRecGprOffset[4]), ContextReg(context, kRecGprOffset[5])};
    return true;
}

// A frame in a unit without variable-location records takes the place the previous recorded
// frame unwinds to, when that is a routine of a unit with full debug information.
bool TraceBackWithoutDbugInfo(CallFrame* f, UnwindContext& context) {
    f->validRegs = kRbpBit;
    f->savedRegs = 0;
    if (processState.frameCount == 0) return false;
    const CallFrame& previous = CallFrames()[processState.frameCount - 1];
    UnwindResult r{};
    if (!UnwindOnce(context, previous.rip, previous.rsp, previous.rbp, &f->unwindFlags, &r)) return false;
    f->rip = r.rip;
    f->rsp = r.rsp;
    if (!(previous.rsp < f->rsp)) return false;
    std::int32_t block = -1;
    UnitRecord* unit = callStackSymbols.findUnitByLoad(f->rip, &block);
    std::uint64_t routineAddress = 0;
    return unit && callStackSymbols.unitHasVarLocs(unit) && callStackSymbols.unitHasLineRecords(unit) &&
           callStackSymbols.findProcByLoad(f->rip, &routineAddress);
}

Symbol* ResultOf(Symbol* routine) {
    if (!routine->type || routine->type->form != kFormProcedure) return nullptr;
    for (Symbol* p = routine->type->proc.params; p; p = p->next)
        if (p->kind == kSymResult) return p;
    return nullptr;
}

// The saved registers' slots for the caller: the header's registers lie above base, the others
// are where the frame has them.
void SaveSlots(const CallFrame& f, const VarLocHeader& h, std::uint64_t base, CallFrame* c) {
    std::uint64_t xmm = base + static_cast<std::uint64_t>(h.frameSize) - h.xmmOffset;
    std::uint64_t gpr = base + static_cast<std::uint64_t>(h.frameSize) - static_cast<std::int64_t>(h.gprOffset);
    for (int r = 0; r < 32; ++r) {
        bool isXmm = r >= 16;
        if (h.savedMask & (1u << r)) {
            std::uint64_t& next = isXmm ? xmm : gpr;
            c->regSlots[r] = next;
            next += isXmm ? 16 : 8;
        } else {
            c->regSlots[r] = f.regSlots[r];
        }
    }
}

}  // namespace

void MakeCallStack() {
    ProcessFreeCallStackParmsOnHeap(&processState);
    processState.local = LocalContext{};
    ResetCallFrames();

    CallFrame* f = CallFrames();
    std::memset(f, 0, sizeof *f);
    f->rip = UserReg(kRegRip);
    f->rbp = UserReg(5);
    f->rsp = UserReg(4);
    f->validRegs = 0xFFFFFFFF;
    f->physicalNumber = 1;
    UnwindContext context{};
    std::int32_t physical = 1;

    for (int step = 0; step < kMaxCallStackSteps; ++step) {
        f = CallFrames() + processState.frameCount;
        std::int32_t block = -1;
        UnitRecord* unit = callStackSymbols.findUnitByLoad(f->rip, &block);
        if (!unit) {
            // Code without units is stepped over and not recorded; each step must take the stack
            // up, or corrupt unwind data would hold the walk for ever.
            std::uint64_t oldRsp = f->rsp;
            UnwindResult r{};
            if (UnwindOnce(context, f->rip, f->rsp, f->rbp, &f->unwindFlags, &r)) {
                f->rip = r.rip;
                f->rsp = r.rsp;
                f->rbp = r.rbp;
            } else if (f->rsp % 16 == 8) {
                if (!ReadAddress(f->rsp, &f->rip)) return;
                f->rsp += 8;
            } else {
                return;
            }
            if (f->rsp <= oldRsp) return;
            f->physicalNumber = ++physical;
            continue;
        }
        if (!callStackSymbols.unitHasVarLocs(unit)) {
            if (!TraceBackWithoutDbugInfo(f, context)) return;
            continue;
        }
        std::uint64_t routineAddress = 0;
        Symbol* routine = callStackSymbols.findProcByLoad(f->rip, &routineAddress);
        if (!routine) return;
        f->recursion = 0;
        for (std::int32_t i = processState.frameCount - 1; i >= 0; --i) {
            if (CallFrames()[i].routine == routine) {
                f->recursion = CallFrames()[i].recursion - 1;
                break;
            }
        }
        std::uint64_t offset = f->rip - (BlockLoadBase(block) + routineAddress);
        f->unit = unit;
        f->routine = routine;
        f->header = callStackSymbols.findVarLocHeader(routine);

        ++processState.frameCount;
        GrowCallFramesIfNeeded();
        f = CallFrames() + processState.frameCount - 1;
        CallFrame* c = f + 1;
        std::memset(c, 0, sizeof *c);
        c->validRegs = f->validRegs & kCallerKeeps;
        c->savedRegs = f->savedRegs;
        ++physical;
        c->physicalNumber = physical;

        bool stop = false;
        UnwindResult r{};
        if (offset == 0 || !f->header) {
            bool keepContext = offset != 0;
            LocalContext outer{};
            if (keepContext) {
                outer = processState.local;
                processState.local = LocalContext{};
            }
            processState.local.routine = routine;
            processState.local.result = ResultOf(routine);
            std::int32_t paramSize = 0;
            const ParmLoc* parms = callStackSymbols.allocParms(routine, &paramSize);
            processState.local.paramSize = paramSize;
            CopyParmsToHeap(parms);
            std::memcpy(c->regSlots, f->regSlots, sizeof c->regSlots);
            f->returnAddressAt = f->rsp;
            f->hasReturnAddress = 1;
            stop = !ReadAddress(f->rsp, &c->rip);
            c->rbp = f->rbp;
            if (!f->header && callStackSymbols.unitHasLineRecords(unit)) {
                auto* h = static_cast<VarLocHeader*>(PSNewTempMem(sizeof(VarLocHeader)));
                h->stackAdjust = paramSize - 8;
                f->header = h;
                c->returnAddressAt = c->rbp;
                c->rsp = c->rbp;
            } else if (!stop) {
                if (UnwindOnce(context, f->rip, f->rsp, f->rbp, &c->unwindFlags, &r)) {
                    c->rip = r.rip;
                    c->rsp = r.rsp;
                    c->rbp = r.rbp;
                } else {
                    stop = true;
                }
            }
            if (keepContext) {
                FreeParmList(&processState.local);
                processState.local = outer;
            }
        } else if (!f->header->framePointer) {
            const VarLocHeader& h = *f->header;
            if (h.frameSize == 0 && h.stackAdjust == 0 && h.savedMask == 0) {
                if (!f->hasReturnAddress) --processState.frameCount;
                return;
            }
            c->validRegs |= h.savedMask;
            c->savedRegs |= h.savedMask;
            SaveSlots(*f, h, f->rsp, c);
            if ((h.savedMask & kRbpBit) && !ReadAddress(c->regSlots[5], &c->rbp)) return;
            f->returnAddressAt = f->rsp + static_cast<std::uint64_t>(h.frameSize) + 8;
            f->hasReturnAddress = 1;
            if (!ReadAddress(f->returnAddressAt, &c->rip)) return;
            c->rsp = f->returnAddressAt + 8 + static_cast<std::uint64_t>(h.stackAdjust);
            if (!UnwindOnce(context, f->rip, f->rsp, f->rbp, &c->unwindFlags, &r)) return;
            c->rip = r.rip;
            c->rsp = r.rsp;
            c->rbp = r.rbp;
        } else {
            const VarLocHeader& h = *f->header;
            f->hasReturnAddress = 1;
            c->validRegs |= h.savedMask | kRbpBit;
            c->savedRegs |= h.savedMask;
            SaveSlots(*f, h, f->rbp, c);
            if (!UnwindOnce(context, f->rip, f->rsp, f->rbp, &c->unwindFlags, &r)) return;
            c->rip = r.rip;
            c->rsp = r.rsp;
            c->rbp = r.rbp;
            // On x64 the caller's code address lies just below its stack pointer.
            f->returnAddressAt = c->rsp - 8;
        }
        if (stop) return;
        if (!(f->rsp < c->rsp)) {
            --processState.frameCount;
            f->hasReturnAddress = 0;
            return;
        }
    }
}

#endif
