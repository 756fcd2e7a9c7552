#pragma once
// dest := Default(T): the old value of a managed type released first, then every byte cleared.
// Used by the assignments whose source is the Default of a structured type, and by the standard
// routines that produce such a value into a temporary.

struct Node;
struct TypeRecord;

namespace x86 {

// Clears dest, a destination of the type (a variable, field, element or temporary node, not yet
// generated). Managed contents are finalized first, except an interface held [Unsafe] or as the
// routine's result that its routine type marks as not reference-counted; a [Weak] destination
// releases its weak reference. EAX, EDX and ECX are free afterwards.
void GenDefaultInto(TypeRecord* type, Node* dest);

}  // namespace x86
