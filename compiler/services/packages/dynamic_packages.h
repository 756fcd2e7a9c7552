// Run-time packages the debuggee loads, loaded into the compiler for the evaluator: the package's
// compiled file and those of the packages it requires are read, and their units taken from the
// files and linked without compiling anything, so that the symbols of the package can be evaluated.
#pragma once

struct PackageRecord;

// Internal-error numbers (tag "P").
enum : int {
    kPRequiredNotEntered = 101,  // a required package that the load of its requirer did not enter
};

// 0 when the package and its units were loaded; 1 when the load failed, the package then dropped
// again. A fatal error during the load ends only the load.
int LoadPackageDynamically(const char* name);

// Each unit of the package's directory present and linked: a unit of that name already in the
// unit list is taken as it is, except that with the conflict check one that neither came from a
// compiled package nor belongs to this package fails the link; any other is read from the
// package file and its imports linked without compiling, and freed again when they do not link.
// 1 when every unit is there.
int LinkPackageUnits(PackageRecord* package, bool conflictCheck);
