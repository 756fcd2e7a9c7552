#pragma once
// Writing a compiled package: the package file ("PKX0") of a finished package unit, holding the
// images of every unit put into the package, with its header and directory.

#include <cstdint>

struct UnitRecord;

// What writing a package needs of code generation while a member unit is readied. Each may be
// null: that step does nothing.
struct PackageWriteServices {
    // Pauses (1) or resumes (0) the recording of line numbers.
    void (*pauseLineNumbers)(int pause);
    // Prepares the current unit for a package before its stubs are made.
    void (*startPackageUnit)(UnitRecord* unit);
    // The import stubs of the unit's routines and data, bound to the package's run-time library.
    void (*makeImportStubs)(UnitRecord* packageUnit, UnitRecord* unit);
    // Marks the unit's interface data reached from other packages.
    void (*finalMarks)(UnitRecord* packageUnit, UnitRecord* unit);
    // Closes the unit's emission and readies it as a unit of a package.
    void (*endPackageUnit)(UnitRecord* unit);
};
extern PackageWriteServices packageWriteServices;

// Writes the package file of the package unit into the package output directory: every unit of
// the list that is a member (0x8) of the package, in list order. Stops the compilation on a
// package that requires itself (E2214), a file that cannot be created (F2039) or a short write
// (x2042).
void WritePackage(UnitRecord* packageUnit);

// Drops the unit's special-symbol records that only stand for no-alignment (flag byte exactly 1)
// and clears that bit in the others.
void RemoveNoAlignSpecialSymInfo(UnitRecord* unit);
