// Type-replace lists and maps applied through the type copier: the list and map contexts, the
// operations on types, type lists and generic types, and the lists rebuilt through instances.

#include "type_replace_application.h"

#include <cstdint>

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "type_clones.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Applies type replacements by running the type copier under a context whose callbacks look
// replacements up in a map. The list operations wrap their list in a temporary map, while the map
// operations use the caller's map or a local one chained to it. CloneUnderMap and
// CloneListUnderMap do the copying, and the remaining functions build on them to rebuild lists,
// argument lists and instances. Since copies are recorded back while the copier runs, functions
// that receive a list by value work on a clone of it.
bool CanCarryGenerics(const TypeRecord* t) { return t && possibleGenericType[t->form]; }

// The record of a type in the context's map; a copy of a type parameter (made for the parameters
// in force in generic code) is found through the parameter it was copied from.
TypeReplaceRec* FindRecOrParamCopyCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    TRMap* map = ctx->replaceMap;
    if (!map || !type) return nullptr;
    // An exact record wins; the search by original parameter is only a fallback, and only for type
    // parameters.
    if (TypeReplaceRec* rec = map->findRec(map, type)) return rec;
    if (type->form != kFormTypeParam) return nullptr;
    return TRMapFindParamRec(map, type);
}

// The context of the list and map operations: the declaration in progress owns the symbols of
// copies; nothing is instantiated.
void InitReplaceContext(CloneTypeContext* ctx, TRMap* map) {
    // The context is initialised before its fields are set, so that the callbacks and the map
    // assigned below stay in force.
    InitCloneTypeContext(ctx);
    ctx->symbolOwner = symtabState.declType;
    ctx->replaceMap = map;
    ctx->replaceType = GenericReplaceTypeCallBack;
    ctx->findReplaceRec = FindRecOrParamCopyCallBack;
    ctx->recordNewType = RecordNewTypeCallBack;
}

// A negative size marks an array as open. The record is read without a null test, so callers of
// CloneUnderMap rule out null first.
bool IsOpenArray(const TypeRecord* t) { return t->form == kFormArray && t->size < 0; }

TypeRecord* CloneUnderMap(TRMap* map, TypeRecord* type) {
    CloneTypeContext ctx;
    InitReplaceContext(&ctx, map);
    // An open array at the top level is rebuilt by hand: only its element type goes through the
    // copier, and the index type is reused as it is.
    TypeRecord* result = IsOpenArray(type) ? NewOpenArray2(CloneType(&ctx, type->arr.elementType), type->arr.indexType)
                                           : CloneType(&ctx, type);
    FinalizeCloneTypeContext(&ctx);
    return result;
}

// The elements share one context and one map, so they are all replaced under the same records.
TypeList* CloneListUnderMap(TRMap* map, TypeList* types) {
    CloneTypeContext ctx;
    InitReplaceContext(&ctx, map);
    TypeList* result = CloneTypeListTypes(&ctx, types);
    FinalizeCloneTypeContext(&ctx);
    return result;
}

// A map over the list at head, or an empty heap map when there is no list.
void InitMapOverList(TRMap* map, TypeReplaceList** head) {
    // The list is passed by the address of its head, so records added during copying can reach the
    // caller's list.
    if (head)
        TRMapInitForList(map, &UnitTempAllocator, head);
    else
        TRMapInitNoHash(map, &HeapAllocator);
}

// The parameters an instance's arguments stand for: its generic type's, or its container's when
// the generic type's form carries none.
Symbol* ParamsOfInstanceGeneric(TypeRecord* generic) {
    // The generic type must not be null, since its outer type is read when its own form carries no
    // parameters. Without a suitable container the result is null, and the loops over it do
    // nothing.
    TypeRecord* holder = CanCarryGenerics(generic) ? generic : generic->outerType;
    return CanCarryGenerics(holder) ? holder->gen.typeParams : nullptr;
}

}  // namespace

TypeRecord* ApplyTypeReplaceInType(TypeReplaceList** list, TypeRecord* type) {
    // With nothing to replace, no copy is made, so callers may compare the result with the
    // argument to see whether it changed.
    if (!list || !*list || !type) return type;
    TRMap map;
    TRMapInitForList(&map, &UnitTempAllocator, list);
    TypeRecord* result = CloneUnderMap(&map, type);
    TRMapFinalize(&map);
    return result;
}

TypeRecord* ApplyTypeReplaceInTypeM(TRMap* map, TypeRecord* type) {
    if (!type || TRMapIsEmpty(map)) return type;
    return CloneUnderMap(map, type);
}

// Unlike ReplaceTypesInTypeListM, this has no early return: even an empty list of replacements
// yields a copied type list.
TypeList* ReplaceTypesInTypeList(TypeReplaceList** list, TypeList* types) {
    TRMap map;
    InitMapOverList(&map, list);
    TypeList* result = CloneListUnderMap(&map, types);
    TRMapFinalize(&map);
    return result;
}

TypeList* ReplaceTypesInTypeListM(TRMap* map, TypeList* types) {
    // The map belongs to the caller and is not finalized here.
    if (!types || TRMapIsEmpty(map)) return types;
    return CloneListUnderMap(map, types);
}

TypeRecord* CloneTypeWithTypeReplaceList(TypeRecord* type, TypeReplaceList** list) {
    // Only a missing type returns early. An empty list still sends the type through the copier,
    // which ApplyTypeReplaceInType would not do.
    if (!type) return type;
    TRMap map;
    InitMapOverList(&map, list);
    TypeRecord* result = CloneUnderMap(&map, type);
    TRMapFinalize(&map);
    return result;
}

TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance) {
    if (!list || !instance) return instance;
    TypeRecord* generic = instance->gen.genericType;
    if (!generic) return instance;
    // The new list is built apart because each argument still has to be read through the old one.
    // With T -> Integer and the instance TPair<T, string> of TPair<K, V>, the result maps K to
    // Integer and V to string, and TPair is returned.
    TypeReplaceList* made = nullptr;
    TypeList* a = instance->gen.typeArgs;
    for (Symbol* p = ParamsOfInstanceGeneric(generic); p && a; p = p->next, a = a->next)
        EnterTypeReplaceList(&made, p->type, ApplyTypeReplaceInType(list, a->type));
    *list = made;
    return generic;
}

TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgsM(TRMap* enclosing, TRMap* map, TypeRecord* instance) {
    if (!map || !instance) return instance;
    TypeRecord* generic = instance->gen.genericType;
    if (!generic) return instance;
    TypeList* a = instance->gen.typeArgs;
    // Arguments are read through enclosing and written to map, so the two roles stay separate.
    // Records already in map are not cleared first, and surplus parameters or arguments are
    // ignored.
    for (Symbol* p = ParamsOfInstanceGeneric(generic); p && a; p = p->next, a = a->next)
        map->enter(map, p->type, ApplyTypeReplaceInTypeM(enclosing, a->type));
    return generic;
}

void ApplyTypeReplaceList(TypeReplaceList** a, TypeReplaceList** b) {
    if (!a) return;
    TypeReplaceList* head = nullptr;
    TypeReplaceList** tail = &head;
    // New records are made rather than the old ones edited, so anyone still holding the old list
    // sees it unchanged. Order is kept: T -> U in a, with U -> Integer in b, becomes T -> Integer.
    for (TypeReplaceRec* r = *a; r; r = r->next) {
        auto* rec =
            static_cast<TypeReplaceRec*>(HZAllocAlignedZ(utmpZone, static_cast<std::int32_t>(sizeof(TypeReplaceRec))));
        rec->oldType = r->oldType;
        // The replacement is read through its symbol where it has one, so the new record needs
        // only newType; its newTypeSym is left as allocated and has to be zero.
        rec->newType = ApplyTypeReplaceInType(b, TypeReplaceRecType(r));
        *tail = rec;
        tail = &rec->next;
    }
    *a = head;
}

TypeList* MakeTypeArgsFromGenericTypeAndTRL(TypeRecord* generic, TypeReplaceList* list) {
    if (!CanCarryGenerics(generic)) return nullptr;
    // Applying a list can add records to it, so the work is done on a copy. With an empty list the
    // parameters come back as their own arguments.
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
    if (!CanCarryGenerics(generic)) return nullptr;
    TRMap local;
    TRMapInitNoHash(&local, &HeapAllocator);
    // The copier is handed the local map, which reaches the caller's replacements through outer.
    // It is on the heap allocator and must be finalized before returning.
    local.outer = map;
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (Symbol* p = generic->gen.typeParams; p; p = p->next) {
        *tail = NewTypeList(ApplyTypeReplaceInTypeM(&local, p->type));
        tail = &(*tail)->next;
    }
    TRMapFinalize(&local);
    return head;
}

TypeRecord* ApplyTypeReplaceListToGenericType(TypeRecord* type, TypeReplaceList* list) {
    if (!type) return type;
    TypeRecord* generic = nullptr;
    TypeList* args = nullptr;
    TypeReplaceList* copy = CloneTypeReplaceList(list);
    // The order of the tests matters: a type that has arguments is treated as an instance of its
    // generic type, and only one without arguments counts as the generic type itself.
    if (type->form == kFormInstantiated) {
        generic = type->gen.genericType;
        args = list ? ReplaceTypesInTypeList(&copy, type->gen.typeArgs) : type->gen.typeArgs;
    } else if (CanCarryGenerics(type) && type->gen.typeArgs) {
        generic = type->gen.genericType;
        // Without a list, args stays null and the type is returned as it is, whereas the
        // instantiated form above goes on to MakeGenericInstType with its existing arguments.
        args = list ? ReplaceTypesInTypeList(&copy, type->gen.typeArgs) : nullptr;
    } else if (CanCarryGenerics(type) && type->gen.typeParams) {
        generic = type;
        // A generic type becomes an instance of itself: for TList<T> and T -> Integer the
        // arguments are (Integer), giving TList<Integer>.
        args = MakeTypeArgsFromGenericTypeAndTRL(type, list);
    } else if (list) {
        // Replacement can turn a plain type into a generic one, for example a type parameter
        // replaced by an instance, so the result is classified again.
        type = ApplyTypeReplaceInType(&copy, type);
        if (CanCarryGenerics(type) && type->gen.typeArgs) {
            generic = type->gen.genericType;
            args = ReplaceTypesInTypeList(&copy, type->gen.typeArgs);
        } else if (CanCarryGenerics(type) && type->gen.typeParams) {
            generic = type;
            args = MakeTypeArgsFromGenericType(type);
        }
    }
    return args && generic ? MakeGenericInstType(generic, args, kGenInstMade) : type;
}

TypeRecord* ApplyTypeReplaceMapToGenericType(TypeRecord* type, TRMap* map) {
    if (!type) return type;
    TRMap local;
    TRMapInitNoHash(&local, &HeapAllocator);
    local.outer = map;
    TypeRecord* generic = nullptr;
    TypeList* args = nullptr;
    if (type->form == kFormInstantiated) {
        generic = type->gen.genericType;
        args = map ? ReplaceTypesInTypeListM(&local, type->gen.typeArgs) : type->gen.typeArgs;
    } else if (CanCarryGenerics(type) && type->gen.typeArgs) {
        generic = type->gen.genericType;
        args = map ? ReplaceTypesInTypeListM(&local, type->gen.typeArgs) : nullptr;
    } else if (CanCarryGenerics(type) && type->gen.typeParams) {
        generic = type;
        // Takes the caller's map rather than local, because the callee chains a map of its own to
        // it.
        args = MakeTypeArgsFromGenericTypeAndTRM(type, map);
    } else if (map) {
        type = ApplyTypeReplaceInTypeM(&local, type);
        if (CanCarryGenerics(type) && type->gen.typeArgs) {
            generic = type->gen.genericType;
            args = ReplaceTypesInTypeListM(&local, type->gen.typeArgs);
        } else if (CanCarryGenerics(type) && type->gen.typeParams) {
            generic = type;
            args = MakeTypeArgsFromGenericType(type);
        }
    }
    // By now generic and args are settled and the local map is no longer needed. The null test at
    // the top returns before the map is set up, so each path that initialises it also ends here.
    TRMapFinalize(&local);
    return args && generic ? MakeGenericInstType(generic, args, kGenInstMade) : type;
}
