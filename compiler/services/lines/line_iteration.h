// The walk over a unit's line table: each line with code, the symbol whose code holds it and the
// code offsets within that symbol where the line starts and ends.
#pragma once

#include <cstdint>

#include "line_table_symbols.h"

struct Symbol;
struct UnitRecord;

// Whether the symbol's storage follows in the unit's code and data, so that the line table's offsets
// count it; those of open generic types were never emitted.
bool SymbolTakesPartInLines(Symbol* sym);
// The own symbol of a unit, read from its unit file or compile state (back as the routine of its
// body, or as a unit's symbol in older files) or compiled in the job: its block is that body's code.
bool IsLoadedUnitBody(const UnitRecord* unit, const Symbol* sym);
// Visits the unit's lines from minLine on (only the symbol's when one is given, else those of its
// code sections); 0 when the visitor stopped the walk, else 1.
int IterateUnitLines(UnitRecord* unit, std::uint32_t minLine, Symbol* symbol, LineInfoVisitor visit, void* data);
// The routine's line holding the offset and its lines with the lowest and the highest start;
// nonzero when all three were found.
int ProcToLineInfoRange(UnitRecord* unit, Symbol* routine, std::uint32_t offset, LineInfo* at, LineInfo* first,
                        LineInfo* last);
