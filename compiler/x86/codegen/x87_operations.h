#pragma once
// Real values on the x87 stack: loads, stores (each store into memory followed by FWAIT) and
// arithmetic with a memory, register-variable or stack-top operand, with the depth model kept.

#include <cstdint>

struct Node;

void FpuLoad(Node* node);
void FpuStore(Node* node, bool keep);
void FpuOp(int memDigit, int popDigit, Node* node);
void FpuOpST(int modrm);
