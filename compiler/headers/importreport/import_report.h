#pragma once
// The imported-symbol report of a compiled unit: the units it uses, in the order of its uses
// clauses, and the symbols it imports from each.

#include <cstdint>

#include "host_callbacks.h"

struct UnitRecord;

// The report's lines after its XML declaration, each name escaped as an attribute value; 0, or
// -1 when the file did not take them all.
std::int32_t DumpUnitImportsFP(UnitRecord* unit, FileHandle file);
