// Whether the type arguments given to a generic type satisfy the constraints of its parameters.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;

// Non-zero when every argument satisfies its parameter's constraints: the class, record and
// constructor flags and the listed class and interface types. Each violation is reported.
int VerifyGenericConstraint(Symbol* genericSym, TypeList* args);
// Non-zero when type is the class target or descends from it (through generic instances).
int DescendsFromClass(TypeRecord* type, TypeRecord* target);
