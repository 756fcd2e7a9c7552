// The numeric conversions of C# (ECMA-334, decimal excluded) on element values, and promotion of
// an operand along an operator's list of types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ElementVal.h"

// Identity for BOOLEAN, CHAR, I1 to R8 and STRING, and the implicit numeric conversions.
std::optional<ElementVal> implicitConv(const ElementVal& v, uint8_t target);
// The implicit conversions and every other conversion among CHAR, I1 to U8, R4 and R8: integers
// keep their low-order bits (extended by the source's signedness), reals truncate toward zero.
std::optional<ElementVal> explicitConv(const ElementVal& v, uint8_t target);
// The implicit conversion to the first type of the list that is at least minTy and reachable.
std::optional<ElementVal> promote(const ElementVal& v, std::span<const uint8_t> types, uint8_t minTy);

// The value of an integer, CHAR or BOOLEAN element, extended by its signedness.
int64_t csIntOf(const ElementVal& v);
// The value of a numeric element as a double.
double csRealOf(const ElementVal& v);
bool csIsSigned(uint8_t elemTy);
bool csIsReal(uint8_t elemTy);
// An element of an integer, CHAR or BOOLEAN type holding the low bits of bits.
ElementVal csIntElem(uint8_t elemTy, uint64_t bits);
// An R4 or R8 element holding d (rounded to float for R4).
ElementVal csRealElem(uint8_t elemTy, double d);
