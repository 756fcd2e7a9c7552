#pragma once
// Small questions about types and their members: enumeration literals by value or name, the
// public parameterless constructor, the owner of type initialisers, array-of-const parameters
// and the Invoke method of method-reference types.

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct TypeReplaceRec;
using TypeReplaceList = TypeReplaceRec;

Symbol* FindEnumConst(TypeRecord* enumType, std::int64_t value);
Symbol* FindEnumLiteral(TypeRecord* enumType, std::uint8_t hash, const char* name);
Symbol* FindEnumElement(Symbol* firstLiteral, std::uint8_t hash, const char* name);
Symbol* FindPublicParameterlessConstructor(TypeRecord* type, TypeReplaceList** replaceList);
Symbol* FindContainerSym(Symbol* sym);
Symbol* FindTypeInitializer(Symbol* sym, std::uint32_t which);
Symbol* FindTypeInitVariable(Symbol* sym);
bool IsTVarRecSym(Symbol* sym);
bool IsArrayOfConstParam(Symbol* sym);
TypeRecord* GetMethRefProcType(TypeRecord* type);
std::uint32_t GetMethRefProcFlags(TypeRecord* type);

// Structured-type flag: the type has type initialisers.
constexpr std::uint16_t kTypeHasInitializers = 0x08;

// Internal-error numbers (tag "SY").
enum : int {
    kSyCtorSearchInstance = 8311,
    kSyNoInvoke = 8342,
    kSyNoInvokeFlags = 8367,
};
