#pragma once
// The Int64 and UInt64 operations of the 32-bit target: on register pairs and the two halves of
// memory operands inline (addition, subtraction, the logic operators, negation, not, constant
// shifts, increments and comparisons), through the 64-bit run-time routines otherwise
// (multiplication, division, modulo, shifts by a variable count), and their assignment forms.

#include <cstdint>

struct Label;
struct Node;
struct TypeRecord;

namespace x86 {

// Kinds of the Int64 operations.
enum : int {
    kNodeAsgQWord = 69,
    kNodeAddQWord = 70,
    kNodeSubQWord = 71,
    kNodeMulQWord = 72,
    kNodeDivQWord = 73,
    kNodeModQWord = 74,
    kNodeAndQWord = 75,
    kNodeOrQWord = 76,
    kNodeXorQWord = 77,
    kNodeShlQWord = 78,
    kNodeShrQWord = 79,
    kNodeAsgAddQWord = 80,
    kNodeAsgSubQWord = 81,
    kNodeAsgMulQWord = 82,
    kNodeAsgDivQWord = 83,
    kNodeAsgModQWord = 84,
    kNodeAsgAndQWord = 85,
    kNodeAsgOrQWord = 86,
    kNodeAsgXorQWord = 87,
    kNodeAsgShlQWord = 88,
    kNodeAsgShrQWord = 89,
    kNodeIncQWord = 90,
    kNodeDecQWord = 91,
    kNodeNegQWord = 92,
    kNodeNotQWord = 93,
    kNodeEqQWord = 94,
    kNodeNeQWord = 95,
    kNodeLtQWord = 96,
    kNodeLeQWord = 97,
    kNodeGtQWord = 98,
    kNodeGeQWord = 99,
};

// Internal-error numbers of the Int64 operations (tag "C").
enum : int {
    kCgQWordKind = 4701,
    kCgQWordShared = 4702,
    kCgQWordIncAmount = 4703,
    kCgQWordNotMemory = 4704,
    kCgQWordNoCopyReg = 4705,
    kCgQWordPairBusy = 4706,
};

// Whether the 64-bit type is signed (its minimum is negative).
bool IsSignedQWord(const TypeRecord* type);
// Whether the node is a constant, and its 64-bit value (a 32-bit constant widened by its type).
bool IsQWordConst(Node* node);
std::int64_t QWordConstValue(Node* node);
// The shift count of a constant count: AND 0x3F, 63 for an Int64 count beyond 32 bits.
int QWordShiftCount(Node* count);

// Emits the comparison of the node's operands: afterwards the low halves have just been compared
// (test lo); out is reached when the high halves or a sign test already decide (test hi); pushed
// says that 8 bytes stay pushed for the caller to remove.
void GenCmpQWord(Node* node, Label* out, int* hi, int* lo, bool* pushed);
// The run-time routine of an unchecked multiplication, division or modulo (either form of kind).
const char* QWordRoutineOf(int kind, bool isSigned);
// or of an immediate into a half (0 low, 1 high) of the pair.
void OrQWordHalfImm(int pair, int half, std::int32_t value);

void GenBinopQWord(Node* node, std::uint32_t regs);
void GenMulDivModQWord(Node* node, std::uint32_t regs);
void GenShiftQWord(Node* node, std::uint32_t regs);
void GenUnopQWord(Node* node, std::uint32_t regs);
// pair := -pair (NEG, ADC 0, NEG), or with the check 0 - pair by SUB and SBB and the overflow check of the type.
void NegatePair(int pair, bool check, TypeRecord* type);
void GenSccQWord(Node* node, std::uint32_t regs);
void GenAsgQWord(Node* node, std::uint32_t regs);
void GenAsgopQWord(Node* node, std::uint32_t regs);
void GenAsgMulDivModQWord(Node* node, std::uint32_t regs);
void GenAsgShiftQWord(Node* node, std::uint32_t regs);
void GenIncDecQWord(Node* node, std::uint32_t regs);

// Enters the handlers into the node-kind table and the comparison into the conditions' services.
void InstallQWordOperations();

}  // namespace x86
