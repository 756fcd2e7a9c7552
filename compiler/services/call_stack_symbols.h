// What the call stack and source positions need of the debuggee's symbol tables until their
// manager serves it: units by code address, their line runs, the file table, routines by code
// address and the line records of a routine. Every entry answers "nothing known" by default.
#pragma once

#include <cstdint>

struct Symbol;
struct UnitRecord;

// A stretch of consecutive lines of one source file, in the order the unit's text was compiled.
struct LineRun {
    std::uint32_t firstLine;
    std::int32_t count;
    std::uint16_t file;  // the file's number within the unit
};

// An entry of a symbol table's file table.
struct FileTabEntry {
    UnitRecord* unit;
    std::uint16_t file;    // the file's number within that unit
    std::int32_t alias;    // above 0: the 1-based index of the entry that stands for this one
};

struct CallStackSymbols {
    // The unit's runs and their number; null when it has none.
    const LineRun* (*lineRuns)(UnitRecord* unit, std::int32_t* count);
    // The file table of the symbol table the unit belongs to and its length.
    const FileTabEntry* (*fileTab)(UnitRecord* unit, std::int32_t* count);
    // The number of the symbol table (or code block) the unit belongs to.
    std::int32_t (*symtabOfUnit)(UnitRecord* unit);
    // The routine's flat lines: the line whose code holds the address and the routine's first and last.
    // 0 when the routine has no code block or its line table lacks any of the three.
    int (*routineLines)(UnitRecord* unit, Symbol* routine, std::uint64_t codeAddress, std::uint32_t* current,
                        std::uint32_t* first, std::uint32_t* last);
};
extern CallStackSymbols callStackSymbols;
// The answers of a debuggee without symbol tables.
extern const CallStackSymbols kNoCallStackSymbols;
