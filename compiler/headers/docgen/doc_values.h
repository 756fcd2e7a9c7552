#pragma once
// The value texts of constants and default parameter values in the documentation file.

#include <cstdint>
#include <cstdio>
#include <string>

struct Symbol;
struct TypeRecord;

// The constant's value as the element content of a "value" element. A default parameter value's
// constant is untyped: it takes the parameter's type (valueType).
void GenDefaultValueStr(std::FILE* file, Symbol* constant, TypeRecord* valueType = nullptr);
// One member of a set value of the element type.
std::string GenSetValue(TypeRecord* elementType, std::int64_t member);
// The 16 bytes of a GUID record in braces, its first three groups in the order they are read.
std::string MakeGuidStr(const std::uint8_t* bytes);
// A real in general format with four significant digits, its exponent in at least two digits
// whatever the run-time library's own habit.
std::string RealText(double value);
// The 80-bit extended value the compiler keeps (64-bit mantissa, then sign and exponent).
double ExtendedToDouble(const std::uint8_t* bytes);
