#pragma once
// The handlers of designators: record fields, dereferences, array and string elements and
// address-of, which make memory operands without loading what they can leave in memory, and the
// range check of string and dynamic-array indexes.

#include <cstdint>

struct Node;

namespace x86 {

// Internal-error numbers of the designators.
enum : int {
    kCgFieldLoc = 4301,
    kCgFieldShape = 4302,
    kCgIndexType = 4303,
    kCgCheckedBase = 4304,
    kCgIndexBase = 4305,
    kCgAddrLoc = 4306,
};

void GenField(Node* node, std::uint32_t regs);
void GenIndir(Node* node, std::uint32_t regs);
void GenIndex(Node* node, std::uint32_t regs);
void GenAddr(Node* node, std::uint32_t regs);
// The index value widened to 32 bits in a register of regs.
int IndexToReg(Node* node, std::uint32_t regs);

// Enters the handlers above into the node-kind table.
void InstallDesignators();

}  // namespace x86
