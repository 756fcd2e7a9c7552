// From a source position to a unit's flat line, the reverse of the positions the browser answers.

#include "browser_source_lines.h"

#include "call_stack_symbols.h"
#include "unit.h"
#include "unit_list.h"

BrowserLineServices browserLineServices{};

UnitRecord* BrowserPositionUnit(const CodePos& pos, std::uint16_t* file) {
    if (pos.file_index == 0) return nullptr;
    // The file table of the position's symbol table, through a unit that belongs to it; without
    // one, the table every unit shares.
    UnitRecord* member = unitList;
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (callStackSymbols.symtabOfUnit(u) == static_cast<std::int32_t>(pos.symtab_no)) {
            member = u;
            break;
        }
    }
    if (!member) return nullptr;
    std::int32_t count = 0;
    const FileTabEntry* table = callStackSymbols.fileTab(member, &count);
    if (!table || pos.file_index > static_cast<std::uint32_t>(count)) return nullptr;
    const FileTabEntry& entry = table[pos.file_index - 1];
    if (file) *file = entry.file;
    return entry.unit;
}

std::uint32_t BrowserFlatLine(UnitRecord* unit, std::uint16_t file, std::uint32_t line) {
    if (!unit) return 0;
    std::int32_t count = 0;
    const LineRun* runs = callStackSymbols.lineRuns(unit, &count);
    std::uint64_t flat = 1;
    for (std::int32_t i = 0; runs && i < count; ++i) {
        auto length = static_cast<std::uint64_t>(runs[i].count > 0 ? runs[i].count : 0);
        if (runs[i].file == file && line >= runs[i].firstLine && line - runs[i].firstLine < length)
            return static_cast<std::uint32_t>(flat + (line - runs[i].firstLine));
        flat += length;
    }
    return 0;
}
