// A hash index beside a unit's special-symbol list: the entries of each name, newest first, so that
// adding an entry and asking about a symbol need not walk a list that grows with the program (the
// linker notes every routine it places unaligned there). The list stays the record: its order,
// contents and unit-file form are unchanged; the index lives in the unit's zone and is made again
// from the list whenever the list's head is not the one it was last kept in step with.
#pragma once

#include <cstdint>

struct SpecialSymInfo;
struct Symbol;
struct UnitRecord;

struct SpecialSymIndexNode {
    SpecialSymIndexNode* next;  // older entries of the same bucket
    SpecialSymInfo* entry;
    std::uint32_t hash;  // HashName32 of the entry's symbol name
};

struct SpecialSymIndex {
    SpecialSymInfo* head;  // the list head the index reflects
    std::uint32_t count;
    std::uint32_t mask;  // buckets - 1
    SpecialSymIndexNode** buckets;
};

// Below this many entries a walk of the list is as quick as the index.
constexpr std::uint32_t kSpecialSymIndexFrom = 16;

// The newest entry whose symbol has the name hash of sym, for the caller to follow through next
// (comparing hash and name). False when the unit keeps no index (a short list, no zone): the caller
// walks the list.
bool SpecialSymCandidates(UnitRecord* unit, const Symbol* sym, SpecialSymIndexNode** first, std::uint32_t* hash);
// Entry e was just put at the head of the unit's list.
void SpecialSymIndexAdded(UnitRecord* unit, SpecialSymInfo* e);
// The list lost entries: the index is made again on its next use.
void SpecialSymIndexDrop(UnitRecord* unit);
