#pragma once
// The first step of the tree optimiser for the x86 code generator: numbers the routine's variables
// and weighs their uses by loop and branch nesting, shares repeated values through temporaries,
// folds x := x op y into assignment operators and reduces array accesses in for loops.

struct Node;

// Returns the body, rewritten in place; with no body only the variables are numbered.
Node* ExprOptimize(Node* body);
// Enters the current scope's variables, parameters and result into the variable table.
void NumberVars();
// Fills the dispatch table (once, at the library's start).
void InstallExprOptimizer();
