#pragma once
// The bytes an argument of a type takes on the stack under a calling convention: by value, or a
// 4-byte address for what the convention passes by reference.

#include <cstdint>

struct TypeRecord;

namespace x86 {

std::int32_t ParamStackSize(TypeRecord* type, std::uint8_t callConv);

}  // namespace x86
