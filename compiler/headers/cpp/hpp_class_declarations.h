#pragma once
// Classes and interfaces in C++ form: the class head with its ancestor and native interface bases,
// the body, the hidden interface fields with their conversion operators, and the interface head
// with its GUID.

#include <cstdint>

struct InterfaceEntry;
struct StrBuf;
struct Symbol;
struct TypeRecord;

namespace hpp {

void printObject(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
void printInterface(const char* prefix, TypeRecord* type, Symbol* sym, std::uint32_t mode);
// The hidden field of an implemented interface: "__" and its macro name.
void MakeHiddenIntfFieldName(StrBuf* sb, TypeRecord* interfaceType);
bool nonZeroGUID(const std::uint8_t* guid);
// The GUID text into a buffer of more than 37 bytes.
const char* guidStr(const std::uint8_t* guid, char* out, std::int32_t size);

// Internal-error numbers (tag "GH").
enum : int { kGhClassMode = 11164, kGhConversionWithoutProperty = 10795 };

}  // namespace hpp
