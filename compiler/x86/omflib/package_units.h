#pragma once
// The units a package contains, in the order their library modules and response-file entries
// take: each unit after the units it uses.

#include <vector>

struct UnitRecord;

namespace omflib {

// The walk over the loaded units from the package: each unit after the units it uses, the package
// last when it is loaded.
std::vector<UnitRecord*> PackageUnitOrder(UnitRecord* package);
// Of that order, the units the package names that are neither in another package nor weakly
// packaged (or are weak but unpackaged), SysInit left out when asked.
std::vector<UnitRecord*> PackageUnits(UnitRecord* package, bool skipSysInit);

}  // namespace omflib
