// Type-replace maps over type-replace lists.

#include "type_replace_maps.h"

#include "type_records.h"
#include "type_replace_lists.h"

void TRMapInitNoHash(TypeReplaceMap* map) {
    map->list = nullptr;
    map->constParToVarPar = 0;
}

void TRMapInitForList(TypeReplaceMap* map, TypeReplaceList* list) {
    map->list = list;
    map->constParToVarPar = 0;
}

void TRMapAdd(TypeReplaceMap* map, TypeRecord* from, TypeRecord* to) {
    EnterTypeSymbolsToTypeReplaceList(&map->list, from, to);
}

int TRMapIsEmpty(const TypeReplaceMap* map) { return !map || !map->list; }

TypeRecord* TRMapReplace(const TypeReplaceMap* map, const TypeRecord* param) {
    return map ? TypeReplacement(map->list, param) : nullptr;
}

TypeRecord* ApplyTypeReplaceInTypeM(TypeReplaceMap* map, TypeRecord* type) {
    if (TRMapIsEmpty(map)) return type;
    return ApplyTypeReplaceInType(&map->list, type);
}

TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgsM(TypeReplaceMap* enclosing, TypeReplaceMap* map,
                                                            TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    TypeList* args = instance->gen.typeArgs;
    if (!TRMapIsEmpty(enclosing)) {
        TypeList* head = nullptr;
        TypeList** tail = &head;
        for (TypeList* a = args; a; a = a->next) {
            *tail = NewTypeList(ApplyTypeReplaceInTypeM(enclosing, a->type));
            tail = &(*tail)->next;
        }
        args = head;
    }
    TRMapEnterTypeArgs(map, instance->gen.genericType, args);
    return instance->gen.genericType;
}

void TRMapEnterTypeArgs(TypeReplaceMap* map, TypeRecord* genericType, TypeList* args) {
    EnterTypeArgsToTypeReplaceList(&map->list, genericType, args);
}

void TRMapFinalize(TypeReplaceMap* map) { map->list = nullptr; }
