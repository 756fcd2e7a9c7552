// The unit's probe table, from its module record to the unit's end.

#include "probe_table.h"

#include <cstring>

#include "emission_buffer.h"
#include "memory.h"
#include "options.h"
#include "unit.h"

namespace {

struct ProbeTable {
    OutTab entries;
    OutTab routines;
    Symbol* record;
    std::int32_t entryCount;
    std::int32_t probeCount;
    Symbol* lastRoutine;
};

ProbeTable* ProbeTableOf(UnitRecord* unit) { return unit ? static_cast<ProbeTable*>(unit->coverageTable) : nullptr; }

void AppendProbeEntry(ProbeTable* table, std::uint8_t kind, std::uint32_t word) {
    std::uint8_t* entry = TabAlloc(&table->entries, kProbeEntrySize);
    entry[0] = kind;
    std::memcpy(entry + 4, &word, sizeof word);
    ++table->entryCount;
}

}  // namespace

bool CoverageOn() { return (compOptions.debugInfoFlags & kDebugCoverage) != 0; }

void StartProbeTable(UnitRecord* unit, Symbol* record) {
    auto* table = static_cast<ProbeTable*>(HZAllocZ(unit->zone, static_cast<std::int32_t>(sizeof(ProbeTable))));
    StartTab(&table->entries, kProbeTableStart);
    StartTab(&table->routines, kProbeTableStart);
    table->record = record;
    unit->coverageTable = table;
}

Symbol* CoverageModuleRecord(UnitRecord* unit) {
    ProbeTable* table = ProbeTableOf(unit);
    return table ? table->record : nullptr;
}

std::int32_t NewProbe(UnitRecord* unit, Symbol* routine, std::uint8_t kind, std::int32_t line) {
    ProbeTable* table = ProbeTableOf(unit);
    if (!table) return -1;
    if (routine != table->lastRoutine) {
        auto number = static_cast<std::uint32_t>(TabFill(table->routines) / static_cast<std::int32_t>(sizeof routine));
        std::memcpy(TabAlloc(&table->routines, static_cast<std::int32_t>(sizeof routine)), &routine, sizeof routine);
        AppendProbeEntry(table, kProbeMarker, number);
        table->lastRoutine = routine;
    }
    AppendProbeEntry(table, kind, static_cast<std::uint32_t>(line));
    return table->probeCount++;
}

void KeepCoverageProbes(UnitRecord* unit) {
    ProbeTable* table = ProbeTableOf(unit);
    if (!table) return;
    unit->coverageTable = nullptr;
    if (table->entryCount > 0) {
        std::int32_t bytes = table->entryCount * kProbeEntrySize;
        unit->coverageEntries = static_cast<std::uint8_t*>(HZAlloc(unit->zone, bytes));
        std::memcpy(unit->coverageEntries, table->entries.base, static_cast<std::size_t>(bytes));
        unit->coverageEntryCount = table->entryCount;
        std::int32_t routineBytes = TabFill(table->routines);
        unit->coverageRoutines = static_cast<Symbol**>(HZAllocAligned(unit->zone, routineBytes));
        std::memcpy(unit->coverageRoutines, table->routines.base, static_cast<std::size_t>(routineBytes));
    }
    FreeTab(&table->entries);
    FreeTab(&table->routines);
}
