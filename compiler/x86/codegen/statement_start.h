#pragma once
// The start of a statement: the free and scratch registers from the register variables live in
// and around it, the use counts of the variables that die in it (so that a register is reused right
// after its variable's last use), its line with the live register variables, and the walks that
// count and uncount a tree's uses of register variables.

#include <array>
#include <cstdint>

struct Node;
struct Symbol;

// The routine's register variables (the frame-slot assignment fills it): bit i of a statement's
// sets stands for entry i.
struct RegVarEntry {
    Symbol* symbol;
    std::uint32_t regMask;  // the general registers it holds
    std::uint32_t fpuMask;  // the x87 slots it holds
};
constexpr int kMaxRegVars = 32;
extern std::array<RegVarEntry, kMaxRegVars> varTab;
extern int varCnt;

// A statement's three register-variable sets: read in it, live on its entry, live after it. The
// temporaries pass stores them beside the tree.
struct StmtVarSets {
    std::uint32_t inside, around, after;
};
StmtVarSets VarSetsOf(const Node* stmt);
void SetVarSets(Node* stmt, const StmtVarSets& sets);

std::uint32_t ScratchRegsFor(std::uint32_t set);
std::uint32_t FpuSlotsFor(std::uint32_t set, int bodyFpuNeed);
void BeginStatement(Node* stmt);
void CountVarUses(Node* tree);
void UncountVarUses(Node* tree);
void CountVarUse(int loc);
void UncountVarUse(int loc);
bool TreeUsesVarLoc(Node* tree, int loc);
// The line of the statement being generated (where its errors are reported), or 0.
std::int32_t CgStatementLine();
