#pragma once
// The node-kind handler table and the entry routines through which a handler evaluates its
// operands: anywhere, into a writable or a read-only register, into a register pair, as an
// address, or within a register set.

#include <array>
#include <cstdint>

struct Node;

// regs: the set a result register should come from, or 0 for wherever is cheapest.
using GenProc = void (*)(Node* node, std::uint32_t regs);
constexpr int kGenProcCount = 226;
extern std::array<GenProc, kGenProcCount> genProcTable;
// Installs one handler for each of the kinds (the operand and operator handlers register so).
void SetGenProc(int kind, GenProc handler);

void GenNode(Node* node, std::uint32_t regs);
void GenStatement(Node* node);
int GenToReg(Node* node, std::uint32_t regs);
int GenToReadReg(Node* node, std::uint32_t regs);
int GenHalfToPair(Node* node, std::uint32_t regs, int how);
int GenAddrToReg(Node* node, std::uint32_t regs);
void GenWithin(Node* node, std::uint32_t regs);
int LoadArgReg(Node* node, std::uint32_t regs);
void LoadArgPair(Node* a, Node* b);

// Two-operand orderings: each returns the register that holds the named operand.
int GenLeftToReg(Node* left, Node* right, std::uint32_t regs);
int GenRightToReadReg(Node* left, Node* right, std::uint32_t regs);
int GenRightToReg(Node* left, Node* right, std::uint32_t regs);
int GenRightToRegAvoid(Node* left, Node* right, std::uint32_t regs);
