#pragma once
// Array types written in place: dynamic arrays (array of T) and static arrays over one or more
// ordinal index types.

#include <cstdint>

struct Symbol;
struct TypeRecord;

TypeRecord* ParseArrayType(std::int32_t context, Symbol* typeParams);
TypeRecord* ParseStaticArrayType(std::int32_t context);
