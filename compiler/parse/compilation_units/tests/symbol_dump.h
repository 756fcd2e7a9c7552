#pragma once
// Every symbol of a compiled unit as stable text, for comparison with reviewed golden files.

#include <string>

struct UnitRecord;

// One line per symbol of the unit's table, sorted by name: name, kind, flags, level, value, and
// for a typed symbol its type's form, size, bounds and range mask.
std::string DumpUnitSymbols(const UnitRecord* unit);
