// Properties of debuggee values: read through their getter or field, written through their setter
// or field, and whether a property can be written at all. The node is the evaluator's property
// read: the property symbol called with the instance (absent for class properties), the indexes
// and the index specifier.
#pragma once

struct ExprValue;
struct Node;

// The property's value into value; without a read accessor "E2130 Cannot read a write-only
// property" and error code 1.
void EvaluatePropertyRead(Node* call, ExprValue* value);
// Stores value through the property: 0 on success, 1 after an error ("E2129 Cannot assign to a
// read-only property" without a write accessor) or a failed setter call. A setter gets the value
// as a debuggee temporary of the property's type.
int EvaluatePropertyWriteImpl(Node* call, ExprValue* value);
// 1 when the property has a write accessor and a type whose values can be assigned (forms up to
// interface but class and class reference, or Variant); calls nothing in the debuggee.
int CanEvaluatePropertyWriteImpl(Node* call);

// Makes these the evaluator's property services.
void InstallDebuggeePropertyServices();
