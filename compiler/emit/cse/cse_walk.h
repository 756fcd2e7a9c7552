#pragma once
// What the parts of the common-subexpression walk share: the dispatch by node kind, the statement
// weight that every counted variable use adds, the making of temporaries and the internal-error
// numbers (tag "X").

#include <array>
#include <cstdint>

struct Node;
struct Symbol;
struct TypeRecord;

using CseProc = int (*)(Node* n, int flag);
constexpr int kCseProcCount = 226;
extern std::array<CseProc, kCseProcCount> cseProcTab;

namespace cse {
// 256 at a body's start; x4 in loops (capped), (w >> 1) + 1 in branches, w / (n + 1) + 1 in the
// branches of a case of n branches.
extern std::int32_t stmtWeight;
constexpr std::int32_t kBodyWeight = 256;
constexpr std::int32_t kMaxWeight = 16777216;
}  // namespace cse

// The node's value number, or -1. With flag 1 the caller tries to match a larger expression
// containing the node; with flag 0 the node is used as a whole and a repeated value becomes a
// temporary at once.
int Cse(Node* n, int flag);
// The goto handler, which entry 208 must hold.
int CseGoto(Node* n, int flag);
// Makes the node's value a temporary when it repeats a value of the table.
void UseCse(Node* n);
// Adds the statement weight to the variable's entry (entering it when needed).
void WeighVar(Symbol* sym);
// Whether a binding of an earlier pass was met before (then it is not processed again); records it
// otherwise.
bool CseBindingIsKnown(Node* binding);
// Whether optimisation is switched on.
bool CseOptimising();
bool IsConstNodeKind(const Node* n);
// The symbol of a leaf, or null.
Symbol* LeafSym(Node* n);
bool IsVolatileLocation(Node* n);

// Processes every part of a node as a whole; -1.
int CseWholeParts(Node* n, int flag);
// a[i][j] over the same variable: the two strides join in the outer index.
void OptimizeDiagonalIndices(Node* index);

// Internal errors.
enum : int {
    kXReenterEntry = 1027,
    kXReenterChain = 1044,
    kXIsConstValue = 1341,
    kXCastOperands = 1360,
    kXSteppedStart = 2031,
    kXDispatchGoto = 2109,
};

// The handlers by group, installed into the dispatch table.
void InstallCseOperators();
void InstallCseAssignments();
void InstallCseStatements();
