// Generic instances: made once per unit and argument list, their openness, their instantiated
// form and anonymous generic types.

#include "generic_instances.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "argument_ranks.h"
#include "generic_constants.h"
#include "generic_identity.h"

#include "diagnostics.h"
#include "lookup_services.h"
#include "member_correspondence.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_replace_lists.h"

// A type under examination by the openness test, linked to the one that led to it: a type met
// again on its own path (a record reaching itself through a pointer) adds nothing new.
// Types shared by several arguments (an instance over an instance twice) are examined once per
// test: a type found closed stays closed for the rest of the test, since a cut on its path could
// only hide a type that makes the whole answer open.
struct OpenTestVisit {
    const OpenTestVisit* outer;
    const TypeRecord* type;
    std::unordered_set<const TypeRecord*>* closed;
};

namespace {

struct InstanceEntry {
    UnitRecord* unit;
    TypeRecord* instance;
    std::uint32_t flags;
};

// The instances of the units being compiled, and the anonymous generic types. Their records live
// in the unit zones; only the current unit's entries are ever read.
std::vector<InstanceEntry> instances;
std::vector<TypeRecord*> anonymousGenericTypes;

bool SameGenericType(const TypeRecord* a, const TypeRecord* b) {
    return a == b || (a && b && a->typeSym && a->typeSym == b->typeSym);
}

// How deeply the instances made here nest their arguments (an instance over no instance is 1):
// instances of different heights differ, which spares the walk down both, so that finding an
// instance among those of a unit stays cheap for arguments nested a thousand deep.
// A record outlives the unit that made it, so an entry counts only while the record at its address
// still is the instance it was made for.
struct InstanceHeightEntry {
    int height;
    const TypeRecord* genericType;
    const TypeList* typeArgs;
};
std::unordered_map<const TypeRecord*, InstanceHeightEntry> instanceHeights;

// The height of an argument: 0 for a type that is no instance, -1 for an instance not made here.
int InstanceHeight(const TypeRecord* t) {
    if (!t || t->form != kFormInstantiated) return 0;
    auto it = instanceHeights.find(t);
    if (it == instanceHeights.end() || it->second.genericType != t->gen.genericType ||
        it->second.typeArgs != t->gen.typeArgs)
        return -1;
    return it->second.height;
}

bool IdenticalArg(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->form == kFormInstantiated && b->form == kFormInstantiated) {
        int ha = InstanceHeight(a), hb = InstanceHeight(b);
        if (ha > 0 && hb > 0 && ha != hb) return false;
        return SameGenericType(a->gen.genericType, b->gen.genericType) &&
               IdenticalGenericTypeArgs(a->gen.typeArgs, b->gen.typeArgs);
    }
    return a->typeSym && a->typeSym == b->typeSym;
}

int OpenTestArgs(const OpenTestVisit* visited, const TypeList* list) {
    for (; list; list = list->next)
        if (IsOpenConstructedTypeCore(visited, list->type)) return 1;
    return 0;
}

InstanceEntry* EntryOf(const TypeRecord* instance) {
    for (InstanceEntry& e : instances)
        if (e.instance == instance) return &e;
    return nullptr;
}

bool ExpandableForm(std::uint8_t form) {
    return form == kFormPointer || form == kFormDynArray || form == kFormArray || form == kFormProcedure;
}

}  // namespace

std::int32_t CountGenericParamList(const Symbol* first) {
    std::int32_t n = 0;
    for (; first; first = first->next) ++n;
    return n;
}

TypeList* MakeGenericTypeArgsFromGenericParams(Symbol* params) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; params; params = params->next) {
        *tail = NewTypeList(params->type);
        tail = &(*tail)->next;
    }
    return head;
}

int IdenticalGenericTypeArgs(const TypeList* a, const TypeList* b) {
    for (; a && b; a = a->next, b = b->next)
        if (!IdenticalArg(a->type, b->type)) return 0;
    return !a && !b ? 1 : 0;
}

int IdenticalGenericTypeArgsAndParams(const TypeList* args, const Symbol* params) {
    for (; args && params; args = args->next, params = params->next)
        if (args->type != params->type) return 0;
    return !args && !params ? 1 : 0;
}

TypeRecord* MakeGenericInstType(TypeRecord* genericType, TypeList* args, int) {
    UnitRecord* unit = symtabState.curUnit;
    for (const InstanceEntry& e : instances)
        if (e.unit == unit && SameGenericType(e.instance->gen.genericType, genericType) &&
            IdenticalGenericTypeArgs(e.instance->gen.typeArgs, args))
            return e.instance;
    TypeRecord* instance = NewGenericInstType(genericType, args);
    instances.push_back({unit, instance, 0});
    int height = 1;
    for (const TypeList* a = args; a && height > 0; a = a->next) {
        int h = InstanceHeight(a->type);
        height = h < 0 ? -1 : std::max(height, h + 1);
    }
    if (height > 0) instanceHeights[instance] = {height, instance->gen.genericType, instance->gen.typeArgs};
    return instance;
}

TypeRecord* MakeGenericInstTypeImported(TypeRecord* genericType, TypeList* args, int flag) {
    return MakeGenericInstType(genericType, args, flag);
}

TypeRecord* InstantiateGenericType(TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    if (instance->inst.resolved) return instance->inst.resolved;
    InstantiateGenericTypedConstants(instance);
    TypeRecord* generic = instance->gen.genericType;
    if (!generic || !ExpandableForm(generic->form) || IsOpenGenericInstType(instance)) return instance;
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, instance);
    if (!list) return instance;
    TypeRecord* expanded = ApplyTypeReplaceInType(&list, generic);
    if (expanded == generic) return instance;
    instance->inst.resolved = expanded;
    SetTypeSizeAndAlignCode(instance, expanded->size, static_cast<std::uint8_t>(expanded->align & 0x0F));
    return expanded;
}

TypeRecord* GetInstantiatedType(TypeRecord* instance) { return InstantiateGenericType(instance); }

TypeRecord* ImportGenericInstType(TypeRecord* instance, int mode) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    TypeRecord* local = instance;
    if (instance->inst.instUnit != symtabState.curUnit) {
        local = MakeGenericInstType(instance->gen.genericType, instance->gen.typeArgs, 0);
        if (!local->inst.resolved) local->inst.resolved = instance->inst.resolved;
    }
    return mode == 0 ? local : InstantiateGenericType(local);
}

void UpdateInstantiatedTypeFlag(TypeRecord* instance, std::uint32_t flag) {
    if (InstanceEntry* e = EntryOf(instance)) e->flags |= flag;
}

std::uint32_t InstantiatedTypeFlags(const TypeRecord* instance) {
    const InstanceEntry* e = EntryOf(instance);
    return e ? e->flags : 0;
}

namespace {

int OpenTestByForm(const OpenTestVisit* here, const TypeRecord* type) {
    if (possibleGenericType[type->form] && type->gen.typeArgs && OpenTestArgs(here, type->gen.typeArgs)) return 1;
    switch (type->form) {
        case kFormPointer: return IsOpenConstructedTypeCore(here, type->ptr.baseType);
        case kFormFile:
        case kFormText: return IsOpenConstructedTypeCore(here, type->file.elementType);
        case kFormDynArray:
            return type->dyn.arrayType ? IsOpenConstructedTypeCore(here, type->dyn.arrayType->arr.elementType) : 0;
        case kFormProcedure: {
            if (IsOpenConstructedTypeCore(here, type->proc.resultType)) return 1;
            for (const Symbol* p = type->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult;
                 p = p->next)
                if (IsOpenConstructedTypeCore(here, p->type)) return 1;
            return 0;
        }
        case kFormSet: return IsOpenConstructedTypeCore(here, type->set.elementType);
        case kFormArray: return IsOpenConstructedTypeCore(here, type->arr.elementType);
        case kFormTypeParam: return 1;
        case kFormInstantiated: return OpenTestArgs(here, type->gen.typeArgs);
        default: return 0;
    }
}

}  // namespace

int IsOpenConstructedTypeCore(const OpenTestVisit* visited, const TypeRecord* type) {
    if (!type) return 0;
    for (const OpenTestVisit* v = visited; v; v = v->outer)
        if (v->type == type) return 0;
    if (type->form >= kFormCount) InternalError("G", kGOpenTestForm);
    if (!visited) {
        std::unordered_set<const TypeRecord*> closed;
        const OpenTestVisit root{nullptr, type, &closed};
        return OpenTestByForm(&root, type);
    }
    if (visited->closed->count(type)) return 0;
    const OpenTestVisit here{visited, type, visited->closed};
    if (OpenTestByForm(&here, type)) return 1;
    visited->closed->insert(type);
    return 0;
}

int IsOpenConstructedType(const TypeRecord* type) { return IsOpenConstructedTypeCore(nullptr, type); }

int IsOpenConstructedGenericTypeArgs(const TypeList* list) {
    std::unordered_set<const TypeRecord*> closed;
    const OpenTestVisit root{nullptr, nullptr, &closed};
    return OpenTestArgs(&root, list);
}

int IsOpenGenericInstType(const TypeRecord* type) {
    return type && type->form == kFormInstantiated ? IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) : 0;
}

int IsOpenInstantiatedType(const TypeRecord* type) {
    if (!type || !possibleGenericType[type->form]) return 0;
    return type->gen.typeParams || IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) ? 1 : 0;
}

int IsClosedInstantiatedType(const TypeRecord* type) {
    if (!type || !possibleGenericType[type->form]) return 0;
    return !type->gen.typeParams && !IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) ? 1 : 0;
}

void EnterAnonymousGenericType(TypeRecord* type) {
    if (!IsAnonymousGenericType(type)) anonymousGenericTypes.push_back(type);
}

int IsAnonymousGenericType(const TypeRecord* type) {
    for (const TypeRecord* t : anonymousGenericTypes)
        if (t == type) return 1;
    return 0;
}

void InstallGenericServices() {
    lookupServices.instantiateGenericType = InstantiateGenericType;
    lookupServices.enterGenInstToTypeReplaceList = EnterGenInstToTypeReplaceList;
    lookupServices.applyTypeReplace = ApplyTypeReplaceInType;
    lookupServices.identicalTypeArgs = [](TypeList* a, TypeList* b) { return IdenticalGenericTypeArgs(a, b); };
    lookupServices.makeGenericInstType = [](TypeRecord* g, TypeList* args) { return MakeGenericInstType(g, args, 0); };
    InstallGenericIdentityServices();
    InstallMemberCorrespondence();
    InstallRankServices();
}

void ResetGenericInstances() {
    instances.clear();
    instanceHeights.clear();
    anonymousGenericTypes.clear();
    ResetGenericConstants();
}
