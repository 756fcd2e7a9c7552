#pragma once
// The package information table of a program, library or package: the unit initialization and
// finalization routines and class constructors in the order the run-time library calls them, the
// root types and the unit names; the resources PACKAGEINFO, PACKAGEOPTIONS and DESCRIPTION in the
// unit's ".qrf" file; and, for a package, its three exported entry routines.

#include <cstdint>

struct Symbol;
struct UnitRecord;

// Class-constructor pairs (class constructor, class destructor) in the order they were walked
// and in the order they run.
struct WalkedTable {
    Symbol** walked;
    std::int32_t walkedCount;
    std::int32_t walkedCapacity;  // in pointers
    Symbol** ordered;
    std::int32_t orderedCount;
    std::int32_t orderedCapacity;
};
void InitWalkedTable(WalkedTable* table);
void ClearWalkedTable(WalkedTable* table);
bool InWalkedTable(const WalkedTable* table, const Symbol* routine);

// Whether a unit was compiled for the current target and string mode.
bool IsTargetUnit(const UnitRecord* unit);

// Makes the symbol that will hold the table of the unit being compiled.
void PrepareToFinalizePackage(UnitRecord* unit);
// The table, the resources and a package's entry routines of the main unit being finished.
void FinalizePackage(UnitRecord* unit);
// Counts the unit's class-constructor pairs into the caller's table in dependency order (the
// ordered list holds them pair by pair); non-zero when the unit has any.
int GatherUnitClassInitEntries(UnitRecord* unit, WalkedTable* table);
// The table symbol of the unit being compiled, once prepared.
Symbol* PackageInfoTableSymbol();

// Makes PrepareToFinalizePackage and FinalizePackage the hooks of the compile steps.
void InstallPackageInformation();

// Internal-error numbers (tag "D").
enum : int {
    kDPackageTableMissing = 4641,
    kDPackageEntryCount = 4642,
    kDRequiredPackageMissing = 4643,
    kDPackageNameDot = 4644,
    kDUsedUnitMissing = 4645,
    kDClassDestructorMissing = 4646,
    kDClassConstructorNotRoutine = 4647,
};
