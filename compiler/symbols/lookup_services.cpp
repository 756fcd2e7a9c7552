// Neighbour hooks of the lookups and their plain answers for non-generic code.

#include "lookup_services.h"

#include "options.h"
#include "symbol.h"
#include "type_records.h"

// These globals are shared by all the lookups. Functions below ask the matching hook first and use
// their own plain answer only when it is null, so callers need no null test of their own.
UnitRecord* systemUnit = nullptr;
UnitRecord* sysinitUnit = nullptr;
bool compilingSystem = false;
LookupServices lookupServices;

// Value-initialising the struct nulls every hook, so after this call each lookup gives its plain
// answer until hooks are set again.
void ResetLookupServices() {
    systemUnit = nullptr;
    sysinitUnit = nullptr;
    compilingSystem = false;
    lookupServices = LookupServices{};
}

// A type counts as derived from itself, since the walk starts at the type and not at its ancestor.
// A null type gives 0 when no hook is set.
int TypeIsDerived(TypeRecord* type, TypeRecord* base) {
    if (lookupServices.isDerived) return lookupServices.isDerived(type, base);
    // The ancestor is read only for forms whose descriptor has the structured bit; any other form
    // ends the walk.
    for (TypeRecord* t = type; t; t = (typeDesc[t->form] & kTdStructured) ? t->st.ancestor : nullptr)
        if (t == base) return 1;
    return 0;
}

int TypesIdentical(TypeRecord* a, TypeRecord* b) {
    if (lookupServices.identicalTypes) return lookupServices.identicalTypes(a, b);
    return a == b;
}

// Arguments are compared pairwise in order. Two empty lists are identical, while lists of two and
// three arguments leave the longer one unfinished and give 0.
int TypeArgsIdentical(TypeList* a, TypeList* b) {
    if (lookupServices.identicalTypeArgs) return lookupServices.identicalTypeArgs(a, b);
    for (; a && b; a = a->next, b = b->next)
        if (!TypesIdentical(a->type, b->type)) return 0;
    return !a && !b;
}

// Null and types that are not instances come back unchanged, so callers may pass each ancestor
// through without testing it.
TypeRecord* ExpandInstantiatedType(TypeRecord* instance, TypeReplaceList** list) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    if (list && lookupServices.enterGenInstToTypeReplaceList)
        lookupServices.enterGenInstToTypeReplaceList(list, instance);
    if (lookupServices.instantiateGenericType) return lookupServices.instantiateGenericType(instance);
    return instance->inst.resolved;
}

TypeRecord* ContainerOf(TypeRecord* type) {
    if (lookupServices.getContainerOf) return lookupServices.getContainerOf(type);
    return type ? type->outerType : nullptr;
}

std::uint8_t ReferenceLevel() { return compOptions.switches['Y' - 'A']; }

// An entry is dropped without notice when the level is too low: with a minimum of 2 and a level of
// 1, nothing is recorded.
void AddReference(Symbol* sym, std::uint32_t memberNo, std::int32_t position, int minimumLevel) {
    if (ReferenceLevel() < minimumLevel || !lookupServices.genRefEntry || !sym) return;
    lookupServices.genRefEntry(sym, memberNo, position);
}

std::uint32_t RoutineTypeFlags(const TypeRecord* type) {
    return type && type->form == kFormProcedure ? type->proc.routineFlags : 0;
}

// The two range tests depend on the order of the symbol kinds, so a new kind placed inside a range
// counts as a routine here. A routine without a procedure type has flags 0 and is not overloaded.
bool IsOverloadedRoutine(const Symbol* sym) {
    bool routine =
        (sym->kind >= kSymProc && sym->kind <= kSymStdProc) || (sym->kind >= kSymMethod && sym->kind <= kSymDestructor);
    return routine && (RoutineTypeFlags(sym->type) & 0x800);
}
