#pragma once
// The handlers of the assignment node kinds built so far: values of 1, 2 or 4 bytes (ordinals,
// pointers, class references, procedure pointers and interfaces stored without reference
// counting) by inline moves, with the shapes that deserve better code: a cleared register for
// zero, SETcc for a comparison, NEG and NOT in place, an address that is a link-time constant.

#include <cstdint>

struct Node;

namespace x86 {

// Internal-error numbers of the assignments (tag "C").
enum : int {
    kCgAsgNoRegister = 4801,
    kCgAsgSize = 4802,
};

void GenAsgOrdPtr(Node* node, std::uint32_t regs);

// Enters the handlers into the node-kind table.
void InstallAssignments();

}  // namespace x86
