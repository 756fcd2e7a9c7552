#pragma once
// The target of an absolute clause, as the variable sections ask for it.

struct Symbol;

// Parses the expression after "absolute" and gives the symbol the variable overlays: the symbol a
// designator names (variable, parameter, result, typed constant or absolute variable; the section
// refuses other kinds), or the variable whose member at offset 0 is named; null for anything else.
Symbol* ParseAbsoluteTarget();
