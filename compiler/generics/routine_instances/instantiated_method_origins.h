#pragma once
// Routine instances of a unit read back from its image: the image does not carry the generic
// routine an instance's routine type was made from, so each routine type is given it again from
// the routine's recorded origin, at once when that routine can be found, else once the unit's
// imports are linked.

struct UnitRecord;

// After the image is read: every routine of the unit's list whose type has type arguments.
void RestoreInstantiatedMethods(UnitRecord* unit);
// After the unit's imports are linked: the routines whose generic routine was not found before.
void FixInstantiatedProcList(UnitRecord* unit);
