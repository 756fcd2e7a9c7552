#pragma once
// The writers of declared types by their form: simple types, pointers, enumerations, sets,
// arrays, interfaces, classes, helpers, class references, records and objects, with ancestor
// chains and implemented interfaces.

#include <cstdint>
#include <cstdio>

struct Symbol;
struct TypeRecord;

// Whether the records of this form carry a generic triple (type parameters, generic type).
bool FormHasGenericInfo(std::uint8_t form);

// sym declares type: the declaration being written while the type's writer runs.
void gs_Type(std::FILE* file, Symbol* sym, TypeRecord* type);
// Without changing the declaration being written.
void GenTypeDefn(std::FILE* file, TypeRecord* type);
void GenArrayDefn(std::FILE* file, TypeRecord* type);
void GenPointerDefn(std::FILE* file, TypeRecord* type);
