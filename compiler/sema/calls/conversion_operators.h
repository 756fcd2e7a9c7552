#pragma once
// User conversion operators: the implicit and explicit operators that turn a value of one type
// into another, found in the target's and the source's declarations, and the calls made of them.

struct Node;
struct OverloadCandidate;
struct Symbol;
struct TypeRecord;

// Whether the type may declare operators: a class, interface, record, object or helper (for an
// instance, its generic base's form).
bool IsOperatorCapable(TypeRecord* type);

// Collects into *list the implicit operators from source to target: the target's, then (when
// searchBoth or no single winner yet) the source's, then for a Boolean target the source's
// "&op_True". A search started inside another finds nothing.
void FindImplicitConvMethodCore(OverloadCandidate** list, TypeRecord* target, TypeRecord* source, Node* value,
                                bool searchBoth, unsigned extraFlags);
Symbol* FindImplicitConvMethod(TypeRecord* target, TypeRecord* source, Node* value);
// Whether any implicit operator applies, even when several would make a call ambiguous.
bool HasImplicitConversion(TypeRecord* target, TypeRecord* source);
void FindExplicitConvMethodCore(OverloadCandidate** list, TypeRecord* target, TypeRecord* source, Node* value,
                                bool searchBoth);
Symbol* FindExplicitConvMethod(TypeRecord* target, TypeRecord* source, Node* value);

// The call of the single operator that converts the value from source to target (explicit ones
// too when asked), or null.
Node* TryConversion(TypeRecord* target, TypeRecord* source, Node* value, int explicitConversion);
// The call of the operator on the value, made assignment-compatible with target.
Node* MakeConversionExpr(TypeRecord* target, Node* value, Symbol* op);

// Makes these the conversions the argument ranks, the assignment rules and the expression parser
// ask for.
void InstallConversionOperators();
