#pragma once
// Real literals as the exact 80-bit extended values of their decimal text (a 64-bit mantissa with
// its integer bit, then a 16-bit word of sign and biased exponent), rounded to nearest with ties
// to even; the same on every target and independent of the C library's locale.

#include <cstdint>

// text: digits, optionally "." and digits, optionally "e" or "E", a sign and digits. Beyond the
// format's range the value is an infinity; below its smallest denormal, zero.
void DecimalToExtended(const char* text, std::uint8_t* extended10);
// An unsigned 64-bit integer, which the format holds exactly.
void UInt64ToExtended(std::uint64_t value, std::uint8_t* extended10);
// The value of text times 10000 as an integer, when text has no exponent, at most four digits
// after its point and the product fits 64 bits; false otherwise.
bool DecimalTimes10000(const char* text, std::uint64_t* units);
