#pragma once
// Every Ostrel type spelled in C++: a type the header (or another unit) already declares by its
// qualified name, everything else structurally: built-in words for the simple types, the run-time
// library's templates for sets, strings, arrays and interface pointers, placeholder comments for
// the forms C++ cannot express.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeRecord;

namespace hpp {

// The C++ spelling of a type.
void AppendNameOfType(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
// The same into a buffer whose first 256 bytes are the caller's (it grows past them); flags 0.
const char* GetNameOfType(TypeRecord* type, char* out256, Symbol* sym);
// A named type by its name, an anonymous one through AppendInstantiatedType.
void AppendTypeNameOrSig(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
const char* GetTypeNameOrSig(TypeRecord* type, char* out256, std::uint16_t flags);
// Routine, static and dynamic array types by their signatures, any other through AppendNameOfType.
void AppendInstantiatedType(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
// The symbol's C++ name, its unit's namespace in front when it comes from another unit.
void AppendNameOfSym(StrBuf* sb, Symbol* sym);
const char* GetNameOfSym(Symbol* sym, char* out256);
// Enumeration::Literal.
void AppendNameOfSymEnum(StrBuf* sb, Symbol* constSym, TypeRecord* enumType);
const char* GetNameOfSymEnum(Symbol* constSym, char* out256, TypeRecord* enumType);
// TMetaClass, System:: in front outside System's own header when namespaces are on.
void AppendMetaClassType(StrBuf* sb, TypeRecord* classType, std::uint16_t flags);
// The type is written by its name.
bool HppIsUniqueTypeInObj(TypeRecord* type);
// The alignment, the prefix and the type's name; then the format with the symbol's name.
void PrintNamedType(const char* prefix, TypeRecord* type, const char* format, Symbol* sym);
// System::StaticArray<E, n> over every static array level of the element.
void AppendArrayTmplAndElem(StrBuf* sb, TypeRecord* arrayType, std::uint16_t flags);
// System::DynamicArray<...<E> > over the anonymous dynamic array levels.
void AppendDynamicArrayTmplAndElem(StrBuf* sb, TypeRecord* type, std::uint16_t flags);

// Internal-error numbers (tag "GH").
enum : int {
    kGhBooleanRange = 4421,
    kGhIntegerRange = 4470,
    kGhRealKind = 4581,
    kGhHelperForm = 4910,
    kGhTypeForm = 5048,
    kGhByNameWithoutSymbol = 5059,
    kGhNameOfNoSymbol = 5100,
    kGhNameWithoutBuffer = 5112,
    kGhNameWithoutSymbol = 5113,
    kGhEnumNameOfNoSymbol = 5122,
    kGhEnumNameWithoutBuffer = 5133,
    kGhEnumNameWithoutSymbol = 5134,
};

}  // namespace hpp
