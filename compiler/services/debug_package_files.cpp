// The package files opened for the debugger's symbol tables. No symbol table reads a package
// file yet, so there is nothing to close.

#include "debug_package_files.h"

void ClosePackageFilesDLL() {}
