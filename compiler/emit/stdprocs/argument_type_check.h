#pragma once
// The check of a standard routine's argument against its type mask, with the conversions the
// mask allows.

#include <cstdint>

struct Node;

// e accepted as it is, converted to a class of the mask, or reported ("E2008 Incompatible
// types") and replaced by the error node.
Node* CheckArgType(Node* e, std::uint32_t mask);
