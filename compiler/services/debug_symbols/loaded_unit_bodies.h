#pragma once
// The bodies of units a symbol table holds as they were read from their unit files or compile
// state: such a unit keeps its own symbol as a unit's, and the image does not carry the symbol's
// link address. The linker places a unit's body first in the unit's share of the initialization
// code, so that share's start is where the body was linked.

struct DebugSymTab;

// Gives the own symbol of each of the table's units whose body has code and no address yet the
// start of the unit's initialization-code share.
void PlaceLoadedUnitBodies(DebugSymTab* table);
