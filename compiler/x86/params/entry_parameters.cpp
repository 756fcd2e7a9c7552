// Parameter allocation: registers and stack slots in declaration order, then the stack offsets
// of the left-to-right conventions turned round.

#include "entry_parameters.h"

#include "block_services.h"
#include <bit>

#include "codegen_state.h"
#include "locations.h"
#include "param_placement.h"
#include "proc_state.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

// Gives a routine's parameters their registers and stack slots. AllocScopeParms makes the
// ProcState, then AllocParms walks the parameters with one Allocation, whose free registers and
// next offset are used up on the way. New slots go to the head of curProc->params, so that list
// runs from the last declared parameter to the first. For the register and pascal conventions a
// second pass follows it to turn the stack offsets round. ParamAreaSize and ParamPlaceOf read the
// outcome from curProc.
struct Allocation {
    std::uint8_t callConv;
    std::uint32_t freeRegs;
    std::int32_t offset;  // the next stack slot's
};

std::uint8_t CallConvOf(const Symbol* routine) {
    const TypeRecord* t = routine ? routine->type : nullptr;
    // A routine without a procedure type counts as using the register convention.
    std::uint8_t conv = t && t->form == kFormProcedure ? t->proc.callConv : static_cast<std::uint8_t>(kCallRegister);
    if (conv > kCallSafecall) CgInternal(kCgBadCallConv);
    return conv;
}

bool IsMethod(const Symbol* routine) {
    const TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagHasSelf) != 0;
}

// These conventions pass the pointer to a hidden result as the first stack argument, below the
// declared ones.
bool HiddenResultFirst(std::uint8_t conv) { return conv == kCallCdecl || conv == kCallStdcall; }

// The type with the generic arguments of an instance resolved, and a static array's elements.
TypeRecord* ConcreteParamType(TypeRecord* type) {
    // Without a current unit the type is used as it stands.
    if (!type || !symtabState.curUnit) return type;
    type = MakeTypeConcrete(type);
    if (type && type->form == kFormArray && type->size >= 0) MakeElemTypesConcrete(type);
    return type;
}

// The slot is the symbol's home: its frame offset is the slot's.
void HomeInSlot(Symbol* s, std::int32_t offset) {
    s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    s->flags = static_cast<std::uint8_t>((s->flags | kSymFlagFrameSlot) & ~kSymFlagValueValid);
}

ParamSlot* NewSlot(Symbol* s) {
    auto* slot = static_cast<ParamSlot*>(CgZoneAllocZ(static_cast<std::int32_t>(sizeof(ParamSlot))));
    slot->symbol = s;
    slot->size = 4;
    slot->passing = kPassValue;
    slot->next = curProc->params;
    curProc->params = slot;
    return slot;
}

void OnStack(Allocation& a, ParamSlot* slot) {
    slot->loc = static_cast<std::int16_t>(kLocFrame);
    slot->offset = a.offset;
    // A parameter that gets a local of its own keeps that local as its home; the slot is then just
    // where it arrives.
    if (!(slot->symbol->flags & kSymFlagAddressTaken)) HomeInSlot(slot->symbol, a.offset);
    a.offset += slot->size;
}

void InRegisterOrOnStack(Allocation& a, ParamSlot* slot) {
    if (a.freeRegs == 0) return OnStack(a, slot);
    // Takes the lowest free bit: a mask of 0x07 gives registers 0, 1 and 2 in turn, and later
    // parameters go to the stack.
    int reg = std::countr_zero(a.freeRegs);
    slot->loc = static_cast<std::int16_t>(reg);
    a.freeRegs &= ~RegBit(reg);
}

void PlaceValue(Allocation& a, Symbol* s) {
    TypeRecord* type = ConcreteParamType(s->type);
    if (!type) CgInternal(kCgBadParamForm);
    ParamPlacement place = PlaceValueParam(type, a.callConv);
    // A parameter that is not passed at all gets no slot, so ParamPlaceOf later reports it as
    // absent.
    if (place.home == ParamHome::kNone) return;
    ParamSlot* slot = NewSlot(s);
    slot->size = place.size;
    slot->passing = place.passing;
    if (place.intoLocal) s->flags |= kSymFlagAddressTaken;
    // An open array passed by value is copied into the frame at run time, so the frame's size is
    // not fixed.
    if (place.passing == kPassOpenArray) curProc->frameFlags |= kFrameDynamicStack;
    switch (place.home) {
        case ParamHome::kStack: return OnStack(a, slot);
        case ParamHome::kSmallValue:
            // The value arrives in the register; the entry code stores it into a local.
            if (a.freeRegs) s->flags |= kSymFlagAddressTaken;
            return InRegisterOrOnStack(a, slot);
        default: return InRegisterOrOnStack(a, slot);
    }
}

// The caller of a left-to-right convention pushes the first declared parameter first: it lies
// highest. A pascal method's Self is pushed last, at 8.
void ReassignLeftToRight(bool pascalMethod) {
    std::int32_t offset = pascalMethod ? kFirstParamOffset + 4 : kFirstParamOffset;
    // Two 4-byte stack parameters A and B were first put at 8 and 12. The list gives B first, so B
    // now gets 8 and A gets 12.
    for (ParamSlot* slot = curProc->params; slot; slot = slot->next) {
        if (slot->loc != kLocFrame) continue;
        std::int32_t at = offset;
        // The end of the list is the first declared parameter, Self in a pascal method. It takes
        // the slot at 8 that the starting offset left free.
        if (pascalMethod && !slot->next)
            at = kFirstParamOffset;
        else
            offset += slot->size;
        slot->offset = at;
        Symbol* s = slot->symbol;
        // Moves the home along with the slot, but leaves alone a symbol that lives in a local,
        // whose offset is not positive.
        if (!(s->flags & kSymFlagAddressTaken) && static_cast<std::int32_t>(s->value) > 0) HomeInSlot(s, at);
    }
    // Both passes must cover the same bytes; a difference means that a slot was missed or counted
    // twice.
    if (offset != curProc->paramEnd) CgInternal(kCgParamSlotsDoNotAddUp);
}

}  // namespace

void AllocParms(Symbol* firstParam) {
    ProcState* proc = curProc;
    Symbol* routine = proc->routine;
    std::uint8_t conv = CallConvOf(routine);
    if (symtabState.curUnit) {
        // Types are resolved for the whole list first, because placement depends on their final
        // sizes.
        for (Symbol* s = firstParam; s; s = s->next)
            if (s->kind != kSymLabel && s->type) ConcreteParamType(s->type);
        if (proc->result && proc->result->type) ConcreteParamType(proc->result->type);
    }
    bool hiddenFirst = HiddenResultFirst(conv) && proc->result && proc->result->kind == kSymResult;
    std::uint32_t initialRegs = conv == kCallRegister ? 0x07u : 0u;
    // With a hidden result pointer at 8, the declared parameters start at 12.
    Allocation a{conv, initialRegs, hiddenFirst ? kFirstParamOffset + 4 : kFirstParamOffset};
    proc->paramRegs = initialRegs;

    for (Symbol* s = firstParam; s; s = s->next) {
        if (s->kind == kSymValParam) {
            PlaceValue(a, s);
        } else if (s->kind == kSymResult && HiddenResultFirst(conv)) {
            ParamSlot* slot = NewSlot(s);
            if (s->flags & kSymFlagAddressTaken) CgInternal(kCgResultPointerAddressable);
            slot->loc = static_cast<std::int16_t>(kLocFrame);
            // Does not advance a.offset, since the starting offset already made room for this
            // pointer.
            slot->offset = kFirstParamOffset;
            HomeInSlot(s, kFirstParamOffset);
        } else if (s->kind == kSymVarParam || s->kind == kSymResult) {
            InRegisterOrOnStack(a, NewSlot(s));
        }
    }
    // Set before the second pass, which checks its sum against it. The static link of a nested
    // routine is also found at this offset.
    proc->paramEnd = a.offset;
    if (conv == kCallRegister || conv == kCallPascal) ReassignLeftToRight(conv == kCallPascal && IsMethod(routine));
    // Leaves the registers really used: if 0x04 is still free out of 0x07, the result is 0x03.
    proc->paramRegs = initialRegs & ~a.freeRegs;
}

void ReserveConstructorFrameSlots() {}

void AllocScopeParms(Scope* scope) {
    // Must come first, as AllocParms works on curProc.
    NewProcState(scope->owner, scope->symList, scope->resultVar);
    AllocParms(scope->symList);
}

// What the last allocation laid out, for the records that describe a routine's signature: the bytes
// of its stack parameters and where each parameter arrives.
std::int32_t ParamAreaSize() { return curProc ? curProc->paramEnd - kFirstParamOffset : 0; }

ParamPlace ParamPlaceOf(const Symbol* param) {
    for (const ParamSlot* slot = curProc ? curProc->params : nullptr; slot; slot = slot->next) {
        if (slot->symbol != param) continue;
        // The three parameter registers have the numbers 0 to 2; a stack slot is reported by its
        // frame offset instead.
        if (slot->loc >= 0 && slot->loc <= 2) return {kParamPlaceRegister, slot->loc};
        if (slot->loc == kLocFrame) return {kParamPlaceStack, slot->offset};
        return {kParamPlaceOther, slot->loc};
    }
    return {kParamPlaceNone, 0};
}

void InstallParameterAllocation() {
    // The block code reaches the allocation through these hooks, so they must be set before a
    // routine's scope is laid out.
    blockServices.allocParms = AllocScopeParms;
    blockServices.paramAreaSize = ParamAreaSize;
    blockServices.paramPlace = ParamPlaceOf;
}

}  // namespace x86
