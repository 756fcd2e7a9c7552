// The reader of the body blob, for every layout from version 0 on. Nothing here reads a byte the
// cursor does not hold: each item is bounded by the bytes left, each count by what its items need
// at the least, and each reference is checked against its table once the table's size is known.

#include <cstdint>
#include <cstring>

#include "body_blobs.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "unit_coder.h"
#include "unit_integers.h"

namespace {

// Layout versions that changed what is stored.
constexpr std::uint32_t kFirstVersionedLayout = 1;  // parameter flags
constexpr std::uint32_t kNewSymbolEntries = 2;
constexpr std::uint32_t kStoredBodyKind = 3;
constexpr std::uint32_t kStoredContextField = 4;
constexpr std::uint32_t kMemberFlags = 5;
constexpr std::uint32_t kStoredSymbolFlags = 6;
constexpr std::uint32_t kStoredWideFlag = 8;
constexpr std::uint32_t kParamListDepth = 12;

[[noreturn]] void Malformed(int number) { InternalError("I", number); }

struct In {
    AttrCursor* c;

    const std::uint8_t* Cur() const { return c->data + c->pos; }
    const std::uint8_t* End() const { return c->data + c->size; }
    std::uint32_t Left() const { return static_cast<std::uint32_t>(c->size - c->pos); }
    void Advance(const std::uint8_t* p) { c->pos = static_cast<std::int32_t>(p - c->data); }

    std::uint32_t U() {
        const std::uint8_t* p = Cur();
        std::uint32_t v;
        if (!Arith_RdUnsigned(&p, End(), &v)) Malformed(kIBlobShort);
        Advance(p);
        return v;
    }
    std::int32_t S() {
        const std::uint8_t* p = Cur();
        std::int32_t v;
        if (!Arith_RdSigned(&p, End(), &v)) Malformed(kIBlobShort);
        Advance(p);
        return v;
    }
    std::int32_t Raw32() {
        const std::uint8_t* p = Cur();
        std::uint32_t v;
        if (!Arith_RdRaw32(&p, End(), &v)) Malformed(kIBlobShort);
        Advance(p);
        return static_cast<std::int32_t>(v);
    }
    // A count of items that take at least perItem bytes each.
    std::uint32_t Count(std::uint32_t perItem) {
        std::uint32_t n = U();
        if (n > Left() / perItem) Malformed(kIBlobShort);
        return n;
    }
    void Sym(Symbol** place) {
        std::uint32_t index = U();
        if (index == 0) {
            *place = nullptr;
        } else if (unitCoderServices.symRefInto) {
            unitCoderServices.symRefInto(index, place);  // the unit reader checks its own indexes
        } else {
            *place = unitCoderServices.symAt ? unitCoderServices.symAt(index) : nullptr;
            if (!*place) Malformed(kIBlobUnitRef);
        }
    }
    void Type(TypeRecord** place) {
        std::uint32_t index = U();
        if (index == 0) {
            *place = nullptr;
        } else if (unitCoderServices.typeRefInto) {
            unitCoderServices.typeRefInto(index, place);
        } else {
            *place = unitCoderServices.typeAt ? unitCoderServices.typeAt(index) : nullptr;
            if (!*place) Malformed(kIBlobUnitRef);
        }
    }
};

template <typename T>
T* UnitArray(std::uint32_t count) {
    std::uint64_t bytes = std::uint64_t{sizeof(T)} * (count ? count : 1);
    if (bytes > 0x7FFFFFFF) Malformed(kIBlobShort);
    return static_cast<T*>(UnitAllocZ(static_cast<std::int32_t>(bytes)));
}

void CheckNodeRef(const PortableBody* body, std::uint32_t ref) {
    std::uint32_t slot = ref >> 1;
    if (ref != 0 && slot >= ((ref & 1) ? body->symCount : body->nodeCount)) Malformed(kIBlobReference);
}

void CheckTypeIndex(const PortableBody* body, std::uint32_t index) {
    if (index >= body->typeCount) Malformed(kIBlobReference);
}

void RdSymEntry(In* in, PortableBody* body, std::uint32_t i) {
    SymRefEntry& e = body->symRefEntries[i];
    if (body->version < kNewSymbolEntries) {
        // Old entries: a slot that holds only a type cannot be given its type index back (the
        // index came from the encoder's working list, which no reader has).
        if (in->U() != 0) Malformed(kIBlobOldTypeSlot);
        in->Sym(&e.symbol);
        e.fieldNumber = static_cast<std::int32_t>(in->U());
        return;
    }
    in->Sym(&e.symbol);
    e.typeIndex = in->U();
    e.fieldNumber = static_cast<std::int32_t>(in->U());
    if (body->version >= kMemberFlags) {
        e.implementation = static_cast<std::int32_t>(in->U());
        e.methodTypeArgCount = in->Count(1);
        e.methodTypeArgs = UnitArray<std::uint32_t>(e.methodTypeArgCount);
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) e.methodTypeArgs[k] = in->U();
    }
    if (body->version >= kStoredSymbolFlags) body->usageFlags[i] = static_cast<std::int32_t>(in->U());
}

void RdTypeEntry(In* in, const PortableBody* body, TypeRefEntry* e) {
    std::uint32_t kind = in->U();
    e->kind = static_cast<std::uint8_t>(kind < kTypeRefKindCount ? kind : std::uint32_t{kTypeRefKindCount});
    switch (kind) {
        case kTypeRefSymbolType:
            in->Sym(&e->symbol);
            e->depth = in->U();
            break;
        case kTypeRefLocalRoutine:
            in->Sym(&e->symbol);
            e->depth = in->U();
            e->index = in->U();
            break;
        case kTypeRefPlain: in->Type(&e->type); break;
        case kTypeRefGenericParam:
            in->Type(&e->type);
            e->depth = in->U();
            e->index = in->U();
            break;
        case kTypeRefClassRef:
            in->Type(&e->type);
            e->depth = in->U();
            break;
        case kTypeRefMethodParam:
            in->Type(&e->type);
            e->depth = in->U();
            e->index = in->U();
            e->methodFieldNumber = static_cast<std::int32_t>(in->U());
            break;
        case kTypeRefOpenArrayIndex:
        case kTypeRefOpenArray:
            if (body->version >= kParamListDepth) e->depth = in->U();
            e->index = in->U();
            break;
        default: break;  // no type
    }
}

bool IsConstantOwner(const Symbol* owner) {
    return owner && (owner->kind == kSymConst || owner->kind == kSymTypedConst || owner->kind == kSymClassVar);
}

}  // namespace

PortableBody* ReadBodyBlobLayout(AttrCursor* c, Symbol* owner) {
    In in{c};
    std::uint32_t version = 0;
    std::uint32_t length = in.U();
    if (length == 0) {
        version = in.U();
        if (version > kPortableBodyVersion) Malformed(kIBlobVersion);
        length = in.U();
    }
    if (length > in.Left()) Malformed(kIBlobShort);
    if (length == 0) return nullptr;

    auto* body = static_cast<PortableBody*>(AllocPortableBody());
    std::memset(static_cast<void*>(body), 0, sizeof(PortableBody));
    body->version = version;
    body->ownerSym = owner;
    body->blobLength = static_cast<std::int32_t>(length);
    body->blob = UnitArray<std::uint8_t>(length);
    std::memcpy(body->blob, in.Cur(), length);
    in.Advance(in.Cur() + length);
    if (version >= kStoredWideFlag) body->wideValues = in.U();
    body->nodeCount = in.U();
    // Slot 0 is always there and empty; every other node takes at least its four header bytes.
    if (body->nodeCount == 0 || body->nodeCount - 1 > length) Malformed(kIBlobReference);
    body->localSymCount = in.U();
    body->rootRef = static_cast<std::int32_t>(in.U());
    body->resultRef = in.U();
    body->resultUseCount = in.S();
    in.Sym(&body->unitSym);
    std::uint32_t symCount = in.Count(3);
    if (body->localSymCount > symCount) Malformed(kIBlobReference);
    body->baseLine = static_cast<std::int32_t>(in.U());
    body->lineSpan = static_cast<std::int32_t>(in.U());
    body->lineCount = in.Count(4);
    body->lines = UnitArray<std::int32_t>(body->lineCount);
    for (std::uint32_t i = 0; i < body->lineCount; ++i) body->lines[i] = in.Raw32();

    PBSetupSymRef(body, symCount);
    PBSetupSymFlagsTab(body, symCount);
    body->symCount = symCount;
    for (std::uint32_t i = 0; i < symCount; ++i) RdSymEntry(&in, body, i);

    std::uint32_t typeCount = in.Count(1);
    PBSetupTypeRef(body, typeCount);
    body->typeCount = typeCount;
    for (std::uint32_t i = 0; i < typeCount; ++i) RdTypeEntry(&in, body, &body->typeRefs[i]);
    for (std::uint32_t i = 0; i < symCount; ++i) {
        const SymRefEntry& e = body->symRefEntries[i];
        if (body->version >= kNewSymbolEntries) CheckTypeIndex(body, e.typeIndex);
        for (std::uint32_t k = 0; k < e.methodTypeArgCount; ++k) CheckTypeIndex(body, e.methodTypeArgs[k]);
    }
    CheckNodeRef(body, static_cast<std::uint32_t>(body->rootRef));
    CheckNodeRef(body, body->resultRef);

    std::uint32_t groups = in.Count(2);
    UnitGroup** groupTail = &body->unitGroups;
    for (std::uint32_t i = 0; i < groups; ++i) {
        auto* g = UnitArray<UnitGroup>(1);
        *groupTail = g;
        groupTail = &g->next;
        in.Sym(&g->unitSym);
        std::uint32_t n = in.Count(1);
        UnitGroupSym** tail = &g->symbols;
        for (std::uint32_t k = 0; k < n; ++k) {
            auto* s = UnitArray<UnitGroupSym>(1);
            *tail = s;
            tail = &s->next;
            in.Sym(&s->symbol);
        }
    }

    if (version >= kFirstVersionedLayout) {
        body->paramCount = in.Count(1);
        if (body->paramCount > symCount) Malformed(kIBlobReference);
        body->paramFlags = UnitArray<std::uint32_t>(body->paramCount);
        for (std::uint32_t i = 0; i < body->paramCount; ++i) body->paramFlags[i] = in.U();
    }

    if (version >= kStoredBodyKind) {
        std::uint32_t kind = in.U();
        if (kind > kBodyRoutineConst) Malformed(kIBlobBodyKind);
        body->bodyKind = static_cast<std::uint8_t>(kind);
        body->declRef.state = kMemberRefUnresolved;
        in.Sym(&body->declRef.symbol);
        body->declRef.fieldNumber = version >= kStoredContextField ? in.U() : 0;
    } else {
        body->bodyKind = IsConstantOwner(owner) ? kBodyTypeConst : kBodyRoutine;
        body->declRef.state = kMemberRefResolved;
    }

    // Lines are 32-bit values of the file: their sum wraps as the file's writer computed it.
    body->lastLine = static_cast<std::int32_t>(static_cast<std::uint32_t>(body->baseLine) +
                                               static_cast<std::uint32_t>(body->lineSpan));
    body->lineCapacity = body->lineCount;
    return body;
}

PortableBody* ReadBodyBlob(AttrCursor* c, Symbol* owner) {
    PortableBody* body = ReadBodyBlobLayout(c, owner);
    if (body && body->version < kNewSymbolEntries) PBResolveOldLocalTypes(body);
    return body;
}
