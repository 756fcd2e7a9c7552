// The type replacements that hold between a type and its generic ancestors: each generic
// instance met along the ancestors maps its generic type's parameters to its arguments, written
// in terms of the type the walk started from.
#pragma once

struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

// The parameters of generic (an instance's or a carrier's generic type) expressed in terms of
// type, the first of type and its containers whose ancestors reach generic. Empty (null) when
// none does.
TypeReplaceList* BuildTypeReplaceList(TypeRecord* type, TypeRecord* generic);
