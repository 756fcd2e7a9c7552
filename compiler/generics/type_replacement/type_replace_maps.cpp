// Type-replace maps in their three forms, the default operations of their slots, and the small
// interface of the maps the layout and the routine-type copier carry.

#include "type_replace_maps.h"

#include <cstring>

#include "memory.h"
#include "pointer_containers.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Holds old-to-new type records in a hash, in the map's own list or in a caller's list, and looks
// them up through the chain of outer maps. An initialiser picks the form and fills the five slots;
// after that, entering and looking up mostly go through the slots. Lookups walk outwards, while
// storing and removing touch the one map they are given. The default enter drops entries that
// would change nothing and resolves the new type through the map before it stores a record. The
// outer link has to be set after initialisation, because initialising zeroes the map.
void ClearTRMap(TRMap* map, const AllocatorTable* allocator) {
    std::memset(static_cast<void*>(map), 0, sizeof(TRMap));
    map->ownerAllocator = allocator;
    map->allocator = allocator;
    map->findRec = TRMapFindRecOrg;
    map->findType = TRMapFindTypeOrg;
    map->remove = TRMapRemoveOrg;
    map->enterRec = TRMapEnterRecOrg;
    map->enter = TRMapEnterOrg;
}

// The first record of this one map (outer maps aside) whose key is the canonical key.
TypeReplaceRec* FindInOneTRMap(const TRMap* map, TypeRecord* key) {
    // A hashed map answers from its hash alone, even on a miss; the list is read just when there
    // is no hash.
    if (map->hash) return static_cast<TypeReplaceRec*>(FindInPtrHashedMap(map->hash, key));
    for (TypeReplaceRec* rec = map->list ? *map->list : nullptr; rec; rec = rec->next)
        if (rec->oldType == key) return rec;
    return nullptr;
}

// A new record, in the hash and at the head of the list as the form has them.
TypeReplaceRec* StoreTRMapRec(TRMap* map, TypeRecord* oldType, TypeRecord* newType) {
    auto* rec = static_cast<TypeReplaceRec*>(
        map->allocator->alloc(map->allocator, static_cast<std::int32_t>(sizeof(TypeReplaceRec))));
    rec->next = nullptr;
    rec->oldType = oldType;
    rec->newType = newType;
    rec->newTypeSym = nullptr;
    if (map->hash) EnterPtrHashedMap(map->hash, oldType, rec);
    // Putting the record at the head makes the newest one win when a key is stored twice, since
    // the search starts there.
    if (map->list) {
        rec->next = *map->list;
        *map->list = rec;
    }
    return rec;
}

bool TRMapHoldsNone(const TRMap* map) {
    if (map->list && *map->list) return false;
    return !map->hash || CountItemsInPtrHashedMap(map->hash) == 0;
}

}  // namespace

void TRMapInitHash(TRMap* map, const AllocatorTable* allocator) {
    ClearTRMap(map, allocator);
    // The list stays null in this form, so TRMapList gives null and TRMapEnterTypeArgs adds
    // nothing.
    map->hash = NewPtrHashedMap(allocator);
}

void TRMapInitNoHash(TRMap* map, const AllocatorTable* allocator) {
    ClearTRMap(map, allocator);
    // This pointer leads into the map itself, so a plain byte copy of the map would go on using
    // the original's list.
    map->list = &map->ownList;
}

void TRMapInitForList(TRMap* map, const AllocatorTable* allocator, TypeReplaceList** head) {
    ClearTRMap(map, allocator);
    // Records already in the caller's list are found at once, and the head must outlive the map.
    map->list = head;
}

TRMap* AllocTRMapHash(const AllocatorTable* allocator, TRMap** out) {
    auto* map = static_cast<TRMap*>(allocator->alloc(allocator, static_cast<std::int32_t>(sizeof(TRMap))));
    TRMapInitHash(map, allocator);
    *out = map;
    return map;
}

// All memory of a map belongs to its allocator's zone.
void TRMapFinalize(TRMap*) {}

TypeRecord* TRMapReplaceType(TRMap* map, TypeRecord* type) {
    TypeReplaceRec* rec = map->findRec(map, type);
    return rec ? TypeReplaceRecType(rec) : type;
}

void TRMapEnterTypeSymbols(TRMap* map, Symbol* symbolsA, Symbol* symbolsB) {
    // The walk ends with the shorter chain; surplus symbols on either side are ignored.
    for (; symbolsA && symbolsB; symbolsA = symbolsA->next, symbolsB = symbolsB->next)
        map->enter(map, symbolsA->type, symbolsB->type);
}

void TRMapEnterTypeLists(TRMap* map, TypeList* typesA, TypeList* typesB) {
    for (; typesA && typesB; typesA = typesA->next, typesB = typesB->next) map->enter(map, typesA->type, typesB->type);
}

void TRMapEnterTypeParamsAndTypeArgs(TRMap* map, Symbol* typeParams, TypeList* typeArgs) {
    for (; typeParams && typeArgs; typeParams = typeParams->next, typeArgs = typeArgs->next)
        map->enter(map, typeParams->type, typeArgs->type);
}

void TRMapEnterTypeArgsAndTypeParams(TRMap* map, TypeList* typeArgs, Symbol* typeParams) {
    // With the arguments as keys, two parameters given the same argument collide: for T, U and
    // Integer, Integer the default enter keeps Integer -> T and refuses Integer -> U.
    for (; typeParams && typeArgs; typeParams = typeParams->next, typeArgs = typeArgs->next)
        map->enter(map, typeArgs->type, typeParams->type);
}

TypeReplaceRec* TRMapFindRecOrg(TRMap* map, TypeRecord* type) {
    if (!type) return nullptr;
    TypeRecord* key = CanonicalReplaceType(type);
    // The innermost map is asked first, so its record hides one for the same key further out.
    for (TRMap* m = map; m; m = m->outer)
        if (TypeReplaceRec* rec = FindInOneTRMap(m, key)) return rec;
    return nullptr;
}

TypeRecord* TRMapFindTypeOrg(TRMap* map, TypeRecord* type) {
    // Calls the default search directly, so a caller that replaces findRec does not change this
    // function.
    TypeReplaceRec* rec = TRMapFindRecOrg(map, type);
    return rec ? TypeReplaceRecType(rec) : nullptr;
}

void TRMapRemoveOrg(TRMap* map, TypeRecord* type) {
    // Only this map loses its record; one in an outer map is still found afterwards.
    TypeRecord* key = CanonicalReplaceType(type);
    if (map->hash) RemoveItemFromPtrHashedMap(map->hash, key);
    if (map->list) RemoveFromTypeReplaceList(map->list, key);
}

TypeReplaceRec* TRMapEnterRecOrg(TRMap* map, TypeRecord* oldType, TypeRecord* newType) {
    // Stores without any check, so oldType must already be canonical: the searches compare key
    // pointers and would miss another form of the type.
    return StoreTRMapRec(map, oldType, newType);
}

TypeReplaceRec* TRMapEnterOrg(TRMap* map, TypeRecord* oldType, TypeRecord* newType) {
    // Entering a null replacement means removal. Null is returned for this, for a type mapped to
    // itself and for a key that is already known.
    if (!newType) {
        map->remove(map, oldType);
        return nullptr;
    }
    TypeRecord* key = CanonicalReplaceType(oldType);
    if (key == CanonicalReplaceType(newType)) return nullptr;
    // The first entry for a key wins, and a record in an outer map counts as well.
    if (map->findRec(map, key)) return nullptr;
    // The new type is itself replaced first: with T -> Integer present, entering U -> T stores U
    // -> Integer. Records stored earlier are not rewritten.
    TypeRecord* replacement = map->findType(map, newType);
    if (!replacement) replacement = map->list && !map->hash ? CanonicalReplaceType(newType) : newType;
    return StoreTRMapRec(map, key, replacement);
}

// ---- the maps carried by the layout and the routine-type copier ----------------------------

void TRMapInitNoHash(TypeReplaceMap* map) {
    TRMapInitNoHash(map, &UnitTempAllocator);
    // The shared initialiser clears just the TRMap part, so this field needs its own reset.
    map->constParToVarPar = 0;
}

void TRMapInitForList(TypeReplaceMap* map, TypeReplaceList** head) {
    TRMapInitForList(map, &UnitTempAllocator, head);
    map->constParToVarPar = 0;
}

void TRMapAdd(TRMap* map, TypeRecord* from, TypeRecord* to) { map->enter(map, from, to); }

int TRMapIsEmpty(const TRMap* map) {
    for (const TRMap* m = map; m; m = m->outer)
        if (!TRMapHoldsNone(m)) return 0;
    return 1;
}

TypeReplaceList* TRMapList(const TRMap* map) { return map && map->list ? *map->list : nullptr; }

TypeReplaceRec* TRMapFindParamRec(TRMap* map, const TypeRecord* param) {
    // This also catches a null map before its slot is called.
    if (TRMapIsEmpty(map)) return nullptr;
    if (TypeReplaceRec* rec = map->findRec(map, const_cast<TypeRecord*>(param))) return rec;
    for (TRMap* m = map; m; m = m->outer)
        if (TypeReplaceRec* rec = FindTypeParamReplaceRec(TRMapList(m), param)) return rec;
    return nullptr;
}

TypeRecord* TRMapReplace(TRMap* map, const TypeRecord* param) {
    TypeReplaceRec* rec = TRMapFindParamRec(map, param);
    return rec ? TypeReplaceRecType(rec) : nullptr;
}

void TRMapEnterTypeArgs(TRMap* map, TypeRecord* genericType, TypeList* args) {
    // Writes straight to the list and bypasses the enter slot, so a replaced enter does not see
    // these pairs.
    if (map->list) EnterTypeArgsToTypeReplaceList(map->list, genericType, args);
}
