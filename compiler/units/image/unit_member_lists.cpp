// Member lists of structured types in compiled-unit images.

#include "unit_member_lists.h"

#include "diagnostics.h"
#include "memory.h"
#include "property_descriptor.h"
#include "scribble_slots.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_symbol_entries.h"

namespace {

constexpr std::uint8_t kLastMemberTag = 50;
constexpr std::uint8_t kMemberListIntfDispatch = 0x02;
constexpr std::uint8_t kPropIsDefault = 0x20;
constexpr std::int32_t kPropWordNone = static_cast<std::int32_t>(0x80000000u);
constexpr std::uint8_t kOwnTypeName = 0x08;

enum : std::uint8_t {
    kImplNotProcedure = 0,
    kImplOwnType = 1,
    kImplOtherType = 2,
};

// Kinds a member list holds.
bool MemberKindAllowed(std::uint8_t kind) {
    switch (kind) {
        case kSymThreadVar:
        case kSymClassVar:
        case kSymConst:
        case kSymField:
        case kSymProperty:
        case kSymType: return true;
        default: return IsMethodMemberKind(kind);
    }
}

// Symbols whose type word is a type: a damaged image must not make a member take the list that
// a unit or namespace symbol keeps there.
bool MemberRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymExternalProc || kind == kSymStdProc || kind == kSymStringPool;
}

bool MemberGoesInHash(std::uint8_t kind) { return MemberKindAllowed(kind) && !IsMethodMemberKind(kind); }

bool MemberOwnerIsDispatch(const TypeRecord* owner) {
    return owner->form == kFormInterface && (owner->st.intf.intfFlags & kMemberListIntfDispatch);
}

Symbol* MemberValueSym(const Symbol* s) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)); }

// ---- writing ----

void WrMethodPayload(const TypeRecord* owner, const Symbol* m) {
    WrSigned(m->slot);
    if (owner->form == kFormInterface) {
        WrSigned(static_cast<std::int32_t>(m->value));
        WrTypeIndex(m->type);
        return;
    }
    const Symbol* routine = MemberValueSym(m);
    WrNewSymRef(routine);
    if (!routine) {
        WrTypeIndex(m->type);
        return;
    }
    const TypeRecord* own = routine->type;
    if (!own || own->form != kFormProcedure) {
        WrByte(kImplNotProcedure);
    } else if (m->type == own) {
        WrByte(kImplOwnType);
        WrUnsigned(own->proc.routineFlags);
    } else {
        WrByte(kImplOtherType);
        WrTypeIndex(m->type);
    }
}

void WrPropertyPayload(const TypeRecord* owner, const Symbol* m) {
    WrTypeIndex(m->type);
    WrSigned(m->slot);
    if (MemberOwnerIsDispatch(owner)) {
        WrSigned(static_cast<std::int32_t>(m->value));
        return;
    }
    const PropDesc* d = PropDescOf(m);
    WrSigned(d ? d->index : kPropWordNone);
    for (int i = 0; i < kPropAccessorPlaces; ++i) WrNewSymRef(d ? d->accessors[i] : nullptr);
    WrSigned(d ? d->defaultValue : kPropWordNone);
}

// Returns the index the entry took.
std::uint32_t WrMember(const TypeRecord* owner, Symbol* m, bool reEntry) {
    if (!MemberKindAllowed(m->kind)) InternalError("URW", kUrwMemberKind);
    std::uint32_t index = WrSymbolPrefix(m, reEntry, false);
    switch (m->kind) {
        case kSymThreadVar:
        case kSymClassVar:
            WrTypeIndex(m->type);
            WrNewSymRef(MemberValueSym(m));
            break;
        case kSymConst: WrConst(m); break;
        case kSymField:
            WrTypeIndex(m->type);
            WrSigned(static_cast<std::int32_t>(m->value));
            break;
        case kSymProperty: WrPropertyPayload(owner, m); break;
        case kSymType: WrTypeIndex(m->type); break;
        default: WrMethodPayload(owner, m); break;
    }
    WrSymAttributes(m);
    return index;
}

// ---- reading ----

// The index of a symbol reference ahead, without taking it.
std::uint32_t RdPeekSymIndex() {
    const std::uint8_t* at = imageReader.cur;
    std::uint32_t index = RdUnsigned();
    imageReader.cur = at;
    return index;
}

void RdMethodPayload(const TypeRecord* owner, Symbol* m) {
    m->slot = static_cast<std::int16_t>(RdSigned());
    if (owner->form == kFormInterface) {
        m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
        RdTypeRef(&m->type);
        return;
    }
    std::uint32_t index = RdPeekSymIndex();
    m->value = 0;
    RdSymRef(reinterpret_cast<Symbol**>(&m->value));
    if (!index) {
        RdTypeRef(&m->type);
        return;
    }
    std::uint8_t how = RdByte();
    if (how == kImplOtherType) {
        RdTypeRef(&m->type);
        return;
    }
    // The routine's own type: the routine's entry came before the types.
    Symbol* routine = RdSymAt(index);
    if (!routine || how > kImplOtherType || !MemberRoutineKind(routine->kind)) RdReject();
    m->type = routine->type;
    if (how == kImplOwnType) {
        if (!m->type || m->type->form != kFormProcedure) RdReject();
        m->type->proc.routineFlags = RdUnsigned();
    }
}

void RdPropertyPayload(TypeRecord* owner, Symbol* m) {
    RdTypeRef(&m->type);
    m->slot = static_cast<std::int16_t>(RdSigned());
    if (MemberOwnerIsDispatch(owner)) {
        m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
        return;
    }
    auto* d = static_cast<PropDesc*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(PropDesc))));
    d->declaringType = owner;
    d->index = RdSigned();
    for (int i = 0; i < kPropAccessorPlaces; ++i) RdSymRef(&d->accessors[i]);
    d->defaultValue = RdSigned();
    m->value = reinterpret_cast<std::uintptr_t>(d);
}

void RdMemberPayload(TypeRecord* owner, Symbol* m) {
    switch (m->kind) {
        case kSymThreadVar:
        case kSymClassVar:
            RdTypeRef(&m->type);
            m->value = 0;
            RdSymRef(reinterpret_cast<Symbol**>(&m->value));
            return;
        case kSymConst: RdConst(m); return;
        case kSymField:
            RdTypeRef(&m->type);
            m->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(RdSigned()));
            return;
        case kSymProperty: RdPropertyPayload(owner, m); return;
        case kSymType: RdTypeRef(&m->type); return;
        default: RdMethodPayload(owner, m); return;
    }
}

// Methods join the hash once every type is read, with their overloads.
void RdMemberHash(TypeRecord* type) {
    type->st.memberTable = NewFieldScope(32);
    type->st.defaultProp = nullptr;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (!MemberGoesInHash(m->kind)) continue;
        Symbol** bucket = &type->st.memberTable[m->hash & 31];
        m->hashNext = *bucket;
        *bucket = m;
        if (m->kind == kSymProperty && (m->flags & kPropIsDefault) && !type->st.defaultProp) type->st.defaultProp = m;
    }
}

}  // namespace

bool IsMethodMemberKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

bool WrSharedList(const Symbol* first) {
    if (!first) return false;
    auto written = static_cast<std::uint32_t>(GetScribblePtr(const_cast<Symbol*>(first), wrIdx.symSharedFieldSlot));
    if (!written) return false;
    WrByte(kTagSharedList);
    WrUnsigned(written);
    WrByte(kTagEndList);
    return true;
}

Symbol* RdSharedList() {
    Symbol* first = RdSymAt(RdUnsigned());
    if (!first || RdByte() != kTagEndList) InternalError("URW", kUrwSharedList);
    return first;
}

void WrFieldList(TypeRecord* type) {
    Symbol* first = type->st.members;
    WrEntryRoom();
    if (WrSharedList(first)) return;
    bool reEntry = type->typeSym && (type->typeSym->flags & kOwnTypeName);
    for (Symbol* m = first; m; m = m->next) {
        std::uint32_t index = WrMember(type, m, reEntry);
        // The list is known by the index its first entry took here.
        if (m == first) SetScribblePtr(m, wrIdx.symSharedFieldSlot, index);
    }
    WrByte(kTagEndList);
}

void RdFields(UnitRecord*, TypeRecord* type) {
    std::uint8_t tag = RdByte();
    if (tag == kTagSharedList) {
        type->st.members = RdSharedList();
        RdMemberHash(type);
        return;
    }
    Symbol** tail = &type->st.members;
    *tail = nullptr;
    std::uint32_t ordinal = 0;
    for (;; tag = RdByte()) {
        if (tag == kTagSymIndex) {
            RdExplicitSymIndex();
            continue;
        }
        if (tag > kLastMemberTag) {
            if (tag != kTagEndList) InternalError("URW", kUrwListNotClosed);
            break;
        }
        std::uint8_t kind = kindOfTag(tag);
        if (kind >= kSymKindCount || !MemberKindAllowed(kind)) RdReject();
        Symbol* m = RdSymbolPrefix(kind);
        if (++ordinal >= 0xFFFF) RdReject();
        m->memberNo = static_cast<std::uint16_t>(ordinal);
        *tail = m;
        tail = &m->next;
        RdMemberPayload(type, m);
        RdSymAttributes();
    }
    RdMemberHash(type);
}
