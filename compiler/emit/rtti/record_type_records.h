#pragma once
// The kind data of records and objects: size, the managed fields the run-time library finalises
// (the ancestor object, the own fields, then after a nil separator the weak fields), the fields
// extended information lists with their ancestors' fields, the type's attributes and, for
// records, the methods extended information lists.

struct Symbol;
struct TypeRecord;

void GenRecordData(TypeRecord* type, const Symbol* typeSym);
