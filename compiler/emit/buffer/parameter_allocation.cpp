// Parameter allocation by calling convention.

#include "parameter_allocation.h"

#include <cstring>

#include "calling_conventions.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_instance_registry.h"
#include "generic_type_args.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Bit of the switch byte behind the letter switches: a unit's main block has three hidden
// parameters (a library's entry).
constexpr std::uint8_t kMainBlockHiddenParams = 0x08;
constexpr char kHiddenName[] = ".";

bool PowerOfTwo(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }
// Needs a positive second argument; RoundUp(10, 4) is 13 / 4 * 4 = 12.
std::int32_t RoundUp(std::int32_t n, std::int32_t to) { return (n + to - 1) / to * to; }

// The concrete type a parameter of a generic instance type stands for, made when asked; without
// a unit being compiled the instance's generic type stands in.
TypeRecord* ConcreteType(TypeRecord* t, bool make) {
    if (!t) return t;
    if (!symtabState.curUnit) return t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    if (IsOpenConstructedType(t)) return t;
    // A type that carries its generic type and arguments but comes from another unit is first
    // turned into an instance type, so that the step below can resolve it like the others.
    if (t->form != kFormInstantiated && possibleGenericType[t->form] && t->gen.genericType && t->gen.typeArgs &&
        !TypeIsDefinedInThisUnit(t))
        t = MakeGenericInstType(t->gen.genericType, t->gen.typeArgs, kGenInstMade);
    if (t && t->form == kFormInstantiated) {
        // When no concrete type comes back, the instance type itself is returned.
        TypeRecord* concrete = make ? InstantiateGenericType(t) : GetInstantiatedType(t);
        if (concrete) t = concrete;
    }
    return t;
}

// The work is done in the loop header: the type is made concrete, then its element type for as
// long as the result is an array. AllocParms runs this first because the allocation itself asks
// without making.
void MakeConcrete(TypeRecord* t) {
    for (t = ConcreteType(t, true); t && t->form == kFormArray; t = ConcreteType(t->arr.elementType, true)) {}
}

// The offset is sign-extended, so -8 is stored as 0xFFFFFFFFFFFFFFF8.
void SetFrameOffset(Symbol* s, std::int32_t offset) {
    s->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    s->flags = static_cast<std::uint8_t>((s->flags | kParamSymAtFrameOffset) & ~kParamSymFrameKnown);
}

// Limited to value parameters: a var parameter of type Double is passed as an address and needs no
// floating-point register.
bool SingleOrDouble(const Symbol* s) {
    const TypeRecord* t = s->kind == kSymValParam ? ConcreteType(s->type, false) : nullptr;
    return t && t->form == kFormReal && (t->real.subtype == kRealSingle || t->real.subtype == kRealDouble);
}

// The flag has to be set before CreateParam, which then keeps the stack offset out of the symbol's
// value, since that slot holds an address and not the data.
ParamRec* ByAddress(ParamAllocState* st, Symbol* s, std::int32_t size) {
    s->flags |= kParamSymInMemory;
    return CreateParam(st, s, kPassByAddress, size, kPlaceRegisterAddress);
}

std::uint8_t Convention(const ParamAllocState* st) {
    if (st->procType && st->procType->form == kFormProcedure) return st->procType->proc.callConv;
    return kCallRegister;
}

// Sets, arrays, records, objects and variants.
ParamRec* EnterAggregate(ParamAllocState* st, Symbol* s, const TypeRecord* t) {
    const CCInfo* cc = st->cc;
    bool x86 = IsX86CCInfo(cc);
    std::int32_t size = t->size;
    // With 4-byte slots, sizes 1, 2 and 4 skip this branch. A 12-byte record under stdcall on x86
    // is copied to the stack whole, while under the register convention its address is passed.
    if (size > cc->slotSize || !PowerOfTwo(size)) {
        std::uint8_t conv = Convention(st);
        bool recordLike = t->form == kFormRecord || t->form == kFormVariant;
        if (recordLike && (conv == kCallCdecl || conv == kCallStdcall || conv == kCallSafecall)) {
            if (x86) return CreateParam(st, s, kPassAsDeclared, RoundUp(size, cc->rounding), kPlaceStack);
            return ByAddress(st, s, cc->slotSize);
        }
        // This catches sizes such as 3 with 4-byte slots: they fit a slot although they are no
        // power of two, and x86 passes them by value.
        if (x86 && size > 0 && size <= cc->slotSize)
            return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceRegister);
        return ByAddress(st, s, cc->slotSize);
    }
    // The test has to come before CreateParam: the in-memory flag belongs only to a parameter that
    // gets a register. Set on one that goes to the stack, it would keep the frame offset from
    // being stored in the symbol.
    if (st->position < cc->regCount) {
        s->flags |= kParamSymInMemory;
        return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceRegister);
    }
    return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceStack);
}

ParamRec* EnterValue(ParamAllocState* st, Symbol* s) {
    const CCInfo* cc = st->cc;
    bool x86 = IsX86CCInfo(cc);
    const TypeRecord* t = ConcreteType(s->type, false);
    std::uint8_t form = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
    // A parameter of size 0 takes no place and returns null, which callers have to expect. A
    // missing type counts as untyped, so t is not read here when it is null.
    if (form != kFormUntyped && t->size == 0) return nullptr;
    if (form == kFormUntyped || form > kFormVariant) InternalError("NI", kNiBadParamForm);
    switch (form) {
        case kFormProcedure:
            // A plain procedure pointer leaves the switch and takes one slot. One of an object is
            // two slots wide, so x86 puts it on the stack and the others pass its address.
            if (!(t->proc.routineFlags & kProcFlagOfObject)) break;
            if (x86) return CreateParam(st, s, kPassAsDeclared, 2 * cc->slotSize, kPlaceStack);
            return ByAddress(st, s, cc->slotSize);
        case kFormInt64:
        case kFormReal: {
            std::int32_t r = RoundUp(t->size, cc->rounding);
            if (x86) return CreateParam(st, s, kPassAsDeclared, r, kPlaceStack);
            // With 8-byte slots a Double fits and goes to a register, while a 10-byte real exceeds
            // the slot and is passed by address.
            if (cc->slotSize < r || !PowerOfTwo(t->size)) return ByAddress(st, s, r);
            return CreateParam(st, s, kPassAsDeclared, r > cc->slotSize ? r : cc->slotSize, kPlaceRegister);
        }
        case kFormShortString: return ByAddress(st, s, cc->slotSize);
        case kFormArray:
            // A negative size marks an open array; the block is flagged as well as the parameter.
            if (t->size < 0) {
                st->block->flags |= kParamBlockOpenArray;
                return CreateParam(st, s, kPassOpenArray, cc->slotSize, kPlaceRegisterAddress);
            }
            return EnterAggregate(st, s, t);
        case kFormSet:
        case kFormRecord:
        case kFormObject:
        case kFormVariant: return EnterAggregate(st, s, t);
        default: break;
    }
    return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceRegister);
}

// Goes through EnterParam like a declared value parameter and so uses up the next register or
// slot; the pass mode is overwritten afterwards.
ParamRec* EnterHidden(ParamAllocState* st, TypeRecord* type) {
    ParamRec* p = EnterParam(st, NewFakeSymbolInHeap(kSymValParam, type, kHiddenName));
    if (p) p->passMode = kPassHidden;
    return p;
}

// Conventions that push from left to right: the parameter pushed last (the newest) lies
// lowest. A pascal method's Self, pushed last of all, keeps the first offset.
void ReassignLeftToRight(ParamAllocState* st, bool pascalMethod) {
    const CCInfo* cc = st->cc;
    ParamBlock* block = st->block;
    // CreateParam prepends, so the list runs from newest to oldest and the first parameter created
    // is at its tail.
    ParamRec* firstCreated = block->params;
    while (firstCreated && firstCreated->next) firstCreated = firstCreated->next;
    std::int32_t offset = cc->firstOffset + (pascalMethod ? cc->slotSize : 0);
    // With a first offset of 8, A of 4 bytes and then B of 8 bytes on the stack, B gets 8 and A
    // gets 16. The sum ends at 20, which must equal the paramSize that AllocParms stored.
    for (ParamRec* p = block->params; p; p = p->next) {
        if (p->reg != cc->frameReg || (pascalMethod && p == firstCreated)) continue;
        p->offset = offset;
        // Only symbols whose value is their own frame offset are moved along; those flagged as in
        // memory never had it stored.
        if (p->symbol && (p->symbol->flags & kParamSymAtFrameOffset) && !(p->symbol->flags & kParamSymInMemory))
            p->symbol->value = static_cast<std::uint64_t>(offset);
        offset += p->size;
    }
    if (offset != block->paramSize) InternalError("NI", kNiOffsetsDoNotAddUp);
}

}  // namespace

// Gives the parameter its register, the fixed result slot or the next stack offset, and advances
// the state for the next call. The order of calls therefore decides the layout.
ParamRec* CreateParam(ParamAllocState* st, Symbol* s, std::uint8_t passMode, std::int32_t size,
                      std::int32_t placement) {
    const CCInfo* cc = st->cc;
    auto* p = static_cast<ParamRec*>(HeapZAlloc(sizeof(ParamRec)));
    std::memset(static_cast<void*>(p), 0, sizeof(ParamRec));
    p->symbol = s;
    p->passMode = passMode;
    p->size = size;
    p->placement = placement;
    p->regIndex = -1;
    // A register placement falls through to the stack branch once the registers are used up.
    if ((placement == kPlaceRegister || placement == kPlaceRegisterAddress) && st->position < cc->regCount) {
        p->regIndex = st->position;
        bool floating = placement == kPlaceRegister && SingleOrDouble(s);
        // The floating-point registers stand four entries behind the integer ones, and both share
        // one position. A Double as second parameter takes regs[5], and regs[1] is passed over.
        p->reg = cc->regs[st->position + (floating ? 4 : 0)];
        ++st->position;
        if (cc->homeBase) {
            // A register parameter also has a home on the stack: with a base of 16 and 8-byte
            // slots, index 2 lies at 32.
            p->offset = cc->homeBase + p->regIndex * cc->slotSize;
            st->offset += size;
        }
    } else if (placement == kPlaceResultSlot) {
        // AllocParms leaves exactly one slot free at the first offset for the result, so a result
        // slot anywhere else would collide with a parameter.
        if (cc->resultSlot != cc->firstOffset) InternalError("NI", kNiResultSlotNotFirst);
        if (s->flags & kParamSymInMemory) InternalError("NI", kNiResultInMemory);
        p->reg = static_cast<std::uint8_t>(cc->frameReg);
        p->offset = cc->resultSlot;
        SetFrameOffset(s, cc->resultSlot);
    } else {
        p->reg = static_cast<std::uint8_t>(cc->frameReg);
        p->offset = st->offset;
        if (!(s->flags & kParamSymInMemory)) SetFrameOffset(s, st->offset);
        st->offset += size;
    }
    p->next = st->block->params;
    st->block->params = p;
    return p;
}

ParamRec* EnterParam(ParamAllocState* st, Symbol* s) {
    const CCInfo* cc = st->cc;
    switch (s->kind) {
        case kSymValParam: return EnterValue(st, s);
        case kSymVarParam: return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceRegisterAddress);
        case kSymResult:
            return CreateParam(st, s, kPassAsDeclared, cc->slotSize,
                               cc->resultSlot >= 0 ? kPlaceResultSlot : kPlaceRegisterAddress);
        default: return CreateParam(st, s, kPassAsDeclared, cc->slotSize, kPlaceRegister);
    }
}

// Lays out the whole parameter list of a block: it makes the types concrete, sorts out the result,
// enters the parameters in the convention's order, and then stores the total size and the register
// mask.
void AllocParms(ParamBlock* block, Symbol* firstParam) {
    Symbol* routine = block->routine;
    const TypeRecord* procType = routine ? routine->type : nullptr;
    if (symtabState.curUnit) {
        for (Symbol* s = firstParam; s; s = s->next)
            if (s->kind != kSymLabel) MakeConcrete(s->type);
        if (block->result) MakeConcrete(block->result->type);
    }
    const CCInfo* cc = GetCCInfo(procType);
    ParamAllocState st{cc, block, procType, cc->firstOffset, 0};
    // Starts the other parameters one slot later when the result has a fixed slot; CreateParam
    // does not advance the offset for it.
    if (cc->resultSlot >= 0 && block->result && block->result->kind == kSymResult) st.offset += cc->slotSize;

    std::int32_t count = 0;
    for (Symbol* s = firstParam; s; s = s->next)
        if (s->kind >= kSymValParam && s->kind <= kSymResult) ++count;
    auto** collected = static_cast<Symbol**>(HeapZAlloc(static_cast<std::int32_t>(sizeof(Symbol*)) * (count + 1)));
    Symbol* result = nullptr;
    std::int32_t n = 0;
    for (Symbol* s = firstParam; s; s = s->next) {
        if (s->kind < kSymValParam || s->kind > kSymResult) continue;
        // A resultPos of 0 leaves the result where it was declared. Otherwise it is held back and
        // entered before everything else (3), after Self or the parent's frame (1), or last (2).
        if (s->kind == kSymResult && cc->resultPos != 0)
            result = s;
        else
            collected[n++] = s;
    }

    if (cc->resultPos == 3 && result) EnterParam(&st, result);
    bool method = procType && procType->form == kFormProcedure && (procType->proc.routineFlags & kProcFlagHasSelf);
    std::int32_t next = 0;
    // Self is taken to be the first collected symbol; next then stands at 1, so that the loop
    // below does not enter it twice.
    if (method) {
        if (n == 0) InternalError("NI", kNiMethodWithoutSelf);
        EnterParam(&st, collected[next++]);
    } else if (block->level > 0 && routine && (routine->flags & 0x80) && !cc->noLinkParam) {
        // The parent's frame.
        ParamRec* link = EnterHidden(&st, StdType(kStdPointer));
        // CreateParam stores no frame offset in the symbol of a parameter placed in a register, so
        // the link's home slot is set here.
        if (link && link->regIndex >= 0 && cc->homeBase) {
            link->symbol->flags |= kParamSymAtFrameOffset;
            link->symbol->value = static_cast<std::uint64_t>(cc->homeBase + link->regIndex * cc->slotSize);
        }
    }
    if (cc->resultPos == 1 && result) EnterParam(&st, result);
    if (routine && routine->kind == kSymUnit && routine->flags == 0 &&
        (compOptions.buildFlags & kMainBlockHiddenParams)) {
        EnterHidden(&st, StdType(kStdPointer));
        EnterHidden(&st, StdType(kStdInteger));
        EnterHidden(&st, StdType(kStdPointer));
        block->result = NewFakeSymbolInHeap(kSymVar, StdType(kStdInteger), kHiddenName);
    }
    for (; next < n; ++next) EnterParam(&st, collected[next]);
    if (cc->resultPos == 2 && result) EnterParam(&st, result);

    // Has to be stored before ReassignLeftToRight, which checks its own sum against it.
    block->paramSize = st.offset;
    if (cc->leftToRight) ReassignLeftToRight(&st, method && cc == &x86PascalCallInfo);
    // Sets a bit for the integer register of each position used: registers 0 and 2 give 0x5. A
    // floating-point parameter also marks the integer register of its position.
    for (std::int32_t i = 0; i < st.position && cc->regCount; ++i) block->regMask |= 1u << cc->regs[i];
}

void MakeParamTypeConcrete(TypeRecord* type) { MakeConcrete(type); }

// The name sits at the end of the record, so the allocation is the fixed size plus the length and
// a terminating zero; for "." that is two bytes more.
Symbol* NewFakeSymbolInHeap(std::uint8_t kind, TypeRecord* type, const char* name) {
    std::size_t length = std::strlen(name);
    std::int32_t size = kSymFixedSize + static_cast<std::int32_t>(length) + 1;
    Symbol* s = SymHeapAlloc(size);
    std::memset(static_cast<void*>(s), 0, static_cast<std::size_t>(size));
    s->kind = kind;
    s->flags = 1;
    s->hash = HashName(name);
    s->level = decLevel;
    // All bits set until a placement such as SetFrameOffset stores a real value.
    s->value = static_cast<std::uint64_t>(-1);
    s->type = type;
    std::memcpy(s->name, name, length + 1);
    return s;
}

void ReserveConstructorFrameSlots() {}
