#pragma once
// The life of the emission buffer around one unit: started when the unit's compile starts (a
// package's own unit starts only what its stubs need), finished at the unit's end, its tables
// then moved into the unit record, or freed when the unit is abandoned.

#include <cstdint>

struct Symbol;
struct UnitRecord;

void StartUnit();
void StartPackageUnit();
// The pending block start becomes the unit's end; line numbers and register ranges are emptied
// with $D off, scopes and register ranges with $L off; the reference entries are compacted.
void EndUnit(Symbol* unitSymbol);
// Moves the finished tables into the unit record, each as a copy in the unit's zone.
void PrepareCode(UnitRecord* unit);
void PreparePackageUnit(UnitRecord* unit);
void FreeCode();
// A copy of n bytes in the zone of the unit; src is freed. Null for no bytes.
void* FinalizeBlock(UnitRecord* unit, void* src, std::int32_t n);
