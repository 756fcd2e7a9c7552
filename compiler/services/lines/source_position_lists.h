// The units and flat lines a source position stands for: its file-table entry, the units that
// share its source file through the entry chain (an include file is listed once per unit that
// uses it), and the position's flat line in each of them.
#pragma once

#include <cstdint>

#include "call_stack_symbols.h"

struct UnitRecord;

// Growing arrays: room for 5 entries at first, doubled when full; a query frees its own.
struct SourceUnitList {
    UnitRecord** units;
    std::int32_t count;
    std::int32_t capacity;
};

struct SourceFlatLine {
    std::uint32_t flatLine;
    UnitRecord* unit;
};

struct SourceFlatLineList {
    SourceFlatLine* lines;
    std::int32_t count;
    std::int32_t capacity;
};

void AddUnitToList(SourceUnitList* list, UnitRecord* unit);
void ZapUnitList(SourceUnitList* list);
void AddFlatLine(SourceFlatLineList* list, std::uint32_t flatLine, UnitRecord* unit);
void ZapFlatLineList(SourceFlatLineList* list);

// The file-table entry the position's file index names in its symbol table; null for index 0 or
// one past the table.
const FileTabEntry* SourcePosToFileEntry(CodePos pos);
// That entry's unit, or null.
UnitRecord* SourcePosToUnit(CodePos pos);
// Every unit of the entry chain that starts at the position's entry.
void SourcePosToUnitList(CodePos pos, SourceUnitList* list);
// The position's flat line in its entry's unit: the first run of the entry's file that holds the
// line; 0 when none does.
std::uint32_t SourcePosToFlatLine(CodePos pos);
// {flat line, unit} for every run holding the line, in every unit of the chain (a unit can take
// in an include file more than once).
void SourcePosToFlatLineList(CodePos pos, SourceFlatLineList* list);
