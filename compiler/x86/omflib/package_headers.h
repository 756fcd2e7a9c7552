#pragma once
// Under -JL the C++ headers of everything a C++ program built with the package's library needs: one
// for each unit the package holds and one for the package itself.

struct UnitRecord;

namespace omflib {

// The header of each unit the package holds (SysInit has none), named after the unit's main source
// file, then the package's own, named after outputName. A message about one of them stands at line
// 1 of the file it is made from.
void GenPackageHeaderFiles(UnitRecord* package, const char* outputName);

}  // namespace omflib
