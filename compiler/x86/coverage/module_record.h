#pragma once
// The coverage module record of a unit compiled with -VC (x86 build): the typed constant
// "$<unit>$cvrmodinfo" in the unit's data, which the probes pass to the run time. It holds its own
// address + 12, the address of SysInit's "CoverageLibraryName" (the program's coverage library,
// written there by the link), 0, and the unit's module file name "<unit>.cvr" in ANSI with its
// zero. Making it starts the unit's probe table.

struct UnitRecord;

// Internal error (tag "D"): the record's name is already taken in the unit.
enum : int { kDCoverageRecordTaken = 4691 };

void GenCoverageModInfo(UnitRecord* unit);
