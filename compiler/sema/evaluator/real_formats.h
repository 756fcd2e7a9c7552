#pragma once
// The real formats of the language written from the compiler's extended values: Real48, Single,
// Double, Extended and Comp (and Currency, a Comp scaled by 10,000).

#include <cstdint>

struct TypeRecord;

// Writes x in the real type's own format (its size in bytes) to out; non-zero when the format
// cannot hold x (out then holds the format's largest value of x's sign, or Comp's indefinite
// value).
int ConvertReal(TypeRecord* realType, long double x, std::uint8_t* out);

// Internal-error number (tag "NI"): a real kind no format exists for.
enum : int { kNiRealKind = 3659 };
