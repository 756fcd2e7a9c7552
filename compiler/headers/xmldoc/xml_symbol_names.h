#pragma once
// How the documentation names a symbol and the words it takes from a routine type, with the two
// attributes built from a type's own symbol.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// The name under which a symbol is documented: null for no symbol, an empty name or a
// compiler-made one (an operator method's "&" name excepted); the part after the first "." of a
// qualified name that holds no "<"; else the name.
const char* GetUnqualSym(const Symbol* sym);

// The calling-convention word of a routine type's code (null for the default convention).
const char* GetCallConv(std::uint8_t code);

// The routine type of a symbol, or null when its type is none (unit and namespace symbols carry
// no type).
TypeRecord* DocRoutineType(const Symbol* sym);

// attrName with the unqualified name of the type's own symbol, when it has one.
void XmlAttrAddTypeName(TypeRecord* type, const char* attrName);
// "alias" with the home unit and unqualified name of the type's own symbol, when the declaration
// being written (XmlDocState::thisSym, which must be set) is not that symbol.
void XmlAttrAddAliasName(TypeRecord* type);
