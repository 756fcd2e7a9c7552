#pragma once
// Register allocation over the code generator's sets: taking registers and pairs, releasing a
// location's scratch registers, protecting a location's registers while another operand is
// evaluated, and the tests of a register need against the free registers.

#include <cstdint>

struct Node;

int AllocReg(std::uint32_t regs);
int AllocPair(std::uint32_t regs);
void FreeLoc(int loc);
void AddLocUse(int loc);
void DropLocUse(int loc);
std::uint32_t RegsForNeed(std::uint16_t need);
bool NeedFits(std::uint16_t need, std::uint32_t regs);
int MoveToNewReg(int r, std::uint32_t regs);
void MoveOutOf(std::uint32_t regs, Node* node);
