// Type-replace lists: canonical keys, entering, finding and removing replacements, the pairwise
// walks and copies.

#include "type_replace_lists.h"

#include <cstdint>

#include "generic_instances.h"
#include "generic_param_lists.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

TypeReplaceRec* NewTypeReplaceRec(TypeRecord* oldType, TypeRecord* newType) {
    auto* rec =
        static_cast<TypeReplaceRec*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(TypeReplaceRec))));
    rec->oldType = oldType;
    rec->newType = newType;
    return rec;
}

// Enters oldType -> newType into the list at head, resolving newType through the records from
// earlier onwards: the whole list for a single entry, the records made before a pairwise walk for
// the pairs of the walk, which replace all at once (so that K -> V, V -> K swaps the two).
void EnterTypeReplaceListOver(TypeReplaceList** head, TypeReplaceList* earlier, TypeRecord* oldType,
                              TypeRecord* newType) {
    if (!newType) {
        RemoveFromTypeReplaceList(head, oldType);
        return;
    }
    TypeRecord* key = CanonicalReplaceType(oldType);
    if (key == CanonicalReplaceType(newType)) return;
    if (FindTypeReplaceRec(*head, key)) return;
    TypeReplaceRec* rec = NewTypeReplaceRec(key, FindNewType(earlier, newType));
    rec->next = *head;
    *head = rec;
}

// Pushes a pair as given: the parameters of a generic type mapped by position need neither the
// canonical key nor the duplicate test, and a later pair of one parameter (an inner generic
// type's) must be found before an earlier one.
void PushTypeReplacePair(TypeReplaceList** head, TypeRecord* from, TypeRecord* to) {
    TypeReplaceRec* rec = NewTypeReplaceRec(from, to);
    rec->next = *head;
    *head = rec;
}

// Depth of generic types nested in generic types that a full argument list may cover.
constexpr int kMaxGenericNesting = 16;

bool HasTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The generic type whose parameters a type can name: the owner of a type parameter, else the
// type or the nearest enclosing type with parameters.
TypeRecord* DeclaringGenericType(TypeRecord* type) {
    if (type->form == kFormTypeParam) return type->param.owner;
    for (TypeRecord* t = type; t; t = t->outerType)
        if (HasTypeParams(t)) return t;
    return nullptr;
}

}  // namespace

TypeRecord* CanonicalReplaceType(TypeRecord* type) {
    if (type && type->typeSym && type->typeSym->type) return type->typeSym->type;
    return type;
}

TypeRecord* TypeReplaceRecType(const TypeReplaceRec* rec) {
    return rec->newTypeSym ? rec->newTypeSym->type : rec->newType;
}

TypeReplaceRec* FindTypeReplaceRec(TypeReplaceList* list, TypeRecord* type) {
    if (!type) return nullptr;
    TypeRecord* key = CanonicalReplaceType(type);
    for (TypeReplaceRec* rec = list; rec; rec = rec->next)
        if (rec->oldType == key) return rec;
    return nullptr;
}

TypeRecord* FindNewType(TypeReplaceList* list, TypeRecord* type) {
    if (!type) return nullptr;
    TypeReplaceRec* rec = FindTypeReplaceRec(list, type);
    return rec ? TypeReplaceRecType(rec) : CanonicalReplaceType(type);
}

void RemoveFromTypeReplaceList(TypeReplaceList** head, TypeRecord* type) {
    TypeRecord* key = CanonicalReplaceType(type);
    for (TypeReplaceRec** link = head; *link; link = &(*link)->next)
        if ((*link)->oldType == key) {
            *link = (*link)->next;
            return;
        }
}

void EnterTypeReplaceList(TypeReplaceList** head, TypeRecord* oldType, TypeRecord* newType) {
    EnterTypeReplaceListOver(head, *head, oldType, newType);
}

void EnterTypeSymbolsToTypeReplaceList(TypeReplaceList** head, Symbol* symbolsA, Symbol* symbolsB) {
    TypeReplaceList* earlier = *head;
    for (; symbolsA && symbolsB; symbolsA = symbolsA->next, symbolsB = symbolsB->next)
        EnterTypeReplaceListOver(head, earlier, symbolsA->type, symbolsB->type);
}

void EnterTypeListsToTypeReplaceList(TypeReplaceList** head, TypeList* typesA, TypeList* typesB) {
    TypeReplaceList* earlier = *head;
    for (; typesA && typesB; typesA = typesA->next, typesB = typesB->next)
        EnterTypeReplaceListOver(head, earlier, typesA->type, typesB->type);
}

void EnterTypeParamsAndTypeArgsToTypeReplaceList(TypeReplaceList** head, Symbol* typeParams, TypeList* typeArgs) {
    TypeReplaceList* earlier = *head;
    for (; typeParams && typeArgs; typeParams = typeParams->next, typeArgs = typeArgs->next)
        EnterTypeReplaceListOver(head, earlier, typeParams->type, typeArgs->type);
}

void EnterGenInstToTypeReplaceList(TypeReplaceList** head, TypeRecord* instance) {
    if (!instance || !possibleGenericType[instance->form]) return;
    if (instance->form != kFormInstantiated && !instance->gen.typeArgs) return;
    TypeRecord* generic = instance->gen.genericType;
    if (!generic) return;
    Symbol* params = nullptr;
    if (possibleGenericType[generic->form])
        params = generic->gen.typeParams;
    else if (generic->outerType && possibleGenericType[generic->outerType->form])
        params = generic->outerType->gen.typeParams;
    else
        return;
    EnterTypeParamsAndTypeArgsToTypeReplaceList(head, params, instance->gen.typeArgs);
}

TypeReplaceList* CloneTypeReplaceList(TypeReplaceList* list) {
    TypeReplaceList* head = nullptr;
    TypeReplaceList** tail = &head;
    for (; list; list = list->next) {
        TypeReplaceRec* rec = NewTypeReplaceRec(list->oldType, list->newType);
        rec->newTypeSym = list->newTypeSym;
        *tail = rec;
        tail = &rec->next;
    }
    return head;
}

int TypeReplaceListIsEmpty(TypeReplaceList* list) { return list ? 0 : 1; }

TypeReplaceRec* FindTypeParamReplaceRec(TypeReplaceList* list, const TypeRecord* param) {
    if (TypeReplaceRec* rec = FindTypeReplaceRec(list, const_cast<TypeRecord*>(param))) return rec;
    // A copy of a parameter (the parameters in force given to a type written in generic code)
    // stands for the parameter it was copied from.
    for (TypeReplaceRec* rec = list; rec; rec = rec->next)
        if (SameTypeParam(rec->oldType, param)) return rec;
    return nullptr;
}

TypeRecord* TypeReplacement(TypeReplaceList* list, const TypeRecord* param) {
    TypeReplaceRec* rec = FindTypeParamReplaceRec(list, param);
    return rec ? TypeReplaceRecType(rec) : nullptr;
}

void EnterTypeArgsToTypeReplaceList(TypeReplaceList** list, TypeRecord* genericType, TypeList* args) {
    if (!genericType || !possibleGenericType[genericType->form]) return;
    // A full argument list holds the arguments of the generic enclosing types first.
    TypeRecord* levels[kMaxGenericNesting];
    int count = 0;
    for (TypeRecord* t = genericType; t && count < kMaxGenericNesting; t = t->outerType)
        if (HasTypeParams(t)) levels[count++] = t;
    std::int32_t total = 0;
    for (int i = 0; i < count; ++i) total += CountGenericParamList(levels[i]->gen.typeParams);
    if (CountTypeList(args) < total) count = count ? 1 : 0;  // the type's own arguments only
    if (count == 1 && IdenticalGenericTypeArgsAndParams(args, genericType->gen.typeParams)) return;
    for (int i = count - 1; i >= 0; --i)
        for (Symbol* p = levels[i]->gen.typeParams; p && args; p = p->next, args = args->next)
            if (p->type != args->type) PushTypeReplacePair(list, p->type, args->type);
}

TypeReplaceList* BuildParamsInForceReplaceList(Symbol* paramsInForce, TypeRecord* type) {
    if (!paramsInForce || !type) return nullptr;
    TypeRecord* generic = DeclaringGenericType(type);
    if (!generic) return nullptr;
    TypeReplaceList* list = nullptr;
    Symbol* to = paramsInForce;
    for (Symbol* from = generic->gen.typeParams; from && to; from = from->next, to = to->next)
        if (from->type != to->type) PushTypeReplacePair(&list, from->type, to->type);
    return list;
}

void InstallTypeReplaceLists() {
    typeCheckServices.cloneTypeReplaceList = CloneTypeReplaceList;
    typeCheckServices.typeReplaceListIsEmpty = TypeReplaceListIsEmpty;
}
