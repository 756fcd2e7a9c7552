// Number texts of the value formatter, made here rather than by the C runtime's printf, so that
// every build writes the same digits: exponents of at least two digits, 64-bit values without a
// runtime's own length modifiers.
#pragma once

#include <cstdint>

// Room for any text below with its NUL.
constexpr int kNumberTextSize = 64;

// Each writes its NUL-terminated text to out (kNumberTextSize bytes) and returns out.
char* SignedText(char* out, std::int64_t value);
char* UnsignedText(char* out, std::uint64_t value);
// Upper-case hexadecimal digits, at least minDigits of them (zeros in front).
char* HexText(char* out, std::uint64_t value, int minDigits);
// As printf's "%.*g": digits significant digits (0 counts as 1), trailing zeros dropped, the
// exponent form when the exponent is below -4 or not below digits; always with '.'.
char* GeneralRealText(char* out, double value, int digits);
// As printf's "%.*f".
char* FixedRealText(char* out, double value, int decimals);
// The real as the debugger shows it: GeneralRealText with one leading zero of a three-digit
// exponent removed and '.' replaced by the decimal separator.
char* LocalRealText(char* out, double value, int digits);
// The same from an extended-precision value, whose digits and range go beyond a double's (the x86
// library shows reals this way).
char* LocalExtendedText(char* out, long double value, int digits);
