// The type replacements that hold between a type and its generic ancestors: each generic
// instance met along the ancestors maps its generic type's parameters to its arguments, written
// in terms of the type the walk started from.
#pragma once

struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
struct TRMap;

// Replaces the list by a new one mapping the parameters of the instance's generic type (or of
// its container, when that type's form carries none) to the instance's arguments with the old
// list applied; returns the generic type. Without a list, returns the instance.
TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance);
// Replaces list a by a new list holding each of its keys with its replacement passed through b.
void ApplyTypeReplaceList(TypeReplaceList** a, TypeReplaceList** b);
// The parameters of generic (an instance's or a carrier's generic type) expressed in terms of
// type, the first of type and its containers whose ancestors reach generic. Empty (null) when
// none does.
TypeReplaceList* BuildTypeReplaceList(TypeRecord* type, TypeRecord* generic);
// The generic type's own parameters, in order, with the replacements applied.
TypeList* MakeTypeArgsFromGenericTypeAndTRL(TypeRecord* generic, TypeReplaceList* list);
TypeList* MakeTypeArgsFromGenericTypeAndTRM(TypeRecord* generic, TRMap* map);
