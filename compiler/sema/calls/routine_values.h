#pragma once
// Routines used as values: the value a chosen routine stands for, the overload that fits a
// procedural type, and the rank of a method among generic overloads.

struct Node;
struct Symbol;
struct TypeRecord;

// The routine as a value: for a method of a generic type a generic method reference; for a
// method its implementing routine (imported); otherwise the routine itself.
Node* MakeMethodExpr(Symbol* routine);

// An overloaded routine (a symbol leaf, or a method-value pair of routine and instance) used
// where a value of procType is wanted: the first candidate of that type, as a closure when it is
// reached through an instance or is a class method with Self; designator unchanged when none
// fits.
Node* ExprSelectOverloadProc(Node* designator, TypeRecord* procType);

// Whether the type is a type parameter or is built over one: through pointer and class-reference
// targets, array and dynamic-array elements and the type arguments of an instance.
bool IsTypeParamUsed(TypeRecord* type);
// Whether a parameter's type of the routine type uses a type parameter.
bool IsTypeParamUsedInProcParam(TypeRecord* routineType);

// 3 for a method that is itself generic, 2 for a method of an instance whose generic method
// uses a type parameter in its parameter list, 1 otherwise.
int GenericProcKind(Symbol* method);
