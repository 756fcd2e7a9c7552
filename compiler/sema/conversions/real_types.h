#pragma once
// Real arithmetic is typed by a real kind and a scale: the count of factors of 10000 by which the
// stored number is divided (Currency is Comp with scale 1; Currency times Currency has scale 2).
// The result types of real operations, conversions between real types with their rescaling, and
// the normal forms of scaled values for storage, type arguments and varargs calls.

#include <cstdint>

struct Node;
struct TypeRecord;

// The switches real typing reads: Extended as the 10-byte type (EXTENDEDCOMPATIBILITY), and
// excess precision (on unless switched off).
bool RealExtendedCompatibility();
bool RealExcessPrecision();

TypeRecord* MakeRealType(std::int16_t scale);
TypeRecord* MakeCompType(std::int16_t scale);
TypeRecord* MakeRealTypeEx(std::uint8_t kind, std::int16_t scale);
// The type of an addition, subtraction or comparison of the two operands.
TypeRecord* CommonRealType(Node* left, Node* right);
// The type of a multiplication or division whose result has the scale given.
TypeRecord* MakeMulDivRealType(Node* left, Node* right, std::int16_t scale);
// A constant of the real type holding the 80-bit value.
Node* MakeRealConst(TypeRecord* type, const std::uint8_t* extended10);
Node* CastReal(Node* e, TypeRecord* type);
Node* NormalizeReal(Node* e, TypeRecord* type);
Node* NormalizeRealConstScale(Node* e);
Node* NormalizeRealForTypeArg(Node* e, TypeRecord* type);
// An argument of a varargs routine promoted as the C calling convention passes it.
Node* PassAsVarargsParam(Node* e);
