#pragma once
// The debug symbol tables as the line, call-stack and source-position queries read them: a unit's
// runs of source lines from its correspondence table, the file table of the symbol table a unit
// belongs to (or of a slot) as entries, the slot of a unit's table, a routine's flat lines around a
// code address and whether a unit has line and variable-location records. Filled at the library's
// start.

// Fills the queries' hooks of callStackSymbols and lineTableSymbols with these views.
void InstallSymtabLineViews();
