#include "symtab_line_views.h"

#include <cstring>
#include <map>
#include <vector>

#include "address_queries.h"
#include "call_stack_symbols.h"
#include "debug_symbol_tables.h"
#include "dependency_files.h"
#include "line_iteration.h"
#include "line_table_symbols.h"
#include "process_state.h"
#include "source_file_tables.h"
#include "unit.h"
#include "unit_code_tables.h"

namespace {

// A unit's runs, kept with the correspondence records they were made from: a unit freed and another
// made in its memory has other records, and gets its runs made again.
struct KeptRuns {
    std::vector<CorrespondenceRecord> from;
    std::vector<LineRun> runs;
};

std::map<const void*, KeptRuns>& RunsByTable() {
    static std::map<const void*, KeptRuns> kept;
    return kept;
}

// The views the file tables are read through, one per table; a view is rewritten in place each
// time it is asked for, so that an unchanged table's entries stay where a caller holds them.
std::map<const FileTab*, std::vector<FileTabEntry>>& EntriesByTable() {
    static std::map<const FileTab*, std::vector<FileTabEntry>> kept;
    return kept;
}

const LineRun* UnitLineRuns(UnitRecord* unit, std::int32_t* count) {
    *count = 0;
    const EmittedTable& table = unit ? unit->emitted[kEmitCorrespondence] : EmittedTable{};
    if (!table.data || table.length < static_cast<std::int32_t>(sizeof(CorrespondenceRecord))) return nullptr;
    const auto* records = static_cast<const CorrespondenceRecord*>(table.data);
    const std::size_t n = static_cast<std::size_t>(table.length) / sizeof(CorrespondenceRecord);
    KeptRuns& kept = RunsByTable()[table.data];
    if (kept.from.size() != n || std::memcmp(kept.from.data(), records, n * sizeof *records) != 0) {
        kept.from.assign(records, records + n);
        kept.runs.clear();
        for (const CorrespondenceRecord& r : kept.from)
            kept.runs.push_back(LineRun{r.first, static_cast<std::int32_t>(r.second), r.third});
    }
    *count = static_cast<std::int32_t>(kept.runs.size());
    return kept.runs.data();
}

const FileTabEntry* EntriesOf(FileTab* tab, std::int32_t* count) {
    *count = 0;
    if (!tab || tab->count == 0) return nullptr;
    std::vector<FileTabEntry>& entries = EntriesByTable()[tab];
    entries.resize(tab->count);
    for (std::uint32_t i = 0; i < tab->count; ++i) {
        const FileTabRecord& e = tab->entries[i];
        FileTabEntry& out = entries[i];
        out.unit = e.file ? e.unit : nullptr;
        out.file = static_cast<std::uint16_t>(e.file ? e.file->index : 0);
        // An entry named like an earlier one reports that one's number.
        out.alias = e.number && e.number != e.ownNumber ? e.number : 0;
        out.next = e.next;
    }
    *count = static_cast<std::int32_t>(entries.size());
    return entries.data();
}

// The slot whose table holds the unit, or -1.
std::int32_t SlotOfUnit(UnitRecord* unit) {
    for (std::int32_t slot = 0; unit && slot < processState.symTabCount; ++slot) {
        const DebugSymTab* table = processState.symTabs[slot];
        if (!table) continue;
        for (UnitRecord* u = table->units.first; u; u = u == table->units.last ? nullptr : u->next)
            if (u == unit) return slot;
    }
    return -1;
}

const FileTabEntry* UnitFileTab(UnitRecord* unit, std::int32_t* count) {
    return EntriesOf(GetFileTab(SlotOfUnit(unit)), count);
}

const FileTabEntry* SlotFileTab(std::int32_t slot, std::int32_t* count) {
    *count = 0;
    if (!DebuggerGetSymtab(slot)) return nullptr;
    return EntriesOf(GetFileTab(slot), count);
}

int UnitRoutineLines(UnitRecord* unit, Symbol* routine, std::uint64_t codeAddress, std::uint32_t* current,
                     std::uint32_t* first, std::uint32_t* last) {
    std::uint64_t start = 0;
    if (!unit || !routine || !RoutineLoadAddress(routine, &start) || codeAddress < start) return 0;
    LineInfo at{}, firstLine{}, lastLine{};
    if (!ProcToLineInfoRange(unit, routine, static_cast<std::uint32_t>(codeAddress - start), &at, &firstLine,
                             &lastLine))
        return 0;
    *current = at.flatLine;
    *first = firstLine.flatLine;
    *last = lastLine.flatLine;
    return 1;
}

int UnitHasVarLocs(UnitRecord* unit) { return unit && unit->emitted[kEmitVarLocations].data ? 1 : 0; }
int UnitHasLineRecords(UnitRecord* unit) { return unit && unit->emitted[kEmitLines].length > 0 ? 1 : 0; }

}  // namespace

void InstallSymtabLineViews() {
    callStackSymbols.lineRuns = UnitLineRuns;
    callStackSymbols.fileTab = UnitFileTab;
    callStackSymbols.symtabOfUnit = SlotOfUnit;
    callStackSymbols.routineLines = UnitRoutineLines;
    callStackSymbols.unitHasVarLocs = UnitHasVarLocs;
    callStackSymbols.unitHasLineRecords = UnitHasLineRecords;
    lineTableSymbols.fileTab = SlotFileTab;
}
