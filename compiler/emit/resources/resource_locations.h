#pragma once
// Where a resource file that a unit binds is found: next to the unit, then along the resource
// search path.

struct UnitRecord;

// The full path of the file into found (260 bytes); a missing file is the error x1026 with the name
// as written, and false.
bool LocateBoundResource(const UnitRecord* unit, const char* name, char* found);
