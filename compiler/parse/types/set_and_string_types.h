#pragma once
// Set types (set of an ordinal base of at most 256 values) and string types (string and the
// short string string[n]).

#include <cstdint>

struct TypeRecord;

TypeRecord* ParseSetType(std::int32_t context);
TypeRecord* ParseStringType();
