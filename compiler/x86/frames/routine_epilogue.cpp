// The routine's end and its entry code.

#include "routine_epilogue.h"

#include <cstring>
#include <vector>

#include "attributes.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "constant_pool_emission.h"
#include "emission_buffer.h"
#include "frame_records.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "pooled_constants.h"
#include "proc_state.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "routine_flags.h"
#include "routine_prologue.h"
#include "routine_return.h"
#include "statement_start.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace x86 {

namespace {

constexpr std::uint8_t kRoutineNeedsFrame = 0x80;
constexpr std::uint32_t kCalleeSaved = RegBit(kEBX) | RegBit(kESI) | RegBit(kEDI) | RegBit(kEBP);
constexpr std::uint8_t kNoVarIndex = 0x80;

bool HasHome(const Symbol* s) { return (s->flags & (kSymFlagRegVar | kSymFlagFrameSlot)) != 0; }

std::uint8_t ConventionOf(const Symbol* routine) {
    const TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure ? t->proc.callConv : static_cast<std::uint8_t>(kCallRegister);
}

// The x87 slot (0 the top) of a real register variable, or -1.
int FpuSlotOf(const Symbol* s) {
    std::uint8_t index = VarIndexOf(s);
    if (index == kNoVarIndex || index >= varCnt) return -1;
    std::uint32_t mask = varTab[index].fpuMask;
    return mask ? LowestReg(mask) : -1;
}

Symbol* SelfOf(Symbol* locals) {
    for (Symbol* s = locals; s; s = s->next)
        if (std::strcmp(s->name, "Self") == 0) return s;
    return nullptr;
}

void LoadResult(Symbol* result) {
    Node* node = SymNode(result);
    const TypeRecord* t = result->type;
    switch (t ? static_cast<int>(t->form) : static_cast<int>(kFormUntyped)) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
            GenNode(node, RegBit(kEAX));
            LoadReg(kEAX, node);
            break;
        case kFormProcedure:
            if (t->size > 4) CgInternal(kCgResultForm);
            GenNode(node, RegBit(kEAX));
            LoadReg(kEAX, node);
            break;
        case kFormInt64: {
            int pair = GenToPair(node, RegBit(kEAX) | RegBit(kEDX));
            FreeLoc(pair);
            break;
        }
        case kFormReal:
            if (FpuSlotOf(result) < 0) FpuLoadValue(node);
            break;
        case kFormSet:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
            if (t->size == 1 || t->size == 2 || t->size == 4) {
                GenNode(node, RegBit(kEAX));
                LoadReg(kEAX, node);
            }
            break;
        case kFormInterface:
            if (GetSymFlagsEx(result) & kSymExWeak) {
                GenNode(node, RegBit(kEAX));
                LoadReg(kEAX, node);
            }
            break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormShortString:
        case kFormDynArray:
        case kFormVariant: break;
        default: CgInternal(kCgResultForm);
    }
}

// A constructor answers its instance, a destructor its Self, in EAX.
void LoadSelf(Symbol* self, int kind) {
    Node* node = SymNode(self);
    int form = self->type ? static_cast<int>(self->type->form) : static_cast<int>(kFormUntyped);
    if (form == kFormClass && kind != kSymConstructor) return;
    GenNode(node, RegBit(kEAX));
    if (form == kFormClass || form == kFormInterface || IsRegLoc(LocOf(node)))
        LoadReg(kEAX, node);
    else
        LoadAddr(kEAX, node);
}

void ResultIntoRegisters(int kind) {
    Symbol* result = curProc->result;
    if (result && HasHome(result) && result->kind != kSymResult) {
        LoadResult(result);
        return;
    }
    if (kind == kSymConstructor || kind == kSymDestructor) {
        if (Symbol* self = SelfOf(curProc->locals)) LoadSelf(self, kind);
        return;
    }
    if (result && result->kind == kSymResult && ConventionOf(curProc->routine) == kCallStdcall) {
        Node* node = SymNode(result);
        GenNode(node, RegBit(kEAX));
        LoadAddr(kEAX, node);
    }
}

void Pop(int reg) { GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(reg))); }

void PopEach(std::uint32_t set) {
    for (int r = kEBP; r >= kEAX; --r)
        if (set & RegBit(r)) Pop(r);
}

// With a dynamic stack ESP is unknown here: the registers come back from their slots below the
// frame.
void ReloadSaved(std::int32_t g, std::uint32_t saved) {
    std::int32_t disp = g - 4 * BitCount(saved);
    for (int r = kEBP; r >= kEAX; --r) {
        if (!(saved & RegBit(r))) continue;
        std::uint8_t field = static_cast<std::uint8_t>(RegField(r));
        if (disp >= -128) {
            Gen3Bytes(0x8B, static_cast<std::uint8_t>(0x45 | field), static_cast<std::uint8_t>(disp));
        } else {
            Gen2Bytes(0x8B, static_cast<std::uint8_t>(0x85 | field));
            GenLong(static_cast<std::uint32_t>(disp));
        }
        disp += 4;
    }
}

void FstpSt(int i) { Gen2Bytes(0xDD, static_cast<std::uint8_t>(0xD8 + i)); }

// Only the result, if it is a real, stays on the x87 stack.
void DropFpuVars(Symbol* result) {
    int n = cg.fpuVarSlots;
    bool realResult =
        result && result->type && result->type->form == kFormReal && HasHome(result) && result->kind != kSymResult;
    if (!realResult) {
        for (int i = 0; i < n; ++i) FstpSt(0);
        return;
    }
    int count = n;
    int k = FpuSlotOf(result);
    if (k >= 0) {
        for (int i = 0; i < k; ++i) FstpSt(0);
        count = n - k - 1;
    }
    if (count > 0) {
        FstpSt(count);
        for (int i = 0; i < count - 1; ++i) FstpSt(0);
    }
}

bool IsMainBlock(const Symbol* routine) {
    return routine && routine->kind == kSymUnit && routine->flags == 0 && symtabState.curUnit &&
           symtabState.curUnit->unitSym == routine;
}

void PopFrameDwords(std::int32_t g, int second) {
    if (g < -4) Pop(kECX);
    if (g < 0) Pop(second);
}

}  // namespace

void GenEpilogue(Symbol* routine, int kind) {
    ProcState* proc = curProc;
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
    std::int32_t z = ZeroedBytes(proc->locals);
    if (cg.exitLabel) {
        SetLabel(cg.exitLabel);
        cg.exitLabel = nullptr;
    }
    ResultIntoRegisters(kind);
    if (proc->endLabel) SetLabel(proc->endLabel);

    bool nested = routine && routine->level > 0;
    if (!CgOptimizing() && nested) proc->frameFlags |= kFrameForced;
    std::int32_t g = (cg.frameLow - cg.tempMax) & ~3;
    if ((g != 0 && !cg.frameless) || proc->paramEnd > kFirstParamOffset) proc->frameFlags |= kFrameEbp;

    // The register the zero stores use is saved like any other used one.
    int zeroReg = -1;
    if (z > 0) {
        std::uint32_t saveFree = cg.freeRegs;
        cg.freeRegs = cg.regsAvail & ~proc->paramRegs;
        zeroReg = AllocReg(cg.regsAvail & ~proc->paramRegs);
        cg.freeRegs = saveFree;
    }

    std::uint32_t saved = cg.usedRegs & kCalleeSaved;
    if (proc->frameFlags) saved &= ~RegBit(kEBP);
    bool dynamic = (proc->frameFlags & kFrameDynamicStack) != 0;
    if (dynamic)
        ReloadSaved(g, saved);
    else if (!cg.frameless)
        PopEach(saved);

    DropFpuVars(proc->result);

    bool mainBlock = IsMainBlock(routine);
    if (mainBlock) {
        CallHelper("@halt0");
    } else if (cg.frameless) {
        if (g < -8)
            AddRegConst(kESP, -g);
        else
            PopFrameDwords(g, kEDX);
        PopEach(saved);
        if (proc->frameFlags) Pop(kEBP);
    } else if (proc->frameFlags) {
        if (g < -8 || dynamic)
            Gen2Bytes(0x8B, 0xE5);  // MOV ESP, EBP
        else
            PopFrameDwords(g, kECX);
        Pop(kEBP);
    }
    if (!(proc->frameFlags & kFrameForced) && nested) routine->flags &= static_cast<std::uint8_t>(~kRoutineNeedsFrame);
    if (!mainBlock) {
        if (proc->paramEnd == kFirstParamOffset || ConventionOf(routine) == kCallCdecl)
            GenByte(0xC3);
        else
            GenReturn(proc->paramEnd - kFirstParamOffset);
    }

    StartConstPool(cg.constPoolLabel);
    if (constPool.head) FlushConst();

    proc->frameSize = g;
    proc->savedRegs = saved;
    std::int32_t start = CodeOffset();
    EmitPrologue({g, z, saved, proc->paramRegs, proc->frameFlags, cg.frameless, zeroReg}, proc->locals);
    std::int32_t length = CodeOffset() - start;
    std::vector<std::uint8_t> entry(objOutState.tabs[kTabCode].base + start,
                                    objOutState.tabs[kTabCode].base + start + length);
    objOutState.tabs[kTabCode].fill -= length;
    EndProc(routine, length, entry.data());

    for (int i = 0; i < varCnt; ++i) {
        Symbol* s = varTab[static_cast<std::size_t>(i)].symbol;
        if (s && (s->flags & (kSymFlagAddressTaken | kSymFlagFrameSlot))) s->flags &= ~kSymFlagRegVar;
    }
}

}  // namespace x86
