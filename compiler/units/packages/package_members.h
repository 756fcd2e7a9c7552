#pragma once
// The units put into a package being compiled: the package unit and, through its imports, every
// unit that is not in another package already.

struct PackageRecord;
struct UnitRecord;

// Makes the unit a member of the package (flag 0x8, owner, a directory node) with the units it
// imports; no other unit stays a member. Nothing when the unit is a member already.
void IncludeMembers(PackageRecord* package, UnitRecord* unit);
// The units the unit imports that belong to no package yet become members; with implicit set
// their own imports before them. A unit reached implicitly (or through an entry that no uses
// clause named) is reported with x1033, System excepted.
void IncludeImports(PackageRecord* package, UnitRecord* unit, int implicit);
