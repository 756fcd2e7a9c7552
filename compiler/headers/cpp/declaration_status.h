#pragma once
// What the header being written already holds for each type: nothing yet, a forward declaration
// or the complete declaration, kept in the type record's index word while one header is written;
// the type queries the name makers and printers share, and the lists of nested types that have no
// member name in their declaring type.

#include <cstdint>

struct Symbol;
struct TypeRecord;

namespace hpp {

enum : std::uint32_t {
    INX_PENDING = 0x7FFFFFFA,
    INX_FWD_STRUCT = 0x7FFFFFFB,
    INX_FWD_CLASS = 0x7FFFFFFC,
    INX_DEFINED = 0x7FFFFFFD,
    INX_DEFINED_CLASS = 0x7FFFFFFE,
};

struct AnonNestedTypeEntry {
    AnonNestedTypeEntry* next;
    Symbol* sym;
};
struct AnonNestedTypeNode {
    AnonNestedTypeNode* next;
    TypeRecord* declaringType;
    AnonNestedTypeEntry* names;
};

// The type's status word, and that of the record its own symbol names.
std::uint32_t Inx(const TypeRecord* type);
void SetInx(TypeRecord* type, std::uint32_t status);
// INX_DEFINED_CLASS for the class, object and interface forms, else INX_DEFINED.
std::uint32_t DefinedStatusOf(const TypeRecord* type);
// The status of the type the symbol names; a type of another unit, or one declared elsewhere,
// counts as defined.
std::uint32_t DefinedStat(Symbol* typeSym);
// Another name of a type rather than the one that declares it.
bool IsAliasTypeSym(Symbol* typeSym);
// The type's generic definition has type parameters of its own beyond its declaring type's.
bool IsPartialGenericType(const TypeRecord* type);
// The element type behind unnamed dynamic array types, with the number of levels passed.
TypeRecord* GHGetDynArrayElemType(TypeRecord* type, std::int32_t* depth);
// Files a unit-level name of a type declared inside another type without a member name there:
// the type's own name first, its further names after it, newest first.
void EnterAnonNestedTypeSym(Symbol* typeSym);
AnonNestedTypeEntry* FindAnonNestedTypeList(const TypeRecord* declaringType);

// Internal-error numbers (tag "GH").
enum : int {
    kGhStatusOfNonType = 13900,
    kGhAliasOfNonType = 13901,
};

}  // namespace hpp
