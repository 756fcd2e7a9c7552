#pragma once
// For loops: the control variable and its protection while a body is parsed, the counting loop
// (to and downto), and the hand-over to the for-in loop when "in" follows the variable.

#include <cstdint>

struct Node;

// After "for": the counting loop, or the lowered for-in statement list.
Node* ForStatement();
// The control variable as a loop reads it: a variable or value parameter of the current routine
// (a global one warns x1019; any other designator reports it as an error), parsed as an address
// operand; one whose assignable flag is clear is reported by NotAssignable.
Node* ParseControlVariable();
// Clears and sets again the assignable flag of a control variable (a symbol leaf; other nodes
// are left alone).
void PrepareControlVar(Node* variable);
void WindUpControlVar(Node* variable);
