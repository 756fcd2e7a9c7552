#pragma once
// Type-replace lists: which type parameters stand for which types in a generic context, built
// from argument lists and instances, and applied to a type to get it with the parameters replaced.

struct Symbol;
struct TypeList;
struct TypeRecord;

// One pair of the mapping, in the unit zone; the newest pair heads the list.
struct TypeReplaceList {
    TypeReplaceList* next;
    TypeRecord* from;
    TypeRecord* to;
};

// The list mapping the parameters of the generic type that declares type (type itself, or the
// owner of a type parameter, or an enclosing type) to the parameters in force at context, where
// they differ by position. Null when nothing applies.
TypeReplaceList* BuildTypeReplaceList(Symbol* paramsInForce, TypeRecord* type);
void EnterTypeSymbolsToTypeReplaceList(TypeReplaceList** list, TypeRecord* from, TypeRecord* to);
// Adds the generic type's parameters mapped to the arguments; nothing when each argument is the
// parameter of its position.
void EnterTypeArgsToTypeReplaceList(TypeReplaceList** list, TypeRecord* genericType, TypeList* args);
void EnterGenInstToTypeReplaceList(TypeReplaceList** list, TypeRecord* instance);
// The type with every listed parameter replaced; the type itself when nothing applies. Pointer,
// array, dynamic-array, set and routine types that change are copied, instances made anew.
TypeRecord* ApplyTypeReplaceInType(TypeReplaceList** list, TypeRecord* type);
TypeReplaceList* CloneTypeReplaceList(const TypeReplaceList* list);
// The replacement of one type parameter, or null.
TypeRecord* TypeReplacement(const TypeReplaceList* list, const TypeRecord* param);
