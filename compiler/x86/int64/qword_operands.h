#pragma once
// An Int64 operand where its evaluation left it (a register pair, memory, a constant, or 8 bytes
// pushed at [ESP]) and the instruction forms on one of its halves.

#include <cstdint>
#include <functional>

struct Node;

namespace x86 {

inline constexpr std::uint32_t kQEdxEax = 0x03;  // EAX and EDX

struct QOperand {
    enum Kind { kPair, kMemory, kConst, kPushed } kind = kConst;
    int pair = -1;
    Node* node = nullptr;
    std::int32_t lo = 0, hi = 0;
    std::int32_t pushedAt = 0;  // the push depth right after the push
};

// The operand of an evaluated node.
QOperand QOperandOf(Node* node);
// The operand pushed as high then low (the depth of now).
QOperand QPushedOperand();
// Pushes a pair as high then low and frees it.
QOperand PushPair(int pair);
// op reg, half of the operand (op r, r/m).
void QOpRegOperand(std::uint8_t op, int reg, const QOperand& o, int half);
// op half of the operand, reg (op r/m, r); the operand is memory or pushed.
void QOpOperandReg(std::uint8_t op, const QOperand& o, int half, int reg);
// op half of the operand, imm through the immediate group: 83 ib when it fits a signed byte,
// else 81 id (or the EAX short form when eaxForm).
void QOpOperandImm(int digit, const QOperand& o, int half, std::int32_t imm, bool eaxForm);
// The same on a register.
void QOpRegImm(int digit, int reg, std::int32_t imm, bool eaxForm);
// 81 /digit id on a register, whatever the value.
void QOpRegImm32(int digit, int reg, std::int32_t imm);
// Whether the operand's registers meet the pair's.
bool QSharesPair(const QOperand& o, int pair);
void FreeQOperand(const QOperand& o);
// The registers a pair should come from: EDX:EAX when free, else any.
std::uint32_t QPairRegs();
// Whether the node's value is wanted (a type other than void).
bool QValueUsed(const Node* node);
// Pushes the node's value as an 8-byte argument.
void PushQWordArg(Node* node);

// SHLD high, low, n (left) or SHRD low, high, n.
void GenDoubleShift(bool left, int pair, int n);
// The count of a variable shift into a register of regs (an Int64 count gives its low half).
int CountToReg(Node* count, std::uint32_t regs);
// The count into ECX and x into EDX:EAX (loadLeft), in the order their needs allow.
void CountAndLeft(Node* count, std::uint16_t leftNeed, const std::function<void()>& loadLeft);

}  // namespace x86
