#pragma once
// The bare inherited statement: the ancestor's method of the current method's name (for a
// message method the ancestor's handler of the message, else DefaultHandler) called statically
// with the current method's own parameters passed on.

struct Node;
struct Symbol;
struct TypeRecord;

// The call, an empty statement when the ancestor has no such method or only an abstract one, or
// the error node after a report.
Node* CallInherited();
// The static call of the ancestor method with the current method's parameters.
Node* CallThisInherited(Symbol* ancestorMethod, Symbol* currentMethod);
Node* CallThisIdenticalMethod(Symbol* ancestorMethod, Symbol* currentMethod);
// A helper method called with the current method's parameters when they fit it (else E2008).
Node* CallThisHelperMethod(Symbol* helperMethod, Symbol* currentMethod);
// The current method's parameters, Self included, as arguments: the constructor's allocation
// flag cleared, the destructor's outermost flag with its two low bits cleared, var parameters by
// address.
Node* PassArgsToInherited(Symbol* currentMethod);
// Whether the arguments fit the routine type's parameters.
bool CompatibleCall(TypeRecord* routineType, Node* arguments);
// An argument type an open array or open string parameter takes as a var parameter.
bool CompatibleArrayParam(TypeRecord* argumentType, TypeRecord* paramType);
