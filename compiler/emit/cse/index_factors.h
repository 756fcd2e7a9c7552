#pragma once
// An index expression read as a term times a constant factor: the multiplication by a constant and
// a widening conversion around the term are looked through.

#include <cstdint>

struct Node;

struct IndexTerm {
    Node* term;         // the index without its factor and widening
    Node* factorConst;  // the constant of the multiplication, or null
    std::int32_t factor;
};

IndexTerm ReadIndexTerm(Node* index);
// A widening conversion (to a type at least as large as its operand's) is looked through.
Node* StripWidening(Node* n);
bool IsIndexKind(const Node* n);
// Trailing zero bits of a stride, at most 3.
std::uint16_t StrideScale(std::int64_t stride);
