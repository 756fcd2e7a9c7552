#pragma once
// The checks that a type may be the declared type of a variable, field, constant or array
// element: not a helper, and not a record or object type whose declaration is still open.

#include <cstdint>

struct TypeRecord;

// Declaration flags of structured types (the type flag word): set by the type parsers while
// a class is only declared forward (incomplete) and while a record, object or class body is
// being parsed (open).
enum : std::uint16_t {
    kTypeIncomplete = 0x100,
    kTypeOpen = 0x200,
};

// A helper type cannot be declared with: E2527, and the type becomes the error type.
void CheckValidDeclType(TypeRecord** type);
// 1 for a type whose values are routines: a procedural type, an interface marked as a method
// reference, or a generic instance of either.
int HoldsRoutine(TypeRecord* type);
// 1 when type is missing or the error type, or is a record or object type (or an instance of
// one) still being defined; else 0.
int IsIncompleteTypeForDecl(const TypeRecord* type);
