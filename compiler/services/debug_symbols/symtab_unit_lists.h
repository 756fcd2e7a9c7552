// The unit lists of the debug symbol tables: the compiler works on one global unit list, and the
// tables and compile states keep their units in holders (first and last unit, chained through the
// unit record's next link) that are swapped in and out of it.
#pragma once

struct DebugSymTab;
struct PackageRecord;
struct UnitRecord;

struct UnitListHolder {
    UnitRecord* first;
    UnitRecord* last;
};

// The holder bound to the global unit list, or null.
extern UnitListHolder* currentUnitListLast;

// Stores the global list back into the bound holder, if any; then binds the new one (or none) and,
// when given, makes its list the global list.
void SwitchUnitListLast(UnitListHolder* holder);
// Appends the table's units to the global list, which then ends at the table's last unit.
void AddSymtabToUnitList(DebugSymTab* table);
// The global list made of the tables of the current process's in-use load blocks, in block order;
// the run-time units looked up again.
void SetProcessUnitList();
// Unbound and made of the units of every package table.
void SetPackageUnitList();
// Moves the units of the package (null: of no package) out of the global list, in order, into out.
void GatherUnits(const PackageRecord* package, UnitListHolder* out);
// Retires the package units of the holder's list (a weak package unit only without 0x200); when
// anything was retired, the remaining units above state 4 go back to state 4 with their imports
// cleared.
void RetirePackageUnits(UnitListHolder* holder);
// Retires the package units of the global list that no package table holds.
void RetireUnassociatedPackaageUnits();
// Frees the units a compile state holds (the holder left empty), the global list kept as it was.
void PurgeNonPackageUnits(UnitListHolder* holder);
// The units after mark (all with a null mark) become the global list, its package units are
// retired and all of them freed; then the process's list is made again.
void CleanupUnitsEx(UnitRecord* mark, UnitListHolder* ignored);
void CleanupUnits(UnitRecord* mark);
// Frees the weak package units of state 7 or less of the holder's list.
void CleanUnusedWeakPackageUnits(UnitListHolder* holder);
// The unit and every unit of its name in every table lose the aggregate-sets-loaded flag.
void MarkAggregateSetsNotLoadedInAllSymtab(UnitRecord* unit);

// The package a unit belongs to (package or weak package unit), or null.
PackageRecord* PackageOfUnit(const UnitRecord* unit);
