#pragma once
// The explicit range check: the value (widened to 32 bits, or as a pair) compared with the range's
// bounds, static or with a high bound known only at run time, and "@bounderr" called when it lies
// outside.

#include <cstdint>

struct Node;

namespace x86 {

// Kind 188.
void GenBounds(Node* node, std::uint32_t regs);

}  // namespace x86

// Internal-error numbers of the range checks (tag "C").
enum : int {
    kCgBoundsType = 6411,
    kCgBoundsPairStatic = 6412,
};
