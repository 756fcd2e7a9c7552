#pragma once
// Addresses of variables: which operands may be addressed or passed to var parameters, the
// marking of variables whose address escapes, the address operator, and the nil constant.

struct Node;
struct Symbol;
struct TypeRecord;

// An address node (type Pointer) of the operand; E2036 for an operand that is no variable (the
// node is built all the same).
Node* TakeVarAddress(Node* operand);
Node* TakeVarAddressWithType(Node* operand, TypeRecord* type);
// The @ operator.
Node* TakeAddress(Node* operand);
// The variable TakeVarAddress would mark (or the node where its walk stops).
Node* FindBaseVariableAsTakeVarAddress(Node* node);
int CanPassAsVarParameter(Node* operand);
// Outside the evaluator: a variable of the current level (or any, in an anonymous method inside a
// generic) marked as having its address taken; one of an outer level made addressable.
void MarkVarAddressTaken(Symbol* sym);

TypeRecord* NewExprPointerType(TypeRecord* target, Symbol* typeSym);
TypeRecord* MakePointerType(TypeRecord* target, Symbol* typeSym);

// The untyped pointer constant nil; a constant of any type whose value is zero.
int IsNil(const Node* node);
int IsNilValue(const Node* node);
