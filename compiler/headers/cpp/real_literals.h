#pragma once
// The C++ text of a real constant: its 10-byte extended value, divided by 10000 once per step of
// the type's decimal scale, in the %LE notation (one digit, the point, six digits, E, the
// exponent's sign and two exponent digits at least), the same text on every platform.

#include <cstdint>
#include <string>

namespace hpp {

std::string RealLiteralText(const void* extended10, std::int16_t scale);

}  // namespace hpp
