#pragma once
// The standard type an integer constant is given by its value.

#include <cstdint>

struct TypeRecord;

// Negative values: ShortInt, SmallInt, Integer or Int64; others 0..127, Byte, 0..32767, Word,
// 0..2147483647, Cardinal or Int64: the first that holds the value.
TypeRecord* IntConstType(std::int64_t value);
// The value read as unsigned: as IntConstType, and UInt64 above Int64's range and 2^63.
TypeRecord* UIntConstType(std::uint64_t value);
