#pragma once
// Whether a type gets a record of run-time type information, and whether it has one.

#include "type_records.h"

// Whether the constants chained from an enumeration have the values 0, 1, 2, ... in chain order.
int ContiguousEnums(const TypeRecord* enumeration);
// Whether a type gets a record: neither a local type of a simple form, nor generic or open, nor a
// form without one. The Ex form answers under a list replacing type parameters (null: none).
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;
int HasRTTI(TypeRecord* type);
int HasRTTIEx(TypeRecord* type, TypeReplaceList* list);
// Whether the record size kept in the type is set: its record is written, being written or
// promised (for a type of another unit the size comes with its unit).
inline int HasTypeInfoRecord(const TypeRecord* type) { return type && type->rttiFlag != 0; }
// The same, where an absent or void type needs no record.
int IsVoidOrHasRecord(const TypeRecord* type);
