#pragma once
// The kind data of records and objects: size, the managed fields the run-time library finalises
// (the ancestor object, the own fields, then after a nil separator the weak fields), the fields
// extended information lists with their ancestors' fields, the type's attributes and, for
// records, the methods extended information lists.

#include <cstdint>
#include <vector>

struct Symbol;
struct TypeRecord;

// A managed field the run-time library finalises; a null type is the separator before the weak
// fields.
struct ManagedFieldEntry {
    TypeRecord* type;
    std::int64_t offset;
};
// The managed fields of a record or object (an object's ancestor first) or of a class's own
// fields, in declaration order, the weak ones last after the separator.
std::vector<ManagedFieldEntry> CollectManagedFields(TypeRecord* type);

void GenRecordData(TypeRecord* type, const Symbol* typeSym);
