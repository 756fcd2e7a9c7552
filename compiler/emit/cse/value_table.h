#pragma once
// The table of values available at the current point of the common-subexpression walk: up to 32
// entries, each the node whose value it stands for (a temporary binding once the value has its
// temporary) with the further nodes known to compute the same value. While the walk runs, a node's
// value number (the index of its entry, or -1) lives in the word that later holds its need.

#include <array>
#include <cstdint>

struct Node;
struct Symbol;

struct CseDup {
    CseDup* next;
    Node* node;
};

struct CseEntry {
    Node* node;
    std::int16_t savedNum;
    CseDup* dups;
};

constexpr int kCseEntries = 32;

struct CseTable {
    std::int32_t count;
    std::array<CseEntry, kCseEntries> entries;
};

extern CseTable gCse;

// A node's (or a symbol leaf's) value number.
int ValNum(const Node* n);
void SetValNum(Node* n, int number);

// The node a binding stands for; any other node itself.
Node* CseValue(Node* n);
bool IsBinding(const Node* n);

// Puts the node into the first free entry from first on; -1 (stored too) when the table is full.
int CseEnter(Node* n, int first);
void KillAll();
void KillLeaf(Symbol* sym);
// Everything that a store through an unknown address or a call may change.
void KillMemory();
// Everything reached through pointers.
void KillIndir();
// Removes the entries from first on whose operands lost their entries.
void KillOpNodes(int first);

void SaveCseTable(CseTable& saved);
void RestoreCseTable(const CseTable& saved);
// Keeps in into only the entries that from has at the same index.
void MergeCse(const CseTable& from, CseTable& into);

// The variable (or constant) a location is based on, through fields, indexes and bindings; null
// when it is reached through a pointer or is no variable.
Node* FindVar(Node* location);
// Whether an index along the location chain lost its value, or the chain ends in no symbol.
bool IndexWasKilled(Node* location);
// The stored value is now available at the location: it and its location operands go back into
// their entries.
void CseReenter(Node* location);
