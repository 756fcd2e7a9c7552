#pragma once
// The type and value of a true constant, copied out of the folded expression into a form that
// lives as long as the unit.

struct Node;
struct Symbol;

void SetSymToConst(Symbol* constant, Node* value);
void SetSymToRefConstVal(Symbol* constant, Node* value);
void SetGenericConstExpr(Symbol* owner, Symbol* constant, Node* value);

// Keeps a value that depends on type parameters for evaluation per instance (the generics
// engine installs it; null: the value is not kept).
extern void (*recordGenericConstExpr)(Symbol* owner, Symbol* constant, Node* value);
