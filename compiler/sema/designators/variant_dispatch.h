#pragma once
// Late binding: a name after the dot of a Variant, or of an interface that allows late binding,
// becomes a call of the run-time dispatcher with the value, a descriptor of the call and the
// arguments; an index on a Variant becomes a run-time array element read or write.

#include <cstdint>

struct Node;

// At "." after the value: the member of a Variant helper, or the dispatched call (typed Variant
// unless a statement wants no result).
Node* ParseVariantDispatch(Node* value, std::uint8_t context);
// At "[" after a Variant: the element read, or before ":=" the element write.
Node* ParseVariantArrayAccess(Node* value);

// Hands both to the designators.
void InstallVariantDispatch();
