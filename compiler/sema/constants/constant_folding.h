#pragma once
// The value of an expression tree: the compile-time fold, the tree optimiser's silent fold and
// the debugger's evaluator over a stopped debuggee, one walk for all three.

#include <cstdint>

#include "expression_values.h"

struct Node;

// Fills out; flags kFoldAllowCalls, kFoldEvaluator, kFoldOptimiser (none: the compile-time fold).
// The caller reads out->error first. The compile-time fold reports overflow itself.
void GetValueEx(Node* node, ExprValue* out, std::uint8_t flags);
// The evaluator's entry: GetValueEx in the evaluator mode, with calls when allowCalls is set.
void GetValue(Node* node, ExprValue* out, int allowCalls);
// Rewrites the node in place into a constant node when its value is known; otherwise clears its
// constant flag. Symbol leaves are returned unchanged.
Node* FoldExpr(Node* node);
// The same in the tree optimiser's mode: nothing reported, overflow leaves the node as it is.
Node* OptFoldExpr(Node* node);

// What the folder needs of code emission's standard procedures.
struct FoldingServices {
    // The tree of IsConstValue for an argument: a call node or a constant (null: not foldable).
    Node* (*makeIsConstValueNode)(Node* argument, Node* node);
    // The tree of SizeOf for an argument (a type symbol or an expression) whose type parameters
    // have been replaced: a constant where the size is known (null: not foldable).
    Node* (*makeSizeOfValueNode)(Node* argument, Node* node);
};
extern FoldingServices foldingServices;
