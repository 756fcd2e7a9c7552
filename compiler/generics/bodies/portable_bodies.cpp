// The recorded-body record, its declaring unit and its tables' storage.

#include "portable_bodies.h"

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "generic_type_args.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_coder.h"
#include "unit_symbols.h"

namespace {

template <typename T>
T* HeapArray(std::uint32_t count) {
    auto* p = static_cast<T*>(MemAlloc(sizeof(T) * count));
    std::memset(p, 0, sizeof(T) * count);
    return p;
}

// Keeps the first entries and zeroes the new ones.
template <typename T>
T* GrowHeapArray(T* p, std::uint32_t from, std::uint32_t to) {
    p = static_cast<T*>(MemRealloc(p, sizeof(T) * to));
    if (to > from) std::memset(p + from, 0, sizeof(T) * (to - from));
    return p;
}

template <typename T>
T* UnitArray(std::uint32_t count) {
    return static_cast<T*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(T) * count)));
}

UnitRecord* ProcTypeUnit(const Symbol* routine) {
    TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure ? t->proc.declUnit : nullptr;
}

}  // namespace

bool PBIsImportEntry(const Symbol* s) { return s->level < 0 && s->kind != kSymUnit && s->kind != kSymNamespace; }

bool PBIsRoutineKind(std::uint8_t kind) {
    return kind == kSymProc || kind == kSymForwardProc || kind == kSymMethod || kind == kSymConstructor ||
           kind == kSymDestructor;
}

bool PBIsGenericInstance(const TypeRecord* t) {
    return t && (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs));
}

PortableBody* AllocPortableBody() { return static_cast<PortableBody*>(UnitAlloc(sizeof(PortableBody))); }

PortableBody* NewPortableBody(std::uint8_t kind, Symbol* declaringSym, Symbol* ownerSym) {
    auto* body = static_cast<PortableBody*>(UnitAllocZ(sizeof(PortableBody)));
    body->version = kPortableBodyVersion;
    body->bodyKind = kind;
    body->ownerSym = ownerSym;
    SetMemberRefSym(&body->declRef, declaringSym);
#ifdef QX_TARGET_X86
    body->wideValues = 0;
#else
    body->wideValues = 1;
#endif
    return body;
}

UnitRecord* PBGetDeclUnit(PortableBody* body) {
    if (body->declUnit) return body->declUnit;
    switch (body->bodyKind) {
        case kBodyTypeConst: {
            if (Symbol* decl = GetMemberRefSym(&body->declRef)) return GetUnitOfType(decl->type);
            TypeRecord* container = body->ownerSym ? GetContainerType(body->ownerSym) : nullptr;
            return GetUnitOfType(container);
        }
        case kBodyRoutine: return ProcTypeUnit(body->ownerSym);
        case kBodyRoutineConst: {
            Symbol* decl = GetMemberRefSym(&body->declRef);
            if (!decl || !decl->type || decl->type->form != kFormProcedure) InternalError("I", kIDeclUnitNoRoutine);
            return decl->type->proc.declUnit;
        }
        default: InternalError("I", kIDeclUnitKind);
    }
}

void PBSetupEncode(PortableBody* body) {
    body->symCapacity = kBodyTableCapacity;
    body->symCount = 0;
    body->symbols = HeapArray<Symbol*>(kBodyTableCapacity);
    body->useCounts = HeapArray<std::int32_t>(kBodyTableCapacity);
    body->usageFlags = HeapArray<std::int32_t>(kBodyTableCapacity);
    body->symTypeIndexes = HeapArray<std::int32_t>(kBodyTableCapacity);
    body->typeCapacity = kBodyTableCapacity;
    body->typeCount = 0;
    body->types = HeapArray<TypeRecord*>(kBodyTableCapacity);
}

void PBSetupSymRef(PortableBody* body, std::uint32_t count) {
    body->symCapacity = count;
    body->symRefEntries = UnitArray<SymRefEntry>(count);
}

void PBSetupSymFlagsTab(PortableBody* body, std::uint32_t count) { body->usageFlags = UnitArray<std::int32_t>(count); }

void PBSetupTypeRef(PortableBody* body, std::uint32_t count) {
    body->typeCapacity = count;
    body->typeRefs = UnitArray<TypeRefEntry>(count);
}

void PBExpandSymTab(PortableBody* body, std::uint32_t capacity) {
    std::uint32_t old = body->symCapacity;
    body->symbols = GrowHeapArray(body->symbols, old, capacity);
    body->useCounts = GrowHeapArray(body->useCounts, old, capacity);
    body->usageFlags = GrowHeapArray(body->usageFlags, old, capacity);
    body->symTypeIndexes = GrowHeapArray(body->symTypeIndexes, old, capacity);
    body->symCapacity = capacity;
}

void PBExpandTypeTab(PortableBody* body, std::uint32_t capacity) {
    body->types = GrowHeapArray(body->types, body->typeCapacity, capacity);
    body->typeCapacity = capacity;
}

void PBCorrupt(const PortableBody* body) {
    AttrCursor c{};
    // The body came with the unit that declares it.
    UnitRecord* unit = body ? body->declUnit : nullptr;
    if (!unit && body && body->ownerSym) unit = GetUnitOf(body->ownerSym);
    c.fileName = unit ? unit->name : "";
    AttrCorrupt(&c);
}
