#pragma once
// What is known of a type parameter through its constraints: whether every argument it may take
// is a class, an interface, a class reference or a pointer-like value, and its constraint flags
// as the rest of the compiler reads them.

#include <cstdint>

struct TypeList;
struct TypeRecord;

// Constraint flags of a type parameter.
enum : std::uint32_t {
    kTypeParamClassFlag = 0x04,
    kTypeParamRecordFlag = 0x08,
    kTypeParamCtorFlag = 0x10,
};

// Reference kinds CheckConstraint asks about.
enum : int {
    kRefKindClass = 1,
    kRefKindInterface = 2,
    kRefKindClassRef = 4,
    kRefKindPointerLike = 8,
};

// The flags of a type parameter (0 for any other type); the constructor constraint counts only
// where the record constraint is absent.
std::uint32_t ConstraintFlags(const TypeRecord* typeParam);
// Whether the type is, or through its constraints is known to be, of one of the kinds; visited
// holds the types on the path to it (a type met again answers no).
int CheckConstraint(TypeRecord* type, int kinds, TypeList* visited);

int HasAnyReferenceConstraint(TypeRecord* typeParam);
int HasInstanceConstraint(TypeRecord* typeParam);
int HasInterfaceConstraint(TypeRecord* typeParam);
int HasClassRefConstraint(TypeRecord* typeParam);
int HasInstanceOrInterfaceConstraint(TypeRecord* typeParam);

// Answers the symbol tables' questions about constraints.
void InstallReferenceConstraints();
