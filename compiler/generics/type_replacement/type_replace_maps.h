#pragma once
// Type-replace maps: the replacements of a type cloning or instantiation held in a pointer hash
// map, in a list of the map's own or in a caller's list, searched outwards along a chain of
// maps. The five operations are slots that a caller may replace; everybody calls them through
// the map. Keys are canonical types, as in the lists.

#include "type_replace_lists.h"

struct AllocatorTable;
struct PtrHashedMap;

struct TRMap {
    TRMap* outer;  // searched after this map; set by the caller after initialisation
    const AllocatorTable* ownerAllocator;
    const AllocatorTable* allocator;  // records and the hash table come from it
    TypeReplaceList* ownList;
    TypeReplaceList** list;  // &ownList, a caller's head, or null when hashed
    PtrHashedMap* hash;      // canonical old type -> record, or null
    TypeReplaceRec* (*findRec)(TRMap* map, TypeRecord* type);
    TypeRecord* (*findType)(TRMap* map, TypeRecord* type);
    void (*remove)(TRMap* map, TypeRecord* type);
    TypeReplaceRec* (*enterRec)(TRMap* map, TypeRecord* oldType, TypeRecord* newType);
    TypeReplaceRec* (*enter)(TRMap* map, TypeRecord* oldType, TypeRecord* newType);
};

void TRMapInitHash(TRMap* map, const AllocatorTable* allocator);
void TRMapInitNoHash(TRMap* map, const AllocatorTable* allocator);
void TRMapInitForList(TRMap* map, const AllocatorTable* allocator, TypeReplaceList** head);
TRMap* AllocTRMapHash(const AllocatorTable* allocator, TRMap** out);
void TRMapFinalize(TRMap* map);

// The record's replacement when the map's findRec finds one, else the type as passed.
TypeRecord* TRMapReplaceType(TRMap* map, TypeRecord* type);
// The pairwise walks, each pair through the map's enter.
void TRMapEnterTypeSymbols(TRMap* map, Symbol* symbolsA, Symbol* symbolsB);
void TRMapEnterTypeLists(TRMap* map, TypeList* typesA, TypeList* typesB);
void TRMapEnterTypeParamsAndTypeArgs(TRMap* map, Symbol* typeParams, TypeList* typeArgs);
void TRMapEnterTypeArgsAndTypeParams(TRMap* map, TypeList* typeArgs, Symbol* typeParams);

// The defaults of the five slots.
TypeReplaceRec* TRMapFindRecOrg(TRMap* map, TypeRecord* type);
TypeRecord* TRMapFindTypeOrg(TRMap* map, TypeRecord* type);
void TRMapRemoveOrg(TRMap* map, TypeRecord* type);
TypeReplaceRec* TRMapEnterRecOrg(TRMap* map, TypeRecord* oldType, TypeRecord* newType);
TypeReplaceRec* TRMapEnterOrg(TRMap* map, TypeRecord* oldType, TypeRecord* newType);

// The map the layout and the routine-type copier carry through a calculation: a map over a list
// in the unit temporary zone, which also tells whether copied method types turn a const
// parameter into a var parameter where its replaced type is passed by reference. A zero-filled
// one is empty.
struct TypeReplaceMap : TRMap {
    int constParToVarPar;

    TypeReplaceMap() = default;
    // A copy of a map over its own list reads the copy's own list.
    TypeReplaceMap(const TypeReplaceMap& other) : TRMap(other), constParToVarPar(other.constParToVarPar) {
        if (other.list == &other.ownList) list = &ownList;
    }
    TypeReplaceMap& operator=(const TypeReplaceMap& other) {
        static_cast<TRMap&>(*this) = other;
        constParToVarPar = other.constParToVarPar;
        if (other.list == &other.ownList) list = &ownList;
        return *this;
    }
};

// An empty map with its own list.
void TRMapInitNoHash(TypeReplaceMap* map);
// A map over the caller's list at head, which receives what is entered.
void TRMapInitForList(TypeReplaceMap* map, TypeReplaceList** head);
// Enters from -> to through the map's enter.
void TRMapAdd(TRMap* map, TypeRecord* from, TypeRecord* to);
// Non-zero when neither the map nor an outer one holds a record (a null map is empty).
int TRMapIsEmpty(const TRMap* map);
// The list the map's records are in, or null when it has none.
TypeReplaceList* TRMapList(const TRMap* map);
// The record of one type parameter through findRec, else a record of a list of the chain that
// replaces the parameter a copy was made from; null when there is none.
TypeReplaceRec* TRMapFindParamRec(TRMap* map, const TypeRecord* param);
// That record's replacement, or null.
TypeRecord* TRMapReplace(TRMap* map, const TypeRecord* param);
// Adds the generic type's parameters mapped to the arguments.
void TRMapEnterTypeArgs(TRMap* map, TypeRecord* genericType, TypeList* args);
