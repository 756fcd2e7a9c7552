#pragma once
// Explicit type casts "T(expression)": a conversion that computes a new value, a reinterpretation
// of the operand's memory as the target type, a cast checked at run time, a cast decided when a
// generic is instantiated, or E2089.

struct Node;
struct TypeRecord;

// The cast to t of the operand after "(" (which has been read), up to and including ")".
Node* TypeCast(TypeRecord* t);
// The cast to t of the parsed operand e.
Node* TypeCastOf(TypeRecord* t, Node* e);
// The class, interface and identity casts; null when none applies.
Node* BuiltinTypeCast1(TypeRecord* t, Node* e);
// The cast of a generic cast node once its types are concrete; null when none applies.
Node* ExpandGenericCast(TypeRecord* t, Node* e);

// Kind of the interface-to-class cast node and the internal-error number (tag "E") of a target
// that is still a generic instance.
enum : int { kNodeInterfaceToClass = 218, kETypeCastInstance = 1270 };
