#pragma once
// The handlers of the 32-bit and smaller ordinal operators (addition, subtraction, the logic
// operators, negation, multiplication, division, modulo, shifts and their in-place assignment
// forms) and the routines they share: the overflow check, LEA forms and the constant-multiplication
// sequences.

#include <cstdint>

struct Node;
struct TypeRecord;

namespace x86 {

// Kinds these handlers serve beyond the ones the tree-node module names.
enum : int {
    kNodeDiv = 45,
    kNodeMod = 46,
    kNodeShr = 51,
    kNodeMulTo = 54,
    kNodeDivTo = 55,
    kNodeModTo = 56,
    kNodeAndTo = 57,
    kNodeOrTo = 58,
    kNodeXorTo = 59,
    kNodeShlTo = 60,
    kNodeShrTo = 61,
    kNodeOdd = 66,
    kNodeSwap = 67,
};

// Internal-error numbers of the ordinal operators.
enum : int {
    kCgOrdKind = 4201,
    kCgMulConstPair = 4202,
    kCgMulNotEax = 4203,
    kCgMulEdxTaken = 4204,
    kCgDivEdxTaken = 4205,
};

void GenOverflowCheck(TypeRecord* type);
// dst = [base + index*2^scale + disp]; index -1 for none.
void GenLea(int dst, int base, int index, int scale, std::int32_t disp);
bool AddAsLea(Node* node, std::uint32_t regs);
bool MulConstSeq(Node* node, Node* operand, std::uint32_t n, int dst);
void MulConstTo(Node* node, Node* operand, Node* constNode, int dst);
// dst = src * c, for the scaled index of a checked array access.
void MulRegConst(int dst, int src, std::int32_t c);

// Whether the node is an ordinal constant whose value is in the tree.
bool IsOrdConst(Node* node);
// Whether the node is a register variable.
bool IsRegVarLeaf(Node* node);
// Whether the node's type has a negative lower bound.
bool IsSignedOrd(Node* node);

void GenSymBinOrd(Node* node, std::uint32_t regs);
void GenSubOrd(Node* node, std::uint32_t regs);
void GenNegOrd(Node* node, std::uint32_t regs);
void GenNotOrd(Node* node, std::uint32_t regs);
void GenOddOrd(Node* node, std::uint32_t regs);
void GenSwap(Node* node, std::uint32_t regs);
void GenAsgopOrd(Node* node, std::uint32_t regs);
void GenMulOrd(Node* node, std::uint32_t regs);
void GenAsgMulOrd(Node* node, std::uint32_t regs);
void GenDivModOrd(Node* node, std::uint32_t regs);
void GenAsgDivModOrd(Node* node, std::uint32_t regs);
void GenShift(Node* node, std::uint32_t regs);
void GenAsgShift(Node* node, std::uint32_t regs);

// Enters the handlers above into the node-kind table.
void InstallOrdinalOperators();

}  // namespace x86
