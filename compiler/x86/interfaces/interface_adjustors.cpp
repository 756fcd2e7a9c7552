// Interface method adjustors: the interface reference a call passes as Self becomes the object
// (or the delegate an implements property yields), and control goes on to the implementing
// method. Most adjustors are a few frameless instructions that end in a jump; one whose
// delegate comes back through a hidden result parameter keeps the result in a frame slot and
// calls the method, releasing a managed delegate afterwards under a try/finally.

#include "interfaces.h"

#include <cstring>

#include "branch_records.h"
#include "calls.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "diagnostics.h"
#include "exception_frames.h"
#include "finalization.h"
#include "fixups.h"
#include "member_correspondence.h"
#include "helper_calls.h"
#include "helper_types.h"
#include "instruction_forms.h"
#include "managed_types.h"
#include "members.h"
#include "name_hash.h"
#include "operand_encoding.h"
#include "param_placement.h"
#include "property_descriptor.h"
#include "register_allocator.h"
#include "routine_flags.h"
#include "routine_return.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_resolution.h"
#include "unit_symbols.h"

namespace x86 {

namespace {

// Hardware register numbers, as the ModR/M byte takes them.
enum : std::uint8_t { hEax = 0, hEcx = 1, hEdx = 2, hEbx = 3, hEsp = 4, hEbp = 5, hEsi = 6 };

constexpr std::uint8_t kDispatchBits = 0xC0;
constexpr std::uint8_t kDispatchVirtual = 0x40;
constexpr std::uint8_t kFixAbs = 4;
constexpr std::uint8_t kFixPcRel = 5;
constexpr std::int32_t kDefaultInstanceOffset = 12;

enum class Dispatch { kStatic, kVirtual, kDynamic };

Dispatch DispatchOf(const Symbol* method) {
    switch (method->flags & kDispatchBits) {
        case 0: return Dispatch::kStatic;
        case kDispatchVirtual: return Dispatch::kVirtual;
        default: return Dispatch::kDynamic;
    }
}

std::uint8_t ConventionOf(const Symbol* routine) {
    std::uint8_t cc = routine->type && routine->type->form == kFormProcedure ? routine->type->proc.callConv : 0;
    return cc;
}

// op reg, [base + disp]: the short forms of ESP (a SIB byte) and EBP (always a displacement);
// withZeroForm: no displacement byte for 0 where the base allows it.
void MemOp(std::uint8_t op, std::uint8_t reg, std::uint8_t base, std::int32_t disp, bool withZeroForm = true) {
    auto field = static_cast<std::uint8_t>(reg << 3);
    bool zero = disp == 0 && withZeroForm && base != hEbp;
    std::uint8_t mod = zero ? 0x00 : FitsByte(disp) ? 0x40 : 0x80;
    GenByte(op);
    GenByte(static_cast<std::uint8_t>(mod | field | base));
    if (base == hEsp) GenByte(0x24);
    if (zero) return;
    if (mod == 0x40)
        GenByte(static_cast<std::uint8_t>(disp));
    else
        GenLong(static_cast<std::uint32_t>(disp));
}

void Push(std::uint8_t reg) { GenByte(static_cast<std::uint8_t>(0x50 + reg)); }
void Pop(std::uint8_t reg) { GenByte(static_cast<std::uint8_t>(0x58 + reg)); }

void FixedTarget(std::uint8_t op, Symbol* target) {
    GenByte(op);
    GenFixup(kFixPcRel, target);
    GenLong(0);
}

// A static method's code, imported into this unit when another unit holds it.
Symbol* CodeOf(Symbol* method) { return ImportMethodOrVMT(method); }

// Where the implementing method finds Self, and whether the adjustor changes it in place.
struct SelfPlace {
    bool onStack;
    std::int32_t offset;  // from ESP at entry
};

SelfPlace SelfPlaceOf(const Symbol* method) {
    std::uint8_t cc = ConventionOf(method);
    if (cc > kCallSafecall) CgInternal(kCgAdjustorConvention);
    if (cc == kCallRegister) return {false, 0};
    bool hidden = (cc == kCallCdecl || cc == kCallStdcall) && ResultInParam(method->type);
    return {true, hidden ? 8 : 4};
}

// Self adjusted by -a in its place.
void AdjustSelf(const SelfPlace& self, std::int32_t a) {
    if (!self.onStack) {
        AddRegConst(kEAX, -a);
        return;
    }
    if (a == 0) return;
    if (FitsByte(-a)) {
        MemOp(0x83, 0, hEsp, self.offset);
        GenByte(static_cast<std::uint8_t>(-a));
    } else {
        MemOp(0x81, 0, hEsp, self.offset);
        GenLong(static_cast<std::uint32_t>(-a));
    }
}

// A virtual method of a class helper runs on the helper's instance: Self is replaced by it.
bool RedirectsToHelperInstance(const Symbol* method) {
    if (method->kind != kSymMethod || (method->flags & kDispatchBits) != kDispatchVirtual) return false;
    if (method->memberFlags & kMemberClass) return false;
    const TypeRecord* t = method->type;
    if (!t || t->form != kFormProcedure) return false;
    const TypeRecord* owner = t->outerType;
    if (!owner || owner->form != kFormHelper) return false;
    return (t->proc.routineFlags & kProcFlagInHelper) && !(t->proc.routineFlags & kProcFlagHelperClassSelf);
}

void LoadHelperInstance() { MemOp(0x8B, hEax, hEax, GetOffsetOfFInstanceInTClassHelperBase()); }

// The jump to the implementing method, Self (or the delegate) in place; reload: Self is read
// from its stack slot first.
void JumpToMethod(Symbol* method, const SelfPlace& self, bool reload) {
    bool helper = RedirectsToHelperInstance(method);
    switch (DispatchOf(method)) {
        case Dispatch::kStatic:
            if (cg.pic) {
                GenByte(0x68);
                GenFixup(kFixAbs, CodeOf(method));
                GenLong(0);
                GenByte(0xC3);
            } else {
                FixedTarget(0xE9, CodeOf(method));
            }
            return;
        case Dispatch::kVirtual:
            if (self.onStack) {
                if (reload) MemOp(0x8B, hEax, hEsp, self.offset);
                if (helper) {
                    LoadHelperInstance();
                    MemOp(0x87, hEax, hEsp, self.offset);
                }
                MemOp(0x8B, hEax, hEax, 0);
                MemOp(0xFF, 4, hEax, method->slot * 4, false);
            } else {
                Push(hEax);
                MemOp(0x8B, hEax, hEax, 0);
                MemOp(0x8B, hEax, hEax, method->slot * 4, false);
                MemOp(0x87, hEax, hEsp, 0);
                if (helper) LoadHelperInstance();
                GenByte(0xC3);
            }
            return;
        case Dispatch::kDynamic:
            if (self.onStack) {
                if (reload) MemOp(0x8B, hEax, hEsp, self.offset);
                Gen2Bytes(0x66, 0xBA);
                GenWord(static_cast<std::uint16_t>(method->slot));
                CallHelperNoMark("@FindDynaInst");
                Gen2Bytes(0xFF, 0xE0);
            } else {
                Push(hEax);
                Push(hEdx);
                Push(hEcx);
                Gen2Bytes(0x66, 0xBA);
                GenWord(static_cast<std::uint16_t>(method->slot));
                CallHelperNoMark("@FindDynaInst");
                Pop(hEcx);
                Pop(hEdx);
                MemOp(0x87, hEax, hEsp, 0);
                GenByte(0xC3);
            }
            return;
    }
}

bool IsRoutineReader(const Symbol* reader) {
    return reader->kind == kSymProc || reader->kind == kSymForwardProc || reader->kind == kSymExternalProc ||
           reader->kind == kSymMethod;
}

// Calls the reader by its dispatch kind; base: the register that takes the virtual table.
void CallReader(Symbol* reader, std::uint8_t base) {
    switch (DispatchOf(reader)) {
        case Dispatch::kStatic: FixedTarget(0xE8, CodeOf(reader)); return;
        case Dispatch::kVirtual:
            MemOp(0x8B, base, hEax, 0);
            MemOp(0xFF, 2, base, reader->slot * 4, false);
            return;
        case Dispatch::kDynamic:
            Gen2Bytes(0x66, 0xBE);
            GenWord(static_cast<std::uint16_t>(reader->slot));
            CallHelperNoMark("@CallDynaInst");
            return;
    }
}

// The delegate from a reader that answers in a register, frameless: EAX holds Self on entry
// and the delegate afterwards.
void ReadDelegateFrameless(Symbol* reader, std::int32_t a, bool selfInEax) {
    if (reader->kind == kSymField) {
        MemOp(0x8B, hEax, hEax, static_cast<std::int32_t>(reader->value) - a);
        return;
    }
    if (!IsRoutineReader(reader)) CgInternal(kCgAdjustorReaderKind);
    std::uint8_t rcc = ConventionOf(reader);
    if (rcc > kCallSafecall) CgInternal(kCgAdjustorReaderConvention);
    bool dispatched = DispatchOf(reader) != Dispatch::kStatic;
    AddRegConst(kEAX, -a);
    if (selfInEax) {
        Push(hEcx);
        Push(hEdx);
    }
    if (dispatched) Push(hEsi);
    if (rcc == kCallSafecall) {
        Gen2Bytes(0x6A, 0x00);
        Push(hEsp);
        Push(hEax);
    } else if (rcc != kCallRegister) {
        Push(hEax);
    }
    CallReader(reader, hEdx);
    if (rcc == kCallCdecl) Pop(hEcx);
    if (rcc == kCallSafecall) Pop(hEax);
    if (dispatched) Pop(hEsi);
    if (selfInEax) {
        Pop(hEdx);
        Pop(hEcx);
    }
}

// The stack argument bytes of the method beyond the return address: its parameters, Self among
// them, the way a call places them, and the hidden result parameter, which the type does not
// list, on the stack unless a parameter register is left for it.
std::int32_t MethodStackBytes(TypeRecord* type) {
    std::uint8_t cc = type->proc.callConv;
    std::uint32_t free = cc == kCallRegister ? kCallArgRegs : 0;
    std::int32_t bytes = 0;
    for (Symbol* p = type->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult; p = p->next) {
        bool fits = true;
        std::int32_t size = 4;
        if (p->kind == kSymValParam) {
            TypeRecord* t = p->type ? MakeTypeConcrete(p->type) : nullptr;
            fits = ArgFitsReg(t);
            if (!fits || !free) {
                ParamPlacement place = PlaceValueParam(t, cc);
                size = place.home == ParamHome::kNone ? 0 : place.size;
            }
        }
        if (fits && free) {
            free &= free - 1;
            continue;
        }
        bytes += size;
    }
    bool hidden =
        ResultInParam(type) || (cc == kCallSafecall && type->proc.resultType &&
                                !(type->proc.resultType->form == kFormUntyped && type->proc.resultType->size == 0));
    if (hidden && !free) bytes += 4;
    return bytes;
}

// The delegate from a reader that answers through a hidden result parameter, in a frame whose
// slot at resultSlot receives it; EAX holds Self on entry and the delegate afterwards.
void ReadDelegateFramed(Symbol* reader, std::int32_t a, bool selfInEax, std::int32_t resultSlot) {
    if (!IsRoutineReader(reader)) CgInternal(kCgAdjustorReaderKind);
    std::uint8_t rcc = ConventionOf(reader);
    if (rcc > kCallSafecall) CgInternal(kCgAdjustorReaderConvention);
    AddRegConst(kEAX, -a);
    if (selfInEax) {
        Push(hEcx);
        Push(hEdx);
    }
    switch (rcc) {
        case kCallRegister: MemOp(0x8D, hEdx, hEbp, resultSlot); break;
        case kCallPascal:
            Push(hEax);
            MemOp(0x8D, hEsi, hEbp, resultSlot);
            Push(hEsi);
            break;
        default:
            // cdecl and stdcall take the result's address first, Self after it.
            MemOp(0x8D, hEsi, hEbp, resultSlot);
            Push(hEsi);
            Push(hEax);
            break;
    }
    CallReader(reader, hEsi);
    if (rcc == kCallCdecl) {
        Pop(hEcx);
        Pop(hEcx);
    }
    if (selfInEax) {
        Pop(hEdx);
        Pop(hEcx);
    }
    MemOp(0x8B, hEax, hEbp, resultSlot);
}

// The call of the implementing method on the delegate in EAX, the caller's stack arguments
// pushed again; the delegate replaces Self in the copy (selfInCopy: its offset there).
void CallMethod(Symbol* method, const SelfPlace& self, std::int32_t selfInCopy) {
    auto storeSelf = [&] {
        if (self.onStack) MemOp(0x89, hEax, hEsp, selfInCopy);
    };
    switch (DispatchOf(method)) {
        case Dispatch::kStatic:
            storeSelf();
            FixedTarget(0xE8, CodeOf(method));
            return;
        case Dispatch::kVirtual:
            MemOp(0x8B, hEsi, hEax, 0);
            if (RedirectsToHelperInstance(method)) LoadHelperInstance();
            storeSelf();
            MemOp(0xFF, 2, hEsi, method->slot * 4, false);
            return;
        case Dispatch::kDynamic:
            storeSelf();
            Gen2Bytes(0x66, 0xBE);
            GenWord(static_cast<std::uint16_t>(method->slot));
            CallHelperNoMark("@CallDynaInst");
            return;
    }
}

void PushResultRegs(std::uint32_t regs) {
    if (regs & RegBit(kEAX)) Push(hEax);
    if (regs & RegBit(kEDX)) Push(hEdx);
}

void PopResultRegs(std::uint32_t regs) {
    if (regs & RegBit(kEDX)) Pop(hEdx);
    if (regs & RegBit(kEAX)) Pop(hEax);
}

// The adjustor with a frame of its own: the delegate comes back through a hidden result
// parameter into a zeroed slot, the method is called with the arguments pushed again, and a
// managed delegate is released after the call, also when the call raises.
void GenFramedAdjustor(Symbol* adjustor, Symbol* method, Symbol* reader, std::int32_t a, const SelfPlace& self) {
    StartProcInTable(adjustor, 0);
    Push(hEbp);
    Gen2Bytes(0x8B, 0xEC);
    if (cg.pic) Push(hEbx);
    Push(hEsi);
    cg.freeRegs = cg.scratchRegs = RegBit(kESI);
    if (cg.pic) GenPicBase();
    Gen2Bytes(0x33, 0xF6);
    Push(hEsi);
    const std::int32_t slot = cg.pic ? -12 : -8;
    TypeRecord* delegateType = reader->type ? reader->type->proc.resultType : nullptr;
    bool managed = delegateType && MustDestroy(delegateType);
    Label* handler = nullptr;
    Label* after = nullptr;
    if (managed) {
        handler = NewLabel();
        after = NewLabel();
        PushExceptFrame(handler);
    }
    if (self.onStack) MemOp(0x8B, hEax, hEbp, self.offset + 4);
    ReadDelegateFramed(reader, a, !self.onStack, slot);
    std::int32_t bytes = MethodStackBytes(method->type);
    for (std::int32_t k = bytes + 4; k >= 8; k -= 4) MemOp(0xFF, 6, hEbp, k);
    CallMethod(method, self, self.offset - 4);
    std::int32_t pop = CallerPopBytes(method->type, bytes);
    if (pop == 4 || pop == 8) {
        for (std::int32_t i = 0; i < pop; i += 4) Pop(hEcx);
    } else if (pop != 0) {
        AddRegConst(kESP, pop);
    }
    if (managed) {
        std::uint32_t regs = ResultRegs(method->type);
        PopExceptFrame();
        PushResultRegs(regs);
        Label* resume = NewLabel();
        PushLabelAddr(resume);
        SetLabel(after);
        cg.freeRegs = cg.scratchRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);
        GenFinalizeRun(delegateType, slot, nullptr, 0, 1);
        GenByte(0xC3);
        SetLabel(handler);
        JumpHelper("@HandleFinally");
        GenBra(after);
        SetLabel(resume);
        PopResultRegs(regs);
    }
    Pop(hEsi);
    Pop(hEsi);
    if (cg.pic) Pop(hEbx);
    Pop(hEbp);
    GenAdjustorReturn(method->type, bytes);
    EndProcInTable(adjustor, 0, nullptr);
}

}  // namespace

Symbol* ImplementsReaderOf(TypeRecord* classType, Symbol* property) {
    Symbol* accessors[kPropAccessorPlaces] = {};
    ConsolidateProperty(classType, property, accessors);
    Symbol* reader = accessors[kPropRead];
    if (!reader) {
        PropDesc* desc = PropDescOf(property);
        reader = desc ? desc->accessors[kPropRead] : nullptr;
    }
    if (reader && IsInstantiatedAncestor(classType))
        if (Symbol* own = ResolveGenericPropertySlot(classType, reader)) reader = own;
    return reader;
}

AdjustorStream GenIntfAdjustorStart(Symbol* tableSym, std::int32_t blockStart) { return {tableSym, blockStart}; }

void GenIntfAdjustorEnd(const AdjustorStream&) {}

std::int32_t GetOffsetOfFInstanceInTClassHelperBase() {
    Symbol* base = TryImportSymbol(HashName("System"), "System", HashName("TClassHelperBase"), "TClassHelperBase");
    TypeRecord* t = base && base->kind == kSymType ? base->type : nullptr;
    if (!t || (t->form != kFormClass && t->form != kFormHelper)) return kDefaultInstanceOffset;
    for (Symbol* m = t->st.members; m; m = m->next)
        if (m->kind == kSymField && std::strcmp(m->name, "FInstance") == 0) return static_cast<std::int32_t>(m->value);
    return kDefaultInstanceOffset;
}

bool ResultInParam(const TypeRecord* procType) {
    if (!procType || procType->form != kFormProcedure) return false;
    for (Symbol* p = procType->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult; p = p->next)
        if (p->kind == kSymResult) return true;
    std::uint8_t cc = procType->proc.callConv;
    TypeRecord* result = procType->proc.resultType;
    if (cc == kCallSafecall || !result || (result->form == kFormUntyped && result->size == 0)) return false;
    if (IsGenericShaped(result)) return false;
    return NeedsResPtr(cc, procType->proc.routineFlags, result) != 0;
}

std::uint32_t ResultRegs(const TypeRecord* procType) {
    if (ResultInParam(procType)) return 0;
    const TypeRecord* result = procType->proc.resultType;
    if (!result || (result->form == kFormUntyped && result->size == 0)) return 0;
    if (result->form >= kFormFile) CgInternal(kCgAdjustorResultForm);
    if (result->form == kFormInt64) return RegBit(kEAX) | RegBit(kEDX);
    if (result->form == kFormReal) return 0;
    return RegBit(kEAX);
}

std::int32_t CallerPopBytes(const TypeRecord* procType, std::int32_t bytes) {
    return procType->proc.callConv == kCallCdecl ? bytes : 0;
}

void GenAdjustorReturn(const TypeRecord* procType, std::int32_t bytes) {
    if (procType->proc.callConv == kCallCdecl || bytes == 0)
        GenByte(0xC3);
    else
        GenReturn(bytes);
}

std::int32_t GenIntfAdjustor(const AdjustorStream* holder, TypeRecord* classType, TypeRecord*, std::int32_t offset,
                             Symbol* method, Symbol* property) {
    CgState saved = cg;
    CgState fresh;
    fresh.routine = holder ? holder->tableSym : nullptr;
    fresh.pic = CgPicOption();
    fresh.allRegs = fresh.pic ? kAllRegsPic : kAllRegsFull;
    fresh.regsAvail = 0x3F & ~(fresh.pic ? RegBit(kEBX) : 0u);
    fresh.freeRegs = fresh.scratchRegs = 0;
    fresh.stackAdjust = 0;
    fresh.frameless = false;
    cg = fresh;
    SelfPlace self = SelfPlaceOf(method);
    Symbol* reader = property ? ImplementsReaderOf(classType, property) : nullptr;
    if (!reader) {
        AdjustSelf(self, offset);
        JumpToMethod(method, self, true);
    } else if (reader->kind != kSymField && IsRoutineReader(reader) && ResultInParam(reader->type)) {
        GenFramedAdjustor(cg.routine, method, reader, offset, self);
    } else {
        if (self.onStack) MemOp(0x8B, hEax, hEsp, self.offset);
        ReadDelegateFrameless(reader, offset, !self.onStack);
        if (self.onStack) MemOp(0x89, hEax, hEsp, self.offset);
        JumpToMethod(method, self, false);
    }
    cg = saved;
    return 0;
}

}  // namespace x86
