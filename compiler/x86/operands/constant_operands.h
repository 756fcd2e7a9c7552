#pragma once
// The leaf handler of constants: immediates where the instruction can hold them (ordinals,
// interfaces, nil for empty strings, the address of a pooled copy for other strings), the x87's
// own constants loaded by their one instruction, everything else addressed in the routine's pool.

#include <cstdint>

struct Node;

namespace x86 {

// Kinds 7 (constant symbol) and 28 (constant node).
void GenConst(Node* node, std::uint32_t regs);
// The index 0..6 of the x87 constant whose ten bytes the real constant has, or -1.
int FindFpuConst(const Node* node);
// Its load instruction; the node is the new x87 top.
void LoadFpuConst(Node* node, int index);

struct FpuConstRecord {
    std::uint8_t value[10];  // the Extended value the instruction loads (rounded to nearest)
    std::uint8_t load[2];
};
extern const FpuConstRecord fpuConstTable[7];

}  // namespace x86
