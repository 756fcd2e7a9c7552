// The code the loaded units occupy: the ranges of a symbol table's units that hold routines with
// code, and the line starts that lie inside a range of addresses.
#pragma once

#include "evaluator_client.h"

// Reports (start, size) of each code section of every unit in the symbol table that has line
// records and a routine with code; 0 from cb ends the query. Returns the number reported.
int GetCodeRanges(int stab, int (*cb)(dbeval32::ADDRESS addr, int size));
// Reports (position, address) of every line whose code starts in [addr, addr + n), the position's
// symbol-table field holding the code block; with includeUnitBody 0 the main unit's own body is
// left out. 0 from cb ends the scan of that code section. Returns the number reported.
int GetCodePosRanges(dbeval32::ADDRESS addr, int n, int (*cb)(CodePos pos, dbeval32::ADDRESS addr),
                     int includeUnitBody);
