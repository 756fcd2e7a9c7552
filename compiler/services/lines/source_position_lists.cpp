/*
 * Resolves a position in two stages: its file index leads to file-table entries, and each entry's
 * unit and file number select the line runs that give flat lines. Two walkers do the scanning and
 * hand results to callbacks, from which the queries return a single answer or append to a list. A
 * list must start zeroed, and its array belongs to the caller until it is zapped.
 */
#include "source_position_lists.h"

#include <cstdlib>

#include "line_table_symbols.h"

namespace {

constexpr std::int32_t kInitialListCapacity = 5;

// Makes room for one more entry; false when the memory is not there (the entry is then left out).
template <typename T>
bool ReserveListEntry(T** items, std::int32_t count, std::int32_t* capacity) {
    if (count < *capacity) return true;
    std::int32_t wanted = *capacity ? *capacity * 2 : kInitialListCapacity;
    // With null items this allocates afresh. The result is kept apart until checked, because a
    // failed realloc leaves the old block valid and still owned by the list.
    void* grown = std::realloc(*items, static_cast<std::size_t>(wanted) * sizeof(T));
    if (!grown) return false;
    *items = static_cast<T*>(grown);
    *capacity = wanted;
    return true;
}

// Calls visit(entry) for the position's entry and every entry chained after it. A chain is never
// longer than the table, which also ends a chain that loops.
template <typename Visit>
void ForEachChainedEntry(CodePos pos, Visit visit) {
    std::int32_t count = 0;
    const FileTabEntry* table = GetFileTab(static_cast<std::int32_t>(pos.symtab_no), &count);
    std::uint32_t index = pos.file_index;
    for (std::int32_t steps = 0; steps < count && index >= 1 && index <= static_cast<std::uint32_t>(count); ++steps) {
        const FileTabEntry& entry = table[index - 1];
        visit(entry);
        // Entry numbers are 1-based, so 0 fails the loop condition and ends the chain.
        index = entry.next > 0 ? static_cast<std::uint32_t>(entry.next) : 0;
    }
}

// Calls found(flat line) for each run of the unit's file that holds the line.
template <typename Found>
void ForEachRunHolding(UnitRecord* unit, std::uint16_t file, std::uint32_t line, Found found) {
    std::int32_t count = 0;
    const LineRun* runs = callStackSymbols.lineRuns(unit, &count);
    std::uint32_t flat = 1;
    for (std::int32_t i = 0; i < count; ++i) {
        auto length = static_cast<std::uint32_t>(runs[i].count > 0 ? runs[i].count : 0);
        // The lower bound is tested first; otherwise a line before the run would wrap in the
        // unsigned subtraction.
        if (runs[i].file == file && line >= runs[i].firstLine && line - runs[i].firstLine < length) {
            if (!found(flat + (line - runs[i].firstLine))) return;
        }
        flat += length;
    }
}

}  // namespace

void AddUnitToList(SourceUnitList* list, UnitRecord* unit) {
    if (!ReserveListEntry(&list->units, list->count, &list->capacity)) return;
    list->units[list->count++] = unit;
}

void ZapUnitList(SourceUnitList* list) {
    // Clearing the list afterwards lets it be filled again or zapped twice.
    std::free(list->units);
    *list = SourceUnitList{};
}

void AddFlatLine(SourceFlatLineList* list, std::uint32_t flatLine, UnitRecord* unit) {
    if (!ReserveListEntry(&list->lines, list->count, &list->capacity)) return;
    list->lines[list->count++] = SourceFlatLine{flatLine, unit};
}

void ZapFlatLineList(SourceFlatLineList* list) {
    std::free(list->lines);
    *list = SourceFlatLineList{};
}

const FileTabEntry* SourcePosToFileEntry(CodePos pos) {
    std::int32_t count = 0;
    const FileTabEntry* table = GetFileTab(static_cast<std::int32_t>(pos.symtab_no), &count);
    if (pos.file_index == 0 || pos.file_index > static_cast<std::uint32_t>(count)) return nullptr;
    return &table[pos.file_index - 1];
}

UnitRecord* SourcePosToUnit(CodePos pos) {
    const FileTabEntry* entry = SourcePosToFileEntry(pos);
    return entry ? entry->unit : nullptr;
}

void SourcePosToUnitList(CodePos pos, SourceUnitList* list) {
    ForEachChainedEntry(pos, [&](const FileTabEntry& entry) {
        if (entry.unit) AddUnitToList(list, entry.unit);
    });
}

std::uint32_t SourcePosToFlatLine(CodePos pos) {
    const FileTabEntry* entry = SourcePosToFileEntry(pos);
    if (!entry || !entry->unit) return 0;
    std::uint32_t flat = 0;
    ForEachRunHolding(entry->unit, entry->file, pos.line_no, [&](std::uint32_t found) {
        flat = found;
        // Stops at the first run, so a file taken in twice yields its lowest flat line.
        return false;
    });
    return flat;
}

void SourcePosToFlatLineList(CodePos pos, SourceFlatLineList* list) {
    ForEachChainedEntry(pos, [&](const FileTabEntry& entry) {
        // Leaves only this visit; the chain continues with the next entry.
        if (!entry.unit) return;
        // The file number comes from the chained entry because runs are matched by their own
        // unit's numbering, while the line number stays the same throughout.
        ForEachRunHolding(entry.unit, entry.file, pos.line_no, [&](std::uint32_t found) {
            AddFlatLine(list, found, entry.unit);
            return true;
        });
    });
}
