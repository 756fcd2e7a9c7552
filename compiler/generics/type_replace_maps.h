#pragma once
// Type-replace maps: a type-replace list behind the small interface the layout and the other
// callers that carry a mapping through a calculation use: made empty or over an existing list,
// filled pair by pair, asked for one parameter's replacement, applied to a type, released.

struct TypeList;
struct TypeRecord;
struct TypeReplaceList;

struct TypeReplaceMap {
    TypeReplaceList* list;
    // Copied method types turn a const parameter into a var parameter where its replaced type is
    // passed by reference.
    int constParToVarPar;
};

// An empty map, kept as a plain list.
void TRMapInitNoHash(TypeReplaceMap* map);
// A map over an existing list (an empty list gives an empty map).
void TRMapInitForList(TypeReplaceMap* map, TypeReplaceList* list);
void TRMapAdd(TypeReplaceMap* map, TypeRecord* from, TypeRecord* to);
// Non-zero when the map holds no pair (a null map is empty).
int TRMapIsEmpty(const TypeReplaceMap* map);
// The replacement of one type parameter, or null.
TypeRecord* TRMapReplace(const TypeReplaceMap* map, const TypeRecord* param);
// The type with every mapped parameter replaced; the type itself when nothing applies.
TypeRecord* ApplyTypeReplaceInTypeM(TypeReplaceMap* map, TypeRecord* type);
// Adds the instance's arguments, resolved through the enclosing map, as the replacements of its
// generic type's parameters; returns that generic type.
TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgsM(TypeReplaceMap* enclosing, TypeReplaceMap* map,
                                                            TypeRecord* instance);
// Adds the generic type's parameters mapped to the arguments.
void TRMapEnterTypeArgs(TypeReplaceMap* map, TypeRecord* genericType, TypeList* args);
void TRMapFinalize(TypeReplaceMap* map);
