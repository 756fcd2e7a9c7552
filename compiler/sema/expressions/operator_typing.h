#pragma once
// Typing of the operands of binary and unary operators by the forms of their types: the type in
// which the operation runs, the conversions of the operands to it and the node kind; or a finished
// node (a folded short-circuit, a run-time routine call, an operator found by its standard name).

#include <cstdint>

#include "token_codes.h"

struct Node;
struct TypeRecord;

struct OperatorTyping {
    Node* finished;  // set: the result as it stands; else the fields below
    std::uint8_t kind;
    TypeRecord* type;
    Node* left;
    Node* right;
};

// The place of a comparison among its node kinds (=, <>, <, <=, >, >=); -1 for other tokens.
int ComparisonKindIndex(TokenCode op);

// The 64-bit value of an ordinal constant (a constant node or a constant symbol as a leaf).
bool OrdinalConstantValue(Node* n, std::int64_t* value);

OperatorTyping TypeBinaryOperator(TokenCode op, Node* left, Node* right);
// not, unary - and +: the finished node.
Node* TypeUnaryOperator(TokenCode op, Node* operand);
// An operator node whose flags are the AND of its operands' (value and constant only), marked
// for an overflow check under $Q where its kind takes one, and folded when constant.
Node* BuildOperatorNode(std::uint8_t kind, TypeRecord* type, Node* left, Node* right);

// Internal-error numbers (tag "E"): the set operand of in without element type is not constant;
// a one-character string literal whose code and byte differ.
enum : int { kEEmptySetNotConstant = 1230, kECharLiteralByte = 1231 };
