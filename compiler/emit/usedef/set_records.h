#pragma once
// The set records of the statement use and definition sets: the sets of one path through the code
// (`UDSet`, empty while no path has reached the point) and the record of a loop being walked
// (`LoopRec`), whose running path break and continue statements hand to their loop. Every operation
// on the running record does nothing outside loops.

#include <cstdint>

struct Node;

constexpr std::uint32_t kAllVars = 0xFFFFFFFFu;

struct UDSet {
    std::uint32_t use = 0;
    std::uint32_t dDef = 0;
    std::uint32_t pDef = 0;
    std::uint32_t empty = 1;
};

struct LoopRec {
    LoopRec* outer = nullptr;
    Node* loop = nullptr;
    UDSet cur;
    std::uint32_t breakUse = 0;
    std::uint32_t breakDDef = kAllVars;
    std::uint32_t breakPDef = 0;
    std::uint32_t contUse = 0;
    std::uint32_t contDDef = kAllVars;
    std::uint32_t contPDef = 0;
};

// The innermost loop record, or null outside loops.
LoopRec* CurLoopRec();

// Pushes the loop's record for the time the object lives.
class LoopScope {
public:
    explicit LoopScope(Node* loop);
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;
    LoopRec rec;
};

void UpdateCurVarSets(std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef);
void UpdateSavedUDSet(UDSet& saved, std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef);
void InitCurVarSets(UDSet& saved);
void SaveCurVarSets(UDSet& saved);
void RestoreCurVarSets(const UDSet& saved);
void SwapCurVarSets(UDSet& saved);
void MergeSavedUDSet(const UDSet& saved);
void MergeToSavedUDSet(UDSet& saved);
