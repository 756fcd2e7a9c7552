#pragma once
// The machine stack: pushes and pops of registers, immediates, values and addresses. Every push
// subtracts 4 from the push depth and every pop adds 4, so that ESP-based operands stay right.

#include <cstdint>

struct Node;

void PushReg(int reg);
int PopReg(std::uint32_t regs);
void PushRegs(std::uint32_t set);
void PopRegs(std::uint32_t set);
void PushImm(std::int32_t value);
void PushNode(Node* node);
void PushAddr(Node* node);
