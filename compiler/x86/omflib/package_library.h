#pragma once
// What a package compiled for C++ use gets in the x86 build: under -JL a static OMF library of its
// units with the library dictionary and the C++ headers of its units and of itself; under -J or -JP the librarian's
// response file listing its units' object files, and the package's C++ header.

#include <cstdint>
#include <string>
#include <vector>

struct UnitRecord;

namespace omflib {

// The package's units as OMF modules in "<output name>.lib" (the -NO directory, else the output
// name's own); a partial file is deleted when a fatal error ends the writing.
void GenPackageLibFile(UnitRecord* package, const char* outputName);
// The response file's text: "-+<path> " for each object file, then a line break. A path with a
// blank is quoted.
std::string LibRspText(const std::vector<std::string>& objectPaths);
// "<package name>.lsp" in the -E directory, listing the object files of the package's units.
void GenLibRspFile(UnitRecord* package);
// The library page size for modules of that total size: 32 doubled while a page number would not
// fit 16 bits.
std::uint32_t LibraryPageSize(std::int64_t size, std::uint32_t page);

}  // namespace omflib

// Makes the x86 steps the compile driver's step for a finished package.
void InstallPackageLibraryOutput();
