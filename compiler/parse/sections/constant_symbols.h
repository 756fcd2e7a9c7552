#pragma once
// The type and value of a true constant, copied out of the folded expression into a form that
// lives as long as the unit.

struct Node;
struct Symbol;
struct TypeRecord;

void SetSymToConst(Symbol* constant, Node* value);
void SetSymToRefConstVal(Symbol* constant, Node* value);
void SetGenericConstExpr(Symbol* owner, Symbol* constant, Node* value);
// A constant node of the type's default value: zero, nil, or an empty set or string.
Node* MakeDefaultValueNode(TypeRecord* type);

// Keeps a value that depends on type parameters for evaluation per instance (the generics
// engine installs it; null: the value is not kept).
extern void (*recordGenericConstExpr)(Symbol* owner, Symbol* constant, Node* value);
