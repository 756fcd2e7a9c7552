// The instantiated-routine lists of the unit being compiled and their hash map.

#include "instantiated_proc_lists.h"

#include <memory>
#include <unordered_map>

#include "generic_identity.h"
#include "generic_instances.h"
#include "type_imports.h"

#include "memory.h"
#include "routine_values.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

struct UnitInstProcs {
    InstProcLists lists;
    // container x 71 + name hash -> the first list of that key
    std::unordered_map<std::uintptr_t, InstProcList*> slots;
};

std::unordered_map<const UnitRecord*, std::unique_ptr<UnitInstProcs>> instProcsOfUnit;

UnitInstProcs& CurrentUnitInstProcs() {
    std::unique_ptr<UnitInstProcs>& slot = instProcsOfUnit[symtabState.curUnit];
    if (!slot) slot = std::make_unique<UnitInstProcs>();
    return *slot;
}

std::uintptr_t InstProcKey(const TypeRecord* container, std::uint8_t nameHash) {
    return reinterpret_cast<std::uintptr_t>(container) * 71 + nameHash;
}

InstProcList* FirstInSlot(const TypeRecord* container, std::uint8_t nameHash) {
    UnitInstProcs& u = CurrentUnitInstProcs();
    auto it = u.slots.find(InstProcKey(container, nameHash));
    return it == u.slots.end() ? nullptr : it->second;
}

bool IsMemberRoutine(const Symbol* s) {
    return s->kind == kSymMethod || s->kind == kSymConstructor || s->kind == kSymDestructor;
}

}  // namespace

InstProcLists* CurrentInstProcLists() { return &CurrentUnitInstProcs().lists; }

void StartInstProcLists() {
    UnitInstProcs& u = CurrentUnitInstProcs();
    u.lists = InstProcLists{};
    u.slots.clear();
}

void ForgetInstProcLists() { instProcsOfUnit.clear(); }

void ForgetInstProcListsOf(const UnitRecord* unit) { instProcsOfUnit.erase(unit); }

InstProcList* NewInstantiatedProcList(TypeRecord* container, Symbol* generic, TypeList* typeArgs, Symbol* routine,
                                      TypeRecord* instance) {
    auto* list = static_cast<InstProcList*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(InstProcList))));
    list->container = container;
    list->generic = generic;
    list->typeArgs = typeArgs;
    list->routine = routine;
    list->instance = instance;
    InstProcLists& lists = CurrentUnitInstProcs().lists;
    if (lists.tail)
        lists.tail->next = list;
    else
        lists.head = list;
    lists.tail = list;
    return list;
}

void EnterInstantiatedProcInHashMap(InstProcList* list, std::uint8_t nameHash) {
    InstProcList*& first = CurrentUnitInstProcs().slots[InstProcKey(list->container, nameHash)];
    InstProcList** at = &first;
    while (*at) at = &(*at)->nextInSlot;
    *at = list;
}

InstProcList* FindInstantiatedGenericProcList(TypeRecord* container, Symbol* generic, TypeList* typeArgs) {
    typeArgs = ImportTypeList(typeArgs);
    for (InstProcList* l = FirstInSlot(container, generic->hash); l; l = l->nextInSlot) {
        if (l->container != container || l->generic != generic || l->chosen) continue;
        if (IdenticalGenericTypeArgsForProcParam(l->typeArgs, typeArgs, l->generic->type, generic->type)) return l;
    }
    return nullptr;
}

InstProcList* FindInstantiatedProcList_NoOverload(TypeRecord* container, Symbol* member, Symbol* implementation) {
    for (InstProcList* l = FirstInSlot(container, member->hash); l; l = l->nextInSlot)
        if (l->container == container && l->generic == implementation && !l->chosen && !l->typeArgs) return l;
    return nullptr;
}

InstProcList* FindInstantiatedProcList_Overload(TypeRecord* container, Symbol* member) {
    for (InstProcList* l = FirstInSlot(container, member->hash); l; l = l->nextInSlot) {
        if (l->container != container || !l->chosen || !NamedAs(l->chosen, member->hash, member->name)) continue;
        for (InstProcCandidate* c = l->overloadCandidates; c; c = c->next)
            if (c->method == member) return l;
    }
    return nullptr;
}

void BuildOverloadedMethodList(InstProcList* list, TypeRecord* instance, std::uint8_t nameHash, const char* name,
                               TypeRecord* procType) {
    Symbol* first = nullptr;
    if (instance && (typeDesc[instance->form] & kTdStructured) && instance->st.memberTable) {
        for (Symbol* m = instance->st.memberTable[nameHash & 31]; m && !first; m = m->hashNext)
            if (NamedAs(m, nameHash, name) && IsMemberRoutine(m) && m->type && m->type->form == kFormProcedure)
                first = m;
    }
    if (!first) return;
    std::int32_t typeParamCount = CountGenericParamList(procType->gen.typeParams);
    InstProcCandidate** tail = &list->overloadCandidates;
    int bound = 100;
    for (Symbol* m = first; m; m = m->type && m->type->form == kFormProcedure ? m->type->proc.nextOverload : nullptr) {
        if (!MatchingParLists(m->type, procType) || CountGenericParamList(m->type->gen.typeParams) != typeParamCount)
            continue;
        auto* c = static_cast<InstProcCandidate*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(InstProcCandidate))));
        c->method = m;
        *tail = c;
        tail = &c->next;
        int kind = GenericProcKind(m);
        if (kind < bound) {
            bound = kind;
            list->chosen = m;
        }
    }
    list->procType = procType;
}
