// Type replacements between a type and its generic ancestors.

#include "ancestor_type_replacements.h"

#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

namespace {

// Guards the walks against a chain of ancestors or containers that reaches itself.
constexpr int kReplacementDepthLimit = 256;

// An instance, or a type carrying arguments, stands for its generic type.
TypeRecord* AtrGenericOf(TypeRecord* type) {
    if (!type) return nullptr;
    if (type->form == kFormInstantiated) return type->gen.genericType;
    if (possibleGenericType[type->form] && type->gen.typeArgs && type->gen.genericType) return type->gen.genericType;
    return type;
}

bool AtrMatches(TypeRecord* type, TypeRecord* generic) {
    TypeRecord* g = AtrGenericOf(type);
    return g && (g == generic || (g->typeSym && g->typeSym == generic->typeSym));
}

TypeRecord* AtrAncestor(TypeRecord* type) {
    return type && (typeDesc[type->form] & kTdStructured) ? type->st.ancestor : nullptr;
}

bool AtrReaches(TypeRecord* type, TypeRecord* generic) {
    int depth = 0;
    for (TypeRecord* s = type; s && depth < kReplacementDepthLimit; s = AtrAncestor(AtrGenericOf(s)), ++depth)
        if (AtrMatches(s, generic)) return true;
    return false;
}

}  // namespace

TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance) {
    if (!list || !instance) return instance;
    TypeRecord* generic = instance->gen.genericType;
    if (!generic) return instance;
    TypeRecord* holder = possibleGenericType[generic->form] ? generic : generic->outerType;
    Symbol* params = holder && possibleGenericType[holder->form] ? holder->gen.typeParams : nullptr;
    TypeReplaceList* made = nullptr;
    TypeList* a = instance->gen.typeArgs;
    for (Symbol* p = params; p && a; p = p->next, a = a->next)
        EnterTypeReplaceList(&made, p->type, ApplyTypeReplaceInType(list, a->type));
    *list = made;
    return generic;
}

void ApplyTypeReplaceList(TypeReplaceList** a, TypeReplaceList** b) {
    if (!a) return;
    TypeReplaceList* head = nullptr;
    TypeReplaceList** tail = &head;
    for (TypeReplaceRec* r = *a; r; r = r->next) {
        auto* rec = static_cast<TypeReplaceRec*>(HZAllocAligned(utmpZone, sizeof(TypeReplaceRec)));
        rec->next = nullptr;
        rec->oldType = r->oldType;
        rec->newType = ApplyTypeReplaceInType(b, TypeReplaceRecType(r));
        rec->newTypeSym = nullptr;
        *tail = rec;
        tail = &rec->next;
    }
    *a = head;
}

TypeReplaceList* BuildTypeReplaceList(TypeRecord* type, TypeRecord* generic) {
    generic = AtrGenericOf(generic);
    if (!type || !generic) return nullptr;
    TypeRecord* start = nullptr;
    int depth = 0;
    for (TypeRecord* x = type; x && depth < kReplacementDepthLimit; x = x->outerType, ++depth)
        if (AtrReaches(x, generic)) {
            start = x;
            break;
        }
    if (!start) return nullptr;
    TypeReplaceList* list = nullptr;
    depth = 0;
    for (TypeRecord* s = start; s && depth < kReplacementDepthLimit; ++depth) {
        TypeRecord* g = s;
        if (s->form == kFormInstantiated) {
            g = ApplyAndUpdateTypeReplaceListByGenericInstArgs(&list, s);
        } else if (possibleGenericType[s->form] && s->gen.typeArgs && s->gen.genericType) {
            g = s->gen.genericType;
            TypeReplaceList* made = nullptr;
            EnterTypeParamsAndTypeArgsToTypeReplaceList(&made, g->gen.typeParams, s->gen.typeArgs);
            if (list) ApplyTypeReplaceList(&made, &list);
            list = made;
        }
        if (AtrMatches(g, generic)) break;
        s = AtrAncestor(g);
    }
    return list;
}

TypeList* MakeTypeArgsFromGenericTypeAndTRL(TypeRecord* generic, TypeReplaceList* list) {
    if (!generic || !possibleGenericType[generic->form]) return nullptr;
    TypeReplaceList* copy = CloneTypeReplaceList(list);
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (Symbol* p = generic->gen.typeParams; p; p = p->next) {
        *tail = NewTypeList(ApplyTypeReplaceInType(&copy, p->type));
        tail = &(*tail)->next;
    }
    return head;
}

TypeList* MakeTypeArgsFromGenericTypeAndTRM(TypeRecord* generic, TRMap* map) {
    if (!generic || !possibleGenericType[generic->form]) return nullptr;
    TRMap local;
    TRMapInitNoHash(&local, &HeapAllocator);
    local.outer = map;
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (Symbol* p = generic->gen.typeParams; p; p = p->next) {
        // A parameter's replacement is its record's, found along the chain of maps.
        TypeRecord* to = TRMapReplace(&local, p->type);
        *tail = NewTypeList(to ? to : p->type);
        tail = &(*tail)->next;
    }
    TRMapFinalize(&local);
    return head;
}
