#pragma once
// Ostrel symbols and types spelled as C++ sees them from the place of use: the namespace of their
// unit when they come from another unit, their enclosing types when nested, their type arguments
// when they are instances of generic types, and the special C++ name the source gave them.

#include <cstdint>

struct StrBuf;
struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

namespace hpp {

// The naming flags every type-name operation passes on unchanged.
enum : std::uint16_t {
    kNameFlagHelperTypedef = 0x001,  // an anonymous array type gets a typedef of its own
    kNameFlagLineComment = 0x002,    // the text stands inside a // comment
    kNameFlagCommentDefaults = 0x008,
    kNameFlagNoDefaults = 0x040,
    kNameFlagNoName = 0x080,
    kNameFlagInlineSignature = 0x100,
    kNameFlagClangOnly = 0x200,  // a generated typedef is for clang only
};

// Which namespace qualifies a spelling: none, the type's unit's, or System.
enum : int { kNamespaceNone = 0, kNamespaceOfUnit = 1, kNamespaceSystem = 2 };

// The symbol's unit namespace and "::" when it comes from another unit, is not EXTERNALSYM and
// namespaces are on.
void AppendNamespaceOfSym(StrBuf* sb, Symbol* sym);
// The namespace of the mode inserted at pos with "::".
void InsertNamespaceOfType(StrBuf* sb, std::int32_t pos, int mode, TypeRecord* type);
void InsertNamespaceOfSym(StrBuf* sb, std::int32_t pos, int mode, Symbol* sym);
// The unit that owns the type (the unit being written for a type without a symbol).
UnitRecord* GetUnitOfType(TypeRecord* type);
// The name, and "Base" after it inside a variant part.
const char* UnionName(StrBuf* sb, const char* name);
// The C++ name the source gave a unit-level symbol, or null; verbatim tells a name to write as it
// is from the symbol's own name.
const char* GetHppNameOfSym(Symbol* sym, bool* verbatim);
// A template argument that needs "typename " before it.
bool isCppQualifiedDependentName(TypeRecord* type);
bool IsEndingWithClosingAngleBracket(const StrBuf* sb);
void AppendSpaceIfEndingWithClosingAngleBracket(StrBuf* sb);
// <A,B> with at most count arguments; nothing for none.
void AppendCppInstantiatedTypeArgs(StrBuf* sb, TypeList* args, std::int32_t count, std::uint16_t flags);
// <T,U> with at most count parameter names.
void AppendCppGenericParams(StrBuf* sb, Symbol* first, std::int32_t count);
// The qualification of a member of the container, ending with "::".
void AppendCppContainerPrefix(StrBuf* sb, TypeRecord* container, TypeList* args);
// The qualified name of a structured type.
void AppendCppAggregateType(StrBuf* sb, TypeRecord* type);
void AppendCppInstantiatedQualName(StrBuf* sb, TypeRecord* type, TypeList* args, std::uint16_t flags);
void AppendCppFullQualTypeName(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
// As AppendCppFullQualTypeName, with "*" after a class type.
void AppendCppQualTypeName(StrBuf* sb, TypeRecord* type);
const char* GetFullQualTypeName(StrBuf* sb, TypeRecord* type, std::uint16_t flags);
// The symbol's own C++ name, unqualified.
void AppendCppQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym);
void AppendCppFullQualName(StrBuf* sb, UnitRecord* unit, Symbol* sym, std::uint16_t flags);
const char* GetFullQualName(StrBuf* sb, Symbol* sym, std::uint16_t flags);
// The underscore-joined name of a type for macros, the unit's namespace first with withUnit.
void AppendCppFullMacroName(StrBuf* sb, TypeRecord* type, bool withUnit);
// __Name_result.
void AppendSafeCallResultParamName(StrBuf* sb, const char* name);
// Drops a trailing "*" written for a class type.
void RemovePointerIfInstance(StrBuf* sb, TypeRecord* type);
char* GetPlainInstanceName(char* text);

// The generic definition behind an instance (form 27, or a generic form carrying arguments) with
// its arguments; null when the type is neither.
TypeRecord* GenericDefinitionOf(TypeRecord* type, TypeList** args);
bool CanBeGeneric(const TypeRecord* type);

}  // namespace hpp
