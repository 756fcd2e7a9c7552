// What the line and code-range queries need of the debuggee's symbol tables until their manager
// serves it: the file table of a symbol table, the line records of a unit and the code block a
// unit's code section occupies in a symbol table. Every entry answers "nothing known" by default.
// The record lookups built on the line iteration live here too.
#pragma once

#include <cstdint>

#include "call_stack_symbols.h"

struct Symbol;
struct UnitRecord;

// One line with code: its flat line in the unit, the routine whose code holds it, and the code
// offsets within that routine of this line and of the next.
struct LineInfo {
    std::uint32_t flatLine;
    Symbol* routine;
    std::uint32_t offset;
    std::uint32_t nextOffset;
};

// Called with each line record; 0 stops the iteration.
using LineInfoVisitor = int (*)(const LineInfo& record, void* context);

struct LineTableSymbols {
    // The file table of a symbol table (entries numbered from 1 by positions) and its length.
    const FileTabEntry* (*fileTab)(std::int32_t symtab, std::int32_t* count);
    // Visits the unit's line records whose flat line is at least first, in line-table order, only
    // the routine's when one is given; 0 when the visitor stopped, else 1.
    int (*iterateLines)(UnitRecord* unit, std::uint32_t first, Symbol* routine, LineInfoVisitor visit, void* context);
    // The active code block of the symbol table that holds section 0 or 1 of the unit, or -1.
    std::int32_t (*blockOfUnitSymTab)(UnitRecord* unit, std::int32_t symtab, int section);
};
extern LineTableSymbols lineTableSymbols;
// The answers of a debuggee without symbol tables.
extern const LineTableSymbols kNoLineTableSymbols;

const FileTabEntry* GetFileTab(std::int32_t symtab, std::int32_t* count);
int IterateLines(UnitRecord* unit, std::uint32_t first, Symbol* routine, LineInfoVisitor visit, void* context);
std::int32_t GetBlockOfUnitSymTab(UnitRecord* unit, std::int32_t symtab, int section);

// The record of the flat line or, when the line has none, of the nearest line after it; 0 when
// the unit has no record from that line on.
int LineNumberToLineInfo(UnitRecord* unit, std::uint32_t flatLine, LineInfo* record);
// The routine whose code the flat line's record (or that of the nearest line after it) belongs
// to, or null when the unit has no line with code from there on.
Symbol* RoutineAtFlatLine(UnitRecord* unit, std::uint32_t flatLine);
// The routine's record whose code holds the offset; 0 when none does.
int ProcToLineInfo(UnitRecord* unit, Symbol* routine, std::uint32_t offset, LineInfo* record);
// A main block: a routine or unit symbol whose procedure type marks the unit's own body.
bool IsMainBlockRoutine(const Symbol* routine);
// Where a routine's code starts in the debuggee (its code block's base plus its address in the
// block); false when no code block holds it.
bool RoutineLoadAddress(Symbol* routine, std::uint64_t* address);
