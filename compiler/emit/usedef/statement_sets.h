#pragma once
// The use and definition sets of statements, computed during the temporaries walk: what a statement
// may read before writing, what it certainly writes and what it may write, for the live-variable
// propagation that follows the walk.

#include <cstdint>

#include "need_words.h"
#include "temp_fields.h"

struct Node;

// A condition's sets by its outcome: reads and certain definitions when it is true and when it is
// false, and the possible definitions.
struct CondSets {
    std::uint32_t ut = 0;
    std::uint32_t uf = 0;
    std::uint32_t dt = 0;
    std::uint32_t df = 0;
    std::uint32_t p = 0;
};

// Statement kinds the sets tell apart beyond the tree module's own.
enum : std::uint8_t {
    kUdNodeLabel = 185,
    kUdNodeBreak = 191,
    kUdNodeContinue = 192,
    kUdNodeExit = 193,
    kUdNodeRaise = 195,
    kUdNodeTryExcept = 196,
    kUdNodeHandlerList = 198,
    kUdNodeAsmJump = 208,
};

// A statement part's sets (none for an absent part) and its walk (no need for an absent part).
const StmtSets& PartSets(const Node* part);
NeedWord WalkPart(Node* part);

// Walks a condition (leaves, and, or) and gives its need word and sets.
NeedWord TempsCond(Node* condition, CondSets& sets);
// 1 for a constant-true condition leaf, 0 for a constant-false one, -1 otherwise.
int CondConstant(const Node* condition);
// Whether control never leaves the statement normally.
bool EndsInRaise(Node* statement);
// Gives the statement its sets and composes them onto the running loop path.
void StoreStmtSets(Node* statement, std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef);

// Puts the statement handlers that give statements their sets into the dispatch table.
void InstallStatementSets();
void InstallConditionSets();
void InstallSequenceSets();

enum : int { kTCondKind = 3104 };
