#pragma once
// Operators declared by the operand types: the operator method that applies to one or two
// operands, its call, and the arguments passed to operator and conversion methods.

struct Node;
struct OverloadCandidate;
struct Symbol;
struct TypeRecord;

// The operator (its place in the standard-name table) for the operands, right null for a unary
// one: the left type's, then the right type's when it is another; null when none or several fit,
// the several left in *candidates.
Symbol* ResolveOperatorEx(int stdNameIndex, Node* left, Node* right, OverloadCandidate** candidates);
// The same, reporting an ambiguity.
Symbol* ResolveOperator(int stdNameIndex, Node* left, Node* right);
// The call of the operator on the operands; without one E2015 (unless an operand is already in
// error) and the error node.
Node* MakeOperatorCall(Symbol* op, Node* left, Node* right);
Node* MakeError(TypeRecord* leftType, TypeRecord* rightType, Node* right);

// The call arguments of an operator or conversion method: each converted to its parameter, open
// arrays by address with their high bounds, defaults filled in. args is the argument list.
Node* PassOperatorArguments(Symbol* op, Node* call, Node* args);
// An array, ShortString or dynamic-array argument of an open-array parameter: its address (the
// dynamic array itself) with an argument holding the high bound inserted after it.
Node* OverloadPassOpenArray(Symbol* formal, Node* argument);

// The ToString method of the type: a parameterless method returning a string type, or null.
Symbol* FindToStringMethod(TypeRecord* type);
// The call of that method on the value, as a WideString; null when the type has none. A record
// value that cannot be passed by address is stored in a temporary first.
Node* TryCallToStringMethod(TypeRecord* type, Node* value);

// Makes these the operators the expression parser asks for.
void InstallOperatorOverloads();
