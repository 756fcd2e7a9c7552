// The x87 floating-point unit's control word around the compiler's work, and conversions of the
// Ostrel real formats to the 80-bit extended format (long double on every target built).
#pragma once

#include <cstdint>

// Returns the caller's control word, then puts the unit into its initial state (all exceptions
// masked, 64-bit precision, round to nearest).
std::uint16_t _fpuinit();
// Initialises the unit again and loads the control word _fpuinit returned.
void _fpufinit(std::uint16_t controlWord);

// Raw x87 control word of the calling thread.
std::uint16_t FpuControlWord();
void SetFpuControlWord(std::uint16_t controlWord);

long double _Real2Ext(const void* p);  // 6-byte real
long double _Comp2Ext(const void* p);  // 64-bit signed integer
long double _Fabs(const void* p);
#ifdef QX_TARGET_X86
// The extended value rounded to a 64-bit integer under the control word in force (to nearest,
// ties to even, under the initial one).
std::int64_t _Round(const void* p);
// The same rounded toward zero; the control word is as it was afterwards.
std::int64_t _Trunc(const void* p);

// The value of a real text: blanks (code 32), an optional sign, digits with an optional "." and
// fraction digits (either part may be empty), an optional exponent ("e" or "E", an optional sign,
// at least one digit), then the end of the text. *errorPosition is 0, or the 1-based position of
// the first character that does not fit (the end of the text where more was needed; 1 for a null
// text), and the value is then meaningless. A decimal exponent of 5120 or more, counted after the
// fraction digits, gives +infinity, one of -5120 or less zero; every other text its correctly
// rounded value.
long double _Str2Ext(const char* text, std::int32_t* errorPosition);
#else
long double _Round(const void* p);
long double _Trunc(const void* p);
#endif
