#pragma once
// Enumeration types: the element list from the token after "(" to the closing ")".

#include <cstdint>

struct Symbol;
struct TypeRecord;

TypeRecord* ParseEnumType(TypeRecord* container, Symbol* typeSym, int scoped, std::uint8_t visibility,
                          Symbol* typeParams);
