#pragma once
// The pieces of declarations the header's printers share: the comment and template head over a
// generic declaration, the template spellings of dynamic and static array types (inline, or
// through a typedef of a generated name), calling conventions and routine signatures.

#include <cstdint>

struct StrBuf;
struct TypeRecord;

namespace hpp {

// The three comment lines over a generic declaration.
void printParameterizedTypeComment();
// The type's own parameter names in angle brackets, separated by ", ".
void printGenericParams(TypeRecord* type);
// "template<typename T, typename U> " for the type's own parameters (all of them for a method's
// own signature); nothing without parameters.
void AppendTemplateWithGenericParams(StrBuf* sb, TypeRecord* type);
void printTemplateWithGenericParams(TypeRecord* type);

// System::DynamicArray<E> and System::StaticArray<E, count>.
void AppendDynamicArraySig(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
void AppendStaticArray(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
// The signature inline, or with kNameFlagHelperTypedef outside a comment a typedef line of the
// name _dt_Unit_n written ahead of the declaration and the name appended.
void AppendDynamicArrayType(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
void AppendStaticArrayType(StrBuf* sb, TypeRecord* type, std::uint16_t flags);

// "__fastcall " and its kin by the calling-convention byte.
void AppendCallConv(StrBuf* sb, TypeRecord* routineType);
// A routine pointer declarator: result, convention, (*name), parameter list.
void AppendProcTypeSig(StrBuf* sb, TypeRecord* routineType, const char* name, std::uint16_t flags);
// The signature inline, without parameter names after it.
void AppendProcedureType(StrBuf* sb, TypeRecord* routineType, TypeRecord* context, std::uint16_t flags);

}  // namespace hpp
