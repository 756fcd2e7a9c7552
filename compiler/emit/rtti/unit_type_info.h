#pragma once
// The information symbol a unit declares for itself: the symbol named "." and the unit's name.

struct Symbol;
struct UnitRecord;

// The first such symbol of the unit's symbol list, or null.
Symbol* GetUnitInfo(const UnitRecord* unit);
