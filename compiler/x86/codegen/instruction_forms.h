#pragma once
// Instruction forms chosen for size: the operand-size prefix and w bit, opcodes on a register or a
// location, immediates (sign-extended bytes, the EAX short forms), constant additions (INC, DEC),
// constant stores (XOR for zero) and shifts by a constant count.

#include <cstdint>

struct Node;

int OpSize(std::int32_t size);
void GenOpNode(std::uint8_t op, int regField, Node* node);
void GenOpRegDigit(std::uint8_t op, int digit, int reg, std::int32_t size);
void GenOpRegNode(std::uint8_t op, int reg, Node* node);
void GenOpRegNodeSized(std::uint8_t op, int reg, Node* node, std::int32_t size);
void GenOpRegRegSized(std::uint8_t op, int r1, int r2, std::int32_t size);
void GenOpRegReg(std::uint8_t op, int r1, int r2);
void GenOpModRMDisp(std::uint8_t op, int reg, std::int32_t size, Node* node, std::int32_t disp);

void GenImm(std::int32_t value, std::int32_t size);
void GenNodeImm(Node* node);
void GenOpRegImm(int digit, int reg, std::int32_t imm, std::int32_t size);
void GenOpNodeImm(int digit, Node* node, std::int32_t imm);
void GenOpNodeImmNode(int digit, Node* node, Node* constNode);
void AddRegConst(int reg, std::int32_t value);
void AddRegConstSized(int reg, std::int32_t value, std::int32_t size);
void SubImmOrTest(int reg, std::int32_t imm, std::int32_t size);
void IncDecNode(Node* node, std::int32_t delta);
void StoreConst(Node* node, std::int32_t value);

void ShlRegConst(int reg, int count);
void ShrRegConst(int reg, int count, std::int32_t size, bool isSigned);
void ShrNodeConst(Node* node, int count, std::int32_t size, bool isSigned);

// The node behind field nodes of offset 0, as a constant's value is read.
Node* SkipZeroFields(Node* node);
// An ordinal or pointer constant's value (the low dword of an Int64).
std::int64_t ConstValue(const Node* node);
