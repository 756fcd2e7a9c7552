#pragma once
// The constant folding a recalled body goes through before it is compiled: a statement tree or, for
// a constant's body, an expression. Each gives the (possibly new) root.

struct Node;

Node* ConstantFoldingOptimize(Node* statement);
Node* ConstantFoldingOptimizeExpr(Node* expression);
