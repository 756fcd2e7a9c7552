// Starting, finishing and handing over a unit's emission.

#include "unit_emission.h"

#include <cstring>

#include "emission_buffer.h"
#include "fixups.h"
#include "memory.h"
#include "object_sections.h"
#include "options.h"
#include "reference_entries.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

void ClearPositions() {
    objOutState.lastFixupOffset = 0;
    objOutState.lastBranchOffset = 0;
    objOutState.lastLine = 0;
    objOutState.lastLineOffset = 0;
    objOutState.deadCode = 0;
    objOutState.hasAlign = 0;
    objOutState.tailOffset = 0;
    objOutState.referencesCompacted = 0;
}

// A table of the record may still be held by a copy of it (a package link keeps the emission
// of the unit it runs in): it is started afresh, not freed.
void Start(const int* tables, int count) {
    for (int i = 0; i < count; ++i) StartTab(&objOutState.tabs[tables[i]], kOutTabInitialSizes[tables[i]]);
    ClearPositions();
    EnterStandardSections();
    GenFixup(fixBlockStart, nullptr);
}

// Which table moves into which slot of the unit record.
struct Move {
    int table;
    int slot;
};
constexpr Move kUnitMoves[] = {
    {kTabCode, kEmitCode},
    {kTabFixups, kEmitFixups},
    {kTabLines, kEmitLines},
    {kTabStretches, kEmitCorrespondence},
    {kTabScopes, kEmitScopes},
    {kTabReferences, kEmitReferences},
    {kTabRegisterRanges, kEmitVarLocations},
    {kTabLinkSymbols, kEmitLinkSymbols},
    {kTabSections, kEmitSections},
};
constexpr Move kPackageMoves[] = {
    {kTabCode, kEmitCode},
    {kTabFixups, kEmitFixups},
    {kTabLinkSymbols, kEmitLinkSymbols},
    {kTabSections, kEmitSections},
};

template <std::size_t N>
void MoveTables(UnitRecord* unit, const Move (&moves)[N]) {
    for (const Move& m : moves) {
        OutTab& t = objOutState.tabs[m.table];
        std::int32_t n = TabStarted(t) ? TabFill(t) : 0;
        unit->emitted[m.slot] = EmittedTable{FinalizeBlock(unit, t.base, n), n};
        ZeroTab(&t);
    }
}

}  // namespace

void StartUnit() {
    static constexpr int kAll[] = {kTabCode,   kTabBranches,   kTabFixups,         kTabLines,       kTabStretches,
                                   kTabScopes, kTabReferences, kTabRegisterRanges, kTabLinkSymbols, kTabSections};
    Start(kAll, kOutTabs);
    for (std::int32_t& head : objOutState.refHash) head = -1;
    objOutState.refIndex = nullptr;
}

void StartPackageUnit() {
    static constexpr int kPackage[] = {kTabCode, kTabFixups, kTabLinkSymbols, kTabSections};
    Start(kPackage, 4);
}

void EndUnit(Symbol* unitSymbol) {
    FixupRecord* fixups = Fixups();
    std::int32_t count = FixupCount();
    if (count > 0) {
        FixupRecord& pending = fixups[count - 1];
        pending.deltaAndKind = FixupDelta(pending.deltaAndKind) | static_cast<std::uint32_t>(fixUnitEnd) << 24;
        pending.target = unitSymbol;
    }
    if (!compOptions.switches['D' - 'A']) {
        ResetTab(&objOutState.tabs[kTabLines]);
        ResetTab(&objOutState.tabs[kTabRegisterRanges]);
    }
    if (!compOptions.switches['L' - 'A']) {
        ResetTab(&objOutState.tabs[kTabScopes]);
        ResetTab(&objOutState.tabs[kTabRegisterRanges]);
    }
    CompactReferenceEntries();
}

void PrepareCode(UnitRecord* unit) {
    MoveTables(unit, kUnitMoves);
    FreeTab(&objOutState.tabs[kTabBranches]);
    FreeReferenceIndex();
}

void PreparePackageUnit(UnitRecord* unit) { MoveTables(unit, kPackageMoves); }

void FreeCode() {
    for (OutTab& t : objOutState.tabs) FreeTab(&t);
    FreeReferenceIndex();
}

void* FinalizeBlock(UnitRecord* unit, void* src, std::int32_t n) {
    void* copy = nullptr;
    if (n > 0) {
        copy = HZAllocAligned(unit->zone, n);
        std::memcpy(copy, src, static_cast<std::size_t>(n));
    }
    if (src) MemFree(src);
    return copy;
}
