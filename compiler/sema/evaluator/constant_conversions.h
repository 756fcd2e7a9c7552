#pragma once
// The value of a conversion node (kind 174): the operand's value converted to the node's type.

#include <cstdint>

struct ExprValue;
struct Node;

// operand is the value of the node's operand; out already holds the node's type.
void ConvertConstant(Node* node, const ExprValue& operand, ExprValue* out, std::uint8_t flags);
