// Type parameter lists of generic types and methods with their constraints, the types that may
// serve as constraints.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Constraint flags of a type parameter.
enum : std::uint32_t {
    kConstraintClass = 0x04,
    kConstraintRecord = 0x08,
    kConstraintConstructor = 0x10,
};

// From the token after "<" up to the closing ">", which is left current; null when the list is
// malformed. declaredName, when given, is the name of the generic item itself, which no
// parameter may take.
Symbol* ParseTypeParamList(std::uint8_t hash, const char* declaredName, int constraintsAllowed);
// 1 when the type may constrain a type parameter.
int CheckValidConstraint(TypeRecord* type);
// Installs the type parameter parsers into the section and block hooks.
void InstallTypeParameterLists();
