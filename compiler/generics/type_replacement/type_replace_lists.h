#pragma once
// Type-replace lists: which types stand for which in a generic context, as a short list of
// records newest first, kept in the unit temporary zone. Every key is the canonical type (the type
// recorded in its type symbol, or the type itself when it has none), so all copies of a named type
// find one record. Lists are applied to types through the type copier (type_replace_application.h).

struct Symbol;
struct TypeList;
struct TypeRecord;

// One replacement, shared by the lists and the maps.
struct TypeReplaceRec {
    TypeReplaceRec* next;
    TypeRecord* oldType;  // canonical
    TypeRecord* newType;
    // Set once the replacement had to be reached through its type symbol (imported from another
    // unit): the replacement is then that symbol's type and newType is ignored.
    Symbol* newTypeSym;
};
// A list is the pointer to its first record; the empty list is null.
using TypeReplaceList = TypeReplaceRec;

// The type that stands for type in lists and maps.
TypeRecord* CanonicalReplaceType(TypeRecord* type);
// What the record replaces its key by.
TypeRecord* TypeReplaceRecType(const TypeReplaceRec* rec);

TypeReplaceRec* FindTypeReplaceRec(TypeReplaceList* list, TypeRecord* type);
// The replacement of type, or its canonical type when the list has none; null for no type.
TypeRecord* FindNewType(TypeReplaceList* list, TypeRecord* type);
void RemoveFromTypeReplaceList(TypeReplaceList** head, TypeRecord* type);
// Enters oldType -> newType: a null newType removes oldType's record; a type is never replaced by
// itself; the first replacement entered for a type stays; a newType the list replaces is stored
// resolved.
void EnterTypeReplaceList(TypeReplaceList** head, TypeRecord* oldType, TypeRecord* newType);
// The pairwise walks, stopping at the end of the shorter list.
void EnterTypeSymbolsToTypeReplaceList(TypeReplaceList** head, Symbol* symbolsA, Symbol* symbolsB);
void EnterTypeListsToTypeReplaceList(TypeReplaceList** head, TypeList* typesA, TypeList* typesB);
void EnterTypeParamsAndTypeArgsToTypeReplaceList(TypeReplaceList** head, Symbol* typeParams, TypeList* typeArgs);
// An instance's generic type's parameters (or its declaring type's, when the generic type's form
// carries none) mapped to the instance's arguments.
void EnterGenInstToTypeReplaceList(TypeReplaceList** head, TypeRecord* instance);
// A copy in the unit temporary zone, same order, every field kept.
TypeReplaceList* CloneTypeReplaceList(TypeReplaceList* list);
int TypeReplaceListIsEmpty(TypeReplaceList* list);

// The list mapping the parameters of the generic type that declares type (type itself, or the
// owner of a type parameter, or an enclosing type) to the parameters in force at context, where
// they differ by position. Null when nothing applies.
TypeReplaceList* BuildParamsInForceReplaceList(Symbol* paramsInForce, TypeRecord* type);
// Adds the generic type's parameters mapped to the arguments (those of its generic enclosing
// types first); nothing when each argument is the parameter of its position.
void EnterTypeArgsToTypeReplaceList(TypeReplaceList** list, TypeRecord* genericType, TypeList* args);
// The record of one type parameter, or null; a copy of a parameter made for the parameters in
// force stands for the parameter it was copied from.
TypeReplaceRec* FindTypeParamReplaceRec(TypeReplaceList* list, const TypeRecord* param);
// That record's replacement, or null.
TypeRecord* TypeReplacement(TypeReplaceList* list, const TypeRecord* param);

// Lets the compatibility tests copy lists and see whether one is empty.
void InstallTypeReplaceLists();
