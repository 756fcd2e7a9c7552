#pragma once
// What an image read must hold before the compiler uses the unit: every reference that the
// compiler follows without looking is there and of a form it can be followed into. An image the
// compiler wrote always holds it; one that does not is rejected (RdReject).

struct UnitRecord;

// After the entries are read and the places waiting for them filled, before the unit's hashes are
// rebuilt.
void CheckReadUnit(UnitRecord* unit);
