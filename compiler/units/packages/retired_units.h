#pragma once
// Units of packages taken off the unit list but kept, so that a later load of the same package unit
// reuses them; and putting back the imports of a unit that were redirected to package units.

struct Symbol;
struct UnitRecord;

extern UnitRecord* retiredUnits;

// Off the unit list onto the retired list: its imports unlinked, its loaded mark cleared.
void RetireUnit(UnitRecord* unit);
int RetiredAlready(const UnitRecord* unit);
// The first retired unit of the name from the package file at path (case-insensitive), or with a
// null or empty path one that came from no package; taken off the retired list, its imports
// restored. Null when there is none.
UnitRecord* FindRetiredUnit(const char* packagePath, const char* name);
// The same unit freed for good: free hooks told, its zones disposed.
void DropRetiredUnit(const char* packagePath, const char* name);
void FreeRetiredUnits();

// Import entries that the linker redirected to a package's units. Null: none ever is.
struct PackageImportServices {
    // The entry's link made again: its redirect target points back at it, its redirect and value
    // cleared.
    void (*restoreRedirectedImport)(Symbol* entry);
};
extern PackageImportServices packageImportServices;
// With unit flag 0x20: the redirected entries of its package symbols that name a known package
// library linked back; a package unit (0x10) then loses 0x20.
void RestoreImports(UnitRecord* unit);
