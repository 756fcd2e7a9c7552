#pragma once
// The node handlers of no larger family: common subexpressions evaluated once into their holder,
// the counted loop with a step statement of its own, expression sequences, the class and
// interface type tests is and as, weak references, and the boxing nodes this target never sees.

#include <cstdint>

struct Node;

namespace x86 {

enum : int {
    kNodeIsKind = 199,
    kNodeAsKind = 200,
    kNodeWeakRefKind = 209,
    kNodeBoxKind = 210,
    kNodeUnboxKind = 211,
};

// Kind 186: the holder (op1) and the expression it keeps (op2).
void GenCse(Node* node, std::uint32_t regs);
// Kind 202: condition (op1), body (op2) and the step statement.
void GenCFor(Node* node, std::uint32_t regs);
// Kind 203: the first operand for its effects, the second as the value.
void GenSeq(Node* node, std::uint32_t regs);
// Kinds 199 and 200.
void GenIsAsClass(Node* node, std::uint32_t regs);
// Kind 209.
void GenWeakRef(Node* node, std::uint32_t regs);
// Kinds 210 and 211: internal errors.
void GenBox(Node* node, std::uint32_t regs);
void GenUnbox(Node* node, std::uint32_t regs);

// Enters these handlers, the open-array constructor and the range check into the node-kind table,
// and fills the temporaries pass's array-constructor services.
void InstallFurtherNodes();

}  // namespace x86

// Internal-error numbers of these handlers (tag "C").
enum : int {
    kCgCseHolder = 6421,
    kCgCseHolderPair = 6422,
    kCgBoxingNode = 6423,
};
