#pragma once
// Moves between registers, locations and addresses: loading a value or its address into a
// register, storing a register, register copies and exchanges, the address of a symbol in plain and
// position-independent code, and Int64 values in register pairs.

#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

void LoadReg(int reg, Node* node);
void StoreReg(Node* node, int reg);
void MoveReg(int dst, int src);
void SwapRegs(int a, int b);
void LoadAddr(int reg, Node* node);
int LoadAddrToReg(Node* node, std::uint32_t regs);
int LoadSymAddr(int reg, Symbol* symbol);
void LoadTypeInfo(int reg, TypeRecord* type);

int GenToPair(Node* node, std::uint32_t regs);
void LoadPairConst(int pair, std::int32_t lo, std::int32_t hi);
void StoreInt64Const(Node* node, std::int32_t lo, std::int32_t hi);
void StoreInt64HalfImm(Node* node, std::int32_t value, int how);
void AddPairConst(int pair, std::int32_t lo, std::int32_t hi);
void AddInt64Const(Node* node, std::int32_t lo, std::int32_t hi);
