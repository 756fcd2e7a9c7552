#pragma once
// Type sections: each declared name entered (nested types under their qualified name too), the
// type parsed by the parser of its kind, references to types declared later in the section and
// forward-declared classes and interfaces completed when the section ends, and the section's
// end-of-layout work.

#include <cstdint>

struct TypeRecord;

// Marks of class-reference types (their reference word): made by "type of", and by "type of
// interface".
enum : std::uint32_t {
    kClassRefTypeOf = 0x1,
    kClassRefTypeOfInterface = 0x2,
};

// Longest qualified name of a nested type, in bytes.
constexpr int kMaxNestedTypeName = 1023;

// Called after TYPE; enclosing is the type whose nested types are declared (null at unit or
// routine level), visibility the member visibility of a nested section. Returns at the first
// token that starts no declaration; a nested section also stops before a visibility word.
void TypeSection(TypeRecord* enclosing, std::uint8_t visibility);

// The code page of an AnsiString type declared as type AnsiString(code page); 0 for the others.
std::uint16_t AnsiStringCodePage(const TypeRecord* type);
