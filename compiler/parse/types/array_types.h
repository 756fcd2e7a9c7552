#pragma once
// Array types written in place: dynamic arrays (array of T) and static arrays over one or more
// ordinal index types.

#include <cstdint>

struct Symbol;
struct TypeRecord;

// Array flag of a static array declared packed: it keeps byte alignment whatever its elements.
enum : std::uint16_t { kArrayPacked = 0x8000 };

TypeRecord* ParseArrayType(std::int32_t context, Symbol* typeParams);
TypeRecord* ParseStaticArrayType(std::int32_t context);
