#pragma once
// What the property parser's files share: questions about the declaring type and the property,
// and the System Boolean type accessors of stored are read against.

struct Symbol;
struct TypeRecord;

// A helper of a record or simple type.
bool IsRecordHelperType(const TypeRecord* type);
// A helper whose helped type is a class.
bool IsClassLikeHelped(const TypeRecord* type);
// An array property (its type a routine type of size 0).
bool IsIndexedProperty(const Symbol* property);
// The System type Boolean.
TypeRecord* SystemBoolean();
