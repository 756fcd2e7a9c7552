// The type replacements that hold between a type and its generic ancestors: each generic
// instance met along the ancestors maps its generic type's parameters to its arguments, written
// in terms of the type the walk started from.
#pragma once

struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// Adds the instance's arguments, with the list applied, as the replacements of its generic
// type's parameters; returns that generic type (null for a type that is no instance).
TypeRecord* ApplyAndUpdateTypeReplaceListByGenericInstArgs(TypeReplaceList** list, TypeRecord* instance);
// The replacements of every generic instance among the ancestors of type (type itself
// included), up to and including the one whose generic type is owner; null when none applies.
TypeReplaceList* BuildAncestorTypeReplaceList(TypeRecord* type, TypeRecord* owner);
