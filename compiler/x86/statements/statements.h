#pragma once
// The statement handlers of lists, if, while and repeat, the values evaluated only for their
// effects and the I/O check after a call; and the tests of a while loop's condition: whether it is a
// simple ordinal comparison, whether the assignments just before the loop prove it true at entry,
// and the register variables its wrappers carry, whose flag is cleared while the body is generated.

#include <cstdint>

struct Node;

namespace x86 {

void GenStmtList(Node* node, std::uint32_t regs);
void GenIf(Node* node, std::uint32_t regs);
void GenIfElse(Node* node, std::uint32_t regs);
void GenWhile(Node* node, std::uint32_t regs);
void GenRepeat(Node* node, std::uint32_t regs);
void GenDropValue(Node* node, std::uint32_t regs);
void GenIotest(Node* node, std::uint32_t regs);

bool IsSimpleOrdTest(Node* cond);
bool TestTrueAtEntry(Node* cmp, Node* loopNode);
std::uint32_t CondRegVarSet(Node* cond);
void ClearCondRegVars(std::uint32_t set);
void RestoreCondRegVars(std::uint32_t set);

// Enters the statement handlers into the node-kind table.
void InstallStatements();

}  // namespace x86

// Internal-error numbers of the statements (tag "C").
enum : int {
    kCgStackUnbalanced = 4701,
    kCgEntryTestKind = 4702,
    kCgCondWrapperKind = 4703,
};
