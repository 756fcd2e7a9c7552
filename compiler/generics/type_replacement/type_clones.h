#pragma once
// Copying a type for a new setting: type parameters replaced by arguments, a generic method's
// parameters by fresh ones, another unit's types by their entries in the current unit. The clone
// context carries the map and the callbacks that decide what a replacement is; the walk copies only
// what changes, shares named types through their symbols and anonymous clones through the unit's
// common anonymous types.

#include <cstdint>

struct GenericInfo;
struct Symbol;
struct TRMap;
struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct TypeReplaceMap;

// A plain value: a nested walk copies its parent context and changes what it needs.
struct CloneTypeContext {
    TRMap* replaceMap;        // what the replace callbacks consult
    TypeRecord* symbolOwner;  // owner of anonymous symbols of clones; none or an interface: unit level
    TypeRecord* instGeneric;  // the generic type being instantiated
    TypeList* instArgs;       // its type arguments
    TypeRecord* (*replaceType)(CloneTypeContext* ctx, TypeRecord* type);
    // Used instead of replaceType when set.
    TypeReplaceRec* (*findReplaceRec)(CloneTypeContext* ctx, TypeRecord* type);
    // The type to use for a generic instance met during the walk.
    TypeRecord* (*instantiate)(CloneTypeContext* ctx, TypeRecord* instance);
    void (*recordNewType)(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone);
    void (*typeCreated)(CloneTypeContext* ctx, TypeRecord* clone);
    // A non-null result means the caller made the clone's symbol.
    Symbol* (*createSymbol)(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone);
    std::uint32_t noSharing;  // no common anonymous type instead of a clone; every clone gets a symbol
    std::uint32_t forceCopy;  // the clone counts as changed from the start
    // The next open array or open string cloned takes this symbol's type as its index type.
    Symbol* openIndexSym;
    void* callbackData;
    Symbol* genericProc;
    TypeList* procTypeArgs;
};

void InitCloneTypeContext(CloneTypeContext* ctx);
void FinalizeCloneTypeContext(CloneTypeContext* ctx);

// The clone, or the type itself when nothing changes; ctx may be null.
TypeRecord* CloneType(CloneTypeContext* ctx, TypeRecord* type);
// A copy of the list with each non-empty entry cloned; the N form copies the first n entries.
TypeList* CloneTypeListTypes(CloneTypeContext* ctx, TypeList* list);
TypeList* CloneTypeListTypesN(CloneTypeContext* ctx, TypeList* list, std::int32_t n);
// Clones, in place, the result, parameters and default parameters of a copied routine type.
void CloneProcType(CloneTypeContext* ctx, TypeRecord* procType);
// Gives a copied type its own generic information: origin imported, fresh parameters owned by
// owner, arguments cloned.
void CloneContainerGenericInfo(CloneTypeContext* ctx, GenericInfo* info, TypeRecord* owner);
TypeRecord* CloneIndexTypeIfNeeded(CloneTypeContext* ctx, TypeRecord* indexType);
// The symbol a clone gets, or null when none is made.
Symbol* CreateSymbolForCloneType(CloneTypeContext* ctx, TypeRecord* clone, TypeRecord* source, int mustCreate);
// An anonymous unit-level type symbol for a type.
Symbol* GenericFakeTypeSymbol(TypeRecord* type, TypeRecord* source);

// Same records once each instance is taken as its instantiated type.
int CTIdenticalTypes(TypeRecord* a, TypeRecord* b);
int ProcTypeUnchanged(const TypeRecord* a, const TypeRecord* b);
int GenericInfoUnchanged(const GenericInfo* a, const GenericInfo* b);
// A type symbol that the current unit may refer to: an import entry, a type of this unit or of
// none, or a unit-level symbol declared in an interface section.
int HasVisibleTypeSymbol(TypeRecord* type);

// The standard callbacks over the context's map: the replacement, the record, and the entry of a
// made clone.
TypeRecord* GenericReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type);
TypeReplaceRec* GenericFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type);
void RecordNewTypeCallBack(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone);
// Routine instantiation installs the same callbacks under its own names.
inline constexpr auto IPReplaceTypeCallBack = &GenericReplaceTypeCallBack;
inline constexpr auto IPFindTypeReplaceRecCallBack = &GenericFindTypeReplaceRecCallBack;
inline constexpr auto IPFindTypeReplaceRecCallBack_2 = &GenericFindTypeReplaceRecCallBack;
inline constexpr auto IPFindTypeReplaceRecCallBack_3 = &GenericFindTypeReplaceRecCallBack;
inline constexpr auto IPRecordNewTypeCallBack = &RecordNewTypeCallBack;
// The replacement walk over a routine body: a non-empty type at the address replaced by its clone,
// a symbol by its counterpart, both under the context.
void GICReplaceTypeCallBack(TypeRecord** type, CloneTypeContext* ctx);
void GICReplaceSymbolCallBack(Symbol** sym, CloneTypeContext* ctx);

// The pair that replaces one type parameter, or null.
TypeReplaceRec* TRMapFindReplaceRec(TypeReplaceMap* map, const TypeRecord* param);

// What later stages fill: the run-time type information queued for a clone's symbol, the
// instantiation of a copied constant from the generic one it was copied from (asked for each; it
// acts on those whose value is recorded as a portable body; instance: the generic instance the copy
// belongs to, or none), and the instance of a generic routine over arguments. Null: nothing is
// queued, the copied value stays, the routine stands for its instances.
struct TypeCloneHooks {
    void (*enterPendingGenTypeInfo)(Symbol* typeSym);
    void (*instantiateGenericConst)(Symbol* constant, Symbol* generic, TypeRecord* instance, TRMap* map);
    Symbol* (*instantiateGenericProc)(Symbol* routine, TypeList* typeArgs);
};
extern TypeCloneHooks typeCloneHooks;

// Lets the attribute cloners copy the types and symbols they refer to through a context.
void InstallTypeCloning();

// Internal-error numbers (tag "G").
enum : int {
    kGCloneUnexpectedForm = 2488,
    kGCloneStandardCase = 2489,
};
