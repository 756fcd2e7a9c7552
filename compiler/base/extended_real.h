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
long double _Round(const void* p);
long double _Trunc(const void* p);
