#pragma once
// Real literals are read as 80-bit extended values (a 64-bit mantissa with its integer bit, then a
// 16-bit word of sign and biased exponent). Where Extended is only as wide as Double they are
// rounded to double precision in that layout; the single-precision test serves every target.

#include <cstdint>

#ifndef QX_TARGET_X86
// Whether rounding the value to double loses anything (or leaves double's range).
int NeedExtended80Precision(const std::uint8_t* value);
// Rounds the value in place to the nearest double (ties to even): beyond double's range an
// infinity of the same sign, below its smallest denormal positive zero.
void TruncateExt(std::uint8_t* value);
#endif

// Whether the value converted to single precision (to nearest) compares equal to it.
int IsRepresentableAsSingle(const std::uint8_t* value);
