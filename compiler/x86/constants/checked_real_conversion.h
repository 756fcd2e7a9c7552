#pragma once
// A real constant written in its type's format, its overflow reported where it is used.

#include <cstdint>

struct TypeRecord;

namespace x86 {

// ConvertReal, and on overflow "E2099 Overflow in conversion or arithmetic operation" at the
// current error position; out holds the saturated exponent or the wrapped integer then.
void ConvertRealChecked(TypeRecord* realType, long double value, std::uint8_t* out);

}  // namespace x86
