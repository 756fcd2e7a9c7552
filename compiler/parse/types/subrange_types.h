#pragma once
// Subrange types: the .. and high bound after an already folded low bound.

#include <cstdint>

struct Node;
struct TypeRecord;

// highBoundForm non-zero reads the high bound in the constant parser's high-bound form.
TypeRecord* SubRangeType(Node* low, std::int32_t context, std::int32_t highBoundForm);
