#pragma once
// The real operators on the x87 stack: addition, subtraction, multiplication and division of two
// operands (one on the top, the other the instruction's operand), negation, and the in-place
// assignment forms on a variable in memory or cached in an x87 register. Every result is left on the
// x87 top.

#include <cstdint>

struct Node;

namespace x86 {

void GenRealOp(Node* node, std::uint32_t regs);
void GenNegReal(Node* node, std::uint32_t regs);
void GenRealAsgop(Node* node, std::uint32_t regs);

// Enters the handlers above into the node-kind table.
void InstallRealArithmetic();

}  // namespace x86

// Internal-error numbers of the real operators (tag "C").
enum : int {
    kCgRealOpKind = 4801,
    kCgRealAsgopKind = 4802,
};
