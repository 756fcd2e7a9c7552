// The operators of C#-syntax expressions on the scalar values their operands have read:
// arithmetic, bitwise and logical operators, comparisons, the unary operators and casts. Each
// result is a new constant that becomes the operator node's value.
#pragma once

#include <optional>

#include "ElementVal.h"

class WMCClass;
class WMCVal;
struct Node;

// Whether derived is a class below base (a class is not derived from itself).
using CSIsDerivedFn = bool (*)(WMCClass* base, WMCClass* derived);

// A binary operator's result, or none when the operands do not suit it.
std::optional<ElementVal> foldBinOp(int tok, WMCVal* left, WMCVal* right);
// A unary operator's result; "++" and "--" yield the operand plus or minus one before it
// (prefix) and the operand itself after it, storing nothing.
std::optional<ElementVal> foldUnOp(int tok, WMCVal* value, bool prefix = true);
// Folds an operator or cast node over its children's values: on success the node's value is the
// new constant, or for a reference cast the operand retyped to the cast's class. A cast node's
// value is its target type (a typed null) and its first child's value is absent.
bool foldOp(Node* p, WMCVal* const* childVals, int nChildren, CSIsDerivedFn isDerived);
