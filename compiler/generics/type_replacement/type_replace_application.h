#pragma once
// Applying a type-replace list or map to a type, a type list or a generic type through the type
// copier. The copy runs under a context over the list or map: it substitutes what the list or map
// replaces, re-makes the instances it meets (without instantiating them), imports other units'
// types, and records every copy it makes back into the list or map. Absent or empty inputs come
// back unchanged where a caller relies on the identity of the result.

struct TRMap;
struct TypeList;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// The type with the list applied; the type itself when the list or the type is absent or the list
// is empty. An open array becomes a new open array of the copied element type over the same
// index type.
TypeRecord* ApplyTypeReplaceInType(TypeReplaceList** list, TypeRecord* type);
// The same with a map (an absent or empty map: the type itself).
TypeRecord* ApplyTypeReplaceInTypeM(TRMap* map, TypeRecord* type);
// A copy of the list with the list applied to each type; without a list the types are copied
// under an empty map (which still imports other units' types).
TypeList* ReplaceTypesInTypeList(TypeReplaceList** list, TypeList* types);
// The type list itself when the map is absent or empty or the list is empty.
TypeList* ReplaceTypesInTypeListM(TRMap* map, TypeList* types);
// The copy of a type under the list (none for no type); without a list under an empty map.
TypeRecord* CloneTypeWithTypeReplaceList(TypeRecord* type, TypeReplaceList** list);

// Replaces the list at list by one mapping the parameters of the instance's generic type (or of
// its container, when that type's form carries none) to the instance's arguments passed through
// the old list; returns the generic type. Without a list, returns the instance.
TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance);
// The same with maps: each argument passed through map enclosing and entered into map.
TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgsM(TRMap* enclosing, TRMap* map, TypeRecord* instance);
// Replaces list a by a new list holding each of its keys with its replacement passed through b.
void ApplyTypeReplaceList(TypeReplaceList** a, TypeReplaceList** b);

// The generic type's own parameters, in order, passed through a copy of the list, or through a
// new map whose outer map is the given one.
TypeList* MakeTypeArgsFromGenericTypeAndTRL(TypeRecord* generic, TypeReplaceList* list);
TypeList* MakeTypeArgsFromGenericTypeAndTRM(TypeRecord* generic, TRMap* map);

// A generic type, an instance or a type carrying arguments, with the list or map applied to its
// arguments: the instance over the replaced arguments, or the type itself (replaced) when it has
// no arguments.
TypeRecord* ApplyTypeReplaceListToGenericType(TypeRecord* type, TypeReplaceList* list);
TypeRecord* ApplyTypeReplaceMapToGenericType(TypeRecord* type, TRMap* map);
