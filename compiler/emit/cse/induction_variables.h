#pragma once
// Strength reduction of array accesses inside for loops: an access whose index is the loop's
// control variable times a constant becomes a dereference of a pointer temporary that is set to the
// first element's address before the loop and stepped by the stride after each iteration. Nested
// loops share the work: an outer loop's pointer initialises the inner one's.

#include <cstdint>

struct Node;
struct Symbol;

struct IndVar {
    IndVar* next;
    Node* base;    // the array's variable, or an outer loop's pointer temporary
    Symbol* temp;  // a Pointer-typed compiler temporary in the variable table
    std::int32_t stride;
    std::int64_t offset;  // the constant byte offset the pointer includes
};

struct ForLoopRec {
    ForLoopRec* next;      // the sibling entered before it
    ForLoopRec* children;  // latest first
    ForLoopRec* parent;
    Symbol* control;
    std::int32_t step;  // +1 counting up, -1 counting down
    IndVar* indVars;    // latest first
    Node* loopEnd;
    Node* stmt;
    std::int64_t low;
    std::int64_t high;
};

namespace induct {
extern ForLoopRec rootLoop;
extern ForLoopRec* curForLoop;
}  // namespace induct

void InductInit();
void InductEnterStmt(Node* statement);
void InductExitStmt(Node* statement);
// The index node, or the dereference it became.
void InductExpr(Node* index);
void InductGoto(Node* statement);
void InductContinue(Node* statement);
void InductAsg(Node* assignment);
Node* InductOptimize(Node* body);

// Internal errors (tag "I").
enum : int {
    kIReplaceNotIndex = 400,
    kINoFreeIndex = 422,
};
