#pragma once
// The fields the temporaries pass keeps on the tree: a node's variable number (`varNum`) and need
// word (`temps`), the same two for a symbol standing as a leaf, and a statement's variable sets (`use`,
// `dDef`, `pDef`, `liveIn`, `liveOut`). A node keeps its need in the low half of its first work word,
// where the x86 code generator reads it, and its number in its second work word; a symbol's record
// and a statement's have no room for them on every target, so those are kept beside the tree.

#include <cstdint>

#include "need_words.h"

struct Node;
struct Symbol;

struct StmtSets {
    std::uint32_t use = 0;
    std::uint32_t dDef = 0;
    std::uint32_t pDef = 0;
    std::uint32_t liveIn = 0;
    std::uint32_t liveOut = 0;
    // Loops: the try nesting level they stand at, recorded by the live-variable propagation.
    std::int32_t tryLevel = 0;
};

// A symbol that has never been numbered reads 0xFF.
std::uint8_t SymVarNum(const Symbol* sym);
void SetSymVarNum(const Symbol* sym, std::uint8_t number);
NeedWord SymTemps(const Symbol* sym);
void SetSymTemps(const Symbol* sym, NeedWord need);

// For a symbol leaf these read and write the symbol's fields.
std::uint8_t NodeVarNum(const Node* node);
void SetNodeVarNum(Node* node, std::uint8_t number);
NeedWord NodeTemps(const Node* node);
void SetNodeTemps(Node* node, NeedWord need);

// A statement's sets (all empty until something stores them).
StmtSets& StmtSetsOf(const Node* statement);

// Forgets the statements' sets (the next routine's tree is another) and, with symbols, the symbols'
// numbers and needs too.
void ResetStmtSets();
void ResetSymTempFields();
// Zeroes every symbol's need, keeping the numbers.
void ClearSymTemps();
