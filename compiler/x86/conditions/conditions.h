#pragma once
// Conditions: the compare of every comparison family with the code that means it holds, the tests of
// single values against zero, the jumps on any condition tree with short-circuit and, or and not,
// the Boolean values in registers, and the shapes they share with assignments, loops and sets: the
// narrowest TEST against a mask, the register-to-operand compare, the evaluation of a value thrown
// away, the preparation of two real operands for the x87, the 64-bit compare-and-branch family and
// whether a variable's address is a link-time constant.

#include <cstdint>

#include "condition_codes.h"

struct Label;
struct Node;
struct Symbol;

namespace x86 {

// Kinds of the conditions.
enum : int {
    kNodeEq64 = 94,
    kNodeGe64 = 99,
    kNodeAddReal = 100,
    kNodeSubReal = 101,
    kNodeNegReal = 104,
    kNodeAsgAddReal = 105,
    kNodePDecReal = 110,
    kNodeAndBool = 111,
    kNodeOrBool = 112,
    kNodeNotBool = 113,
    kNodeEqOrd = 114,
    kNodeGeOrd = 119,
    kNodeEqReal = 120,
    kNodeGeReal = 125,
    kNodeEqSet = 126,
    kNodeNeSet = 127,
    kNodeLeSet = 128,
    kNodeGeSet = 129,
    kNodeEqPStr = 130,
    kNodeGePStr = 135,
    kNodeEqLStr = 136,
    kNodeGeLStr = 141,
    kNodeIn = 142,
    kNodeEqVar = 164,
    kNodeGeVar = 169,
    kNodeDropValue = 175,
    kNodeIoTest = 176,
    kNodeCondition = 187,
    kNodeIs = 199,
};

// What the set and Int64 code gives the conditions (filled when those operations exist; empty: an
// internal error when a condition reaches them).
struct ConditionServices {
    // The set comparison (=, <>, <=) and membership; answer the code that means it holds.
    int (*genSetOp)(Node* node);
    int (*genSetBitOp)(Node* node);
    // Membership in a constant set by its runs: mode 0 counts them (a very large number for a set
    // that is not constant), mode 2 jumps to label for a member.
    int (*genConstSetTest)(Node* elem, Node* set, int mode, Label* label);
    // The Int64 comparison: compares the high halves, jumps to out when they differ, compares the
    // low halves; answers the codes of the two halves and whether it pushed 8 bytes.
    void (*genCmpQWord)(Node* node, Label* out, int* hi, int* lo, bool* pushed);
};
extern ConditionServices conditionServices;

// ---- shared shapes ----------------------------------------------------------------------------
int GenTestImm(Node* node, std::uint32_t mask, int cc);
void GenTestRegNode(Node* regVarNode, Node* other);
void GenDiscard(Node* node);
void GenCmpRegNode(int reg, Node* node);
bool HasConstAddress(Symbol* symbol);
// Whether the two trees read the same value (leaves, fields, dereferences and elements of them).
bool SameValueTree(Node* a, Node* b);

// ---- real operands ----------------------------------------------------------------------------
bool FitsSingle(const std::uint8_t* extended10);
Node* MakeSingleConst(Node* node);
Node* StripRealCasts(Node* node);
// Report bits: the operand returned is the left one (the right one is on the x87 top); both
// operands are one value, loaded once and on the top.
enum : int { kFpuExchanged = 0x01, kFpuSameValue = 0x02 };
// Strips both operands, evaluates them so that one is on the x87 top, and answers the other.
Node* FpuCompareOperands(Node* left, Node* right, int* report);

// ---- Int64 compare-and-branch -----------------------------------------------------------------
void CmpQWordHalfImm(int opField, Node* node, int half, std::int32_t imm);
void BranchQWordRegImm(int cc, int pair, Label* label, std::int32_t low, std::int32_t high);
void BranchQWordImm(int cc, Node* node, Label* label, std::int32_t low, std::int32_t high);
void BranchQWordNonZero(int cc, Node* node, Label* label);
void BranchQWordRegReg(int cc, int pairA, int pairB, Label* label);
void BranchQWordRegMem(int cc, int pair, Node* node, Label* label);
void BranchQWordMemReg(int cc, Node* node, int pair, Label* label);
void BranchQWordNodes(int cc, Node* a, Node* b, Label* label, int scratchReg);

// ---- conditions -------------------------------------------------------------------------------
int GenCompare(Node* node);
int GenTestCC(Node* node, int cc);
void GenJumpTrue(Node* cond, Label* label);
void GenJumpFalse(Node* cond, Label* label);
void GenScc(Node* node, std::uint32_t regs);
void GenAndOrNot(Node* node, std::uint32_t regs);

// Enters the comparison and Boolean handlers into the node-kind table.
void InstallConditions();

}  // namespace x86

// Internal-error numbers of the conditions (tag "C").
enum : int {
    kCgCmpInt64 = 4601,
    kCgCmpImmediate = 4602,
    kCgCmpShortString = 4603,
    kCgCmpStringForms = 4604,
    kCgQWordNode = 4605,
    kCgQWordCode = 4606,
    kCgTestImmSymbol = 4607,
    kCgNoSetOps = 4608,
    kCgNoQWordCompare = 4609,
};
