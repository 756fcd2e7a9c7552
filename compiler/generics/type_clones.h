#pragma once
// Copying types into the current unit under a type-replace map: the clone context that carries
// the map, the new owner and the two callbacks the copiers ask through, the type copier itself,
// a symbol's counterpart, and the generic information of a copied type.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct TypeReplaceMap;

struct CloneContext {
    TypeReplaceMap* map;  // null or empty: nothing is replaced
    TypeRecord* owner;    // the type the copies are made for
    std::uint32_t options;
    // A type with the map applied.
    TypeRecord* (*replaceType)(CloneContext* ctx, TypeRecord* type);
    // The map's pair of one type parameter, or null.
    TypeReplaceRec* (*findReplaceRec)(CloneContext* ctx, const TypeRecord* param);
};

// Options of a clone context.
enum : std::uint32_t { kCloneCopyChangedOnly = 0x1 };

// A context without map, owner or callbacks.
void InitCloneTypeContext(CloneContext* ctx);
// The type with the context's replacements applied, copied into the current unit only where a
// replacement changes it; the type itself when nothing applies.
TypeRecord* CloneType(CloneContext* ctx, TypeRecord* type);
// The counterpart of a symbol under the context: a type parameter's symbol stands for the symbol
// of its replacement when that has one; any other symbol for itself.
Symbol* ReplaceSymbol(CloneContext* ctx, Symbol* sym);
void FinalizeCloneTypeContext(CloneContext* ctx);

// The pair that replaces one type parameter, or null.
TypeReplaceRec* TRMapFindReplaceRec(TypeReplaceMap* map, const TypeRecord* param);

// A copied type's generic information under the replacements: its type arguments copied with them
// applied; a generic type without arguments gets its parameters, replaced, as its arguments when
// the replacements change any.
void CloneGenericInfoG(TypeRecord* type, TypeReplaceList* list);
void CloneGenericInfoGM(TypeRecord* type, TypeReplaceMap* map);

// Lets the attribute cloners copy the types and symbols they refer to through a context.
void InstallTypeCloning();
