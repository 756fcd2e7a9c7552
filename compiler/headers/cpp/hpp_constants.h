#pragma once
// The header's declarations of constants: a #define for the forms C++ cannot hold in a typed
// constant (and for the reals of a class), a typed static constant for the others, and the set
// values of #defines and default parameters; the two simplest declaration printers.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeRecord;

namespace hpp {

// The declaration of a unit or class constant.
void PrintConstDecl(Symbol* constant);
// An Integer-form constant's value: decimal for a type with a negative low bound, else hex of the
// value masked to the type's size.
void PrintIntegerConstant(Symbol* constant);
// The value of a set constant as the parameter's set type with its elements shifted in.
void AppendSetConst(StrBuf* sb, TypeRecord* setType, Symbol* constant, std::uint16_t flags);
// The same inside a #define, its line breaks continued.
void printSetConst(TypeRecord* setType, Symbol* constant);
// An untyped declaration: a pointer to void.
void printVoid(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
// An Integer-form declaration.
void printInt(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);

// Where a constant's value lies: its bytes in the unit's constant storage, null when it has none.
const void* ConstValueBytes(const Symbol* constant);
template <typename T>
const T* ValueAs(const Symbol* constant) {
    return static_cast<const T*>(ConstValueBytes(constant));
}

// Internal-error numbers (tag "GH").
enum : int {
    kGhIntegerSize = 5210,
    kGhConstRealKind = 5211,
    kGhVoidConstant = 5212,
    kGhSetWithoutElement = 5213,
};

// Makes PrintConstDecl the header's constant writer.
void InstallHppConstants();

}  // namespace hpp
