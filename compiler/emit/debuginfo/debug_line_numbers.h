// The source lines of one unit in the symbolic debug information: its line table walked beside its
// symbols into (code address, running line) pairs, one procedure line record per routine with
// code, and the source-line subsection that splits the pairs by file through the unit's stretches.
// The map file lists the same pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "debug_block.h"

struct Symbol;
struct UnitRecord;
struct VarLocationRecord;

// What the line walk keeps of one routine with code.
struct DebugProcLines {
    Symbol* routine = nullptr;
    const VarLocationRecord* varLocations = nullptr;  // the routine's block, or null
    std::int32_t startIndex = 0;                      // line-table positions at its start and end
    std::int32_t endIndex = 0;
    std::int32_t startLine = 0;  // running lines there
    std::int32_t endLine = 0;
    std::uint32_t firstPair = 0;  // its pairs: [firstPair, endPair)
    std::uint32_t endPair = 0;
    std::uint32_t prologue = 0;  // code length of its first and of its last line
    std::uint32_t epilogue = 0;
    std::uint32_t start = 0;  // code positions of its start and end within the unit's code
    std::uint32_t end = 0;
};

// A routine's block in the variable-location table: a 32-byte header, then 16-byte entries.
constexpr std::uint32_t kDbgVarLocHeaderBytes = 32;
constexpr std::uint32_t kDbgVarLocItemBytes = 16;
// The special-symbol kinds whose types the debug information leaves to their headers.
constexpr std::uint8_t kDbgSpecialTypeKinds = 12;

// The procedure line table of the unit being generated.
extern std::vector<DebugProcLines> procLineTab;
void InitProcLineTab();
void FinitProcLineTab();
// The record of a routine, or null.
const DebugProcLines* ProcLinesOf(const Symbol* routine);

// The (address, running line) pairs of the unit, closed by a pair (end, last line); their number.
// Addresses are the routines' addresses plus the offset in them; positionsOnly: the positions in
// the unit's code instead (the object form, before any address is known). procLineTab is filled.
std::uint32_t GenLineNumbers(UnitRecord* unit, std::vector<std::uint32_t>* offsets, std::vector<std::int32_t>* lines,
                             bool positionsOnly = false);

// The ranges of the source-line subsection: the pairs split by the unit's stretches, offsets from
// the code base, lines of their own files. Empty ranges are dropped.
std::vector<DebugLineRange> DebugLineRanges(UnitRecord* unit, std::uint32_t codeBase);
// Writes the unit's source-line subsection; its size.
std::uint32_t WriteLineNumbers(UnitRecord* unit, std::uint32_t codeBase);

// The routine's block in the unit's variable-location table, walked block by block from the block
// of the most recent earlier routine that has one; null when the routine has none.
const VarLocationRecord* FindVarLocEntry(UnitRecord* unit, Symbol* routine);
