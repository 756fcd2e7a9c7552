// The C++ headers a package compiled into a static library comes with.

#include "package_headers.h"

#include "dependency_files.h"
#include "diagnostics.h"
#include "header_file.h"
#include "package_units.h"
#include "unit.h"

namespace omflib {

void GenPackageHeaderFiles(UnitRecord* package, const char* outputName) {
    for (UnitRecord* unit : PackageUnits(package, true)) {
        const char* source = FileNameOfIndex(unit, 0);
        MessagePlace place(SourceLoc{source, 1, 0, 0});
        GenHeaderFile(unit, source);
    }
    MessagePlace place(SourceLoc{outputName, 1, 0, 0});
    GenHeaderFile(package, outputName);
}

}  // namespace omflib
