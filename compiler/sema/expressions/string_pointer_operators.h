#pragma once
// Operators the parser's own rules leave over: on strings and characters that become strings,
// character pointers and pointer arithmetic, dynamic arrays, Variants and values of type
// parameters; with the element-size scaling of pointer arithmetic, the common type of two sets,
// the always-true and always-false comparison warnings, resource strings and GUID constants.

#include <cstdint>

#include "token_codes.h"

struct Node;
struct Symbol;
struct TypeRecord;

// The operator of integer node kind (42 to 51, 103, 114 to 119) on the operands: a user-defined
// operator, or the node kind these operands take, or the error node.
Node* HandleOp(std::uint8_t kind, Node* left, Node* right);
Node* HandleVariantPCharOrStringOp(std::uint8_t kind, Node* left, Node* right);
// Short-string concatenation (148) and comparisons (130 to 135, also of packed character arrays).
Node* MakeErrorOrStringOp(std::uint8_t kind, Node* left, Node* right);
// = and <> of type-parameter values.
Node* HandleGenericOp(std::uint8_t kind, Node* left, Node* right);
bool SameObjectConstraints(TypeRecord* a, TypeRecord* b);
// E2015 unless either type is the error type; the error node.
Node* MakeError(TypeRecord* left, TypeRecord* right);
bool StringLike(TypeRecord* t);

// e times the constant n.
Node* MakeIntMul(Node* e, std::int32_t n);
// count times the size of element.
Node* MakeElemSizeExpr(TypeRecord* element, Node* count);

// x1021 or x1022 when comparing a variable of type t with the constant always gives one answer;
// op is read with the variable on the left.
void CheckConstCompare(TokenCode op, TypeRecord* t, Node* constant);

// The call that loads the resourcestring's text.
Node* MakeLoadResStringExpr(Symbol* resourceString);
// A TGUID constant of the 16 bytes.
Node* MakeGuidConst(const std::uint8_t* bytes);

// Internal-error numbers (tag "E").
enum : int { kESameObjectConstraints = 1260, kELoadResString = 1261 };
