#pragma once
// The package's import library (".vki"): an OMF library without a dictionary whose modules declare,
// unit by unit, what the run-time package holds, for the C++ linker of a program built with it.

#include <cstdint>
#include <cstddef>
#include <cstdio>

struct UnitRecord;

namespace omflib {

// The import module of one of the package's units: the package's required import libraries, its
// imports by name from the run-time package file and its initialization tables, with debug
// information also the unit's types; given no stream, only measured.
std::int32_t WriteImportModule(std::FILE* stream, UnitRecord* unit, UnitRecord* package, const char* packageFile);
// The page for modules measured at size with 16-byte pages: 16, doubled while a page number
// would not fit 16 bits once each of the units is padded to the larger page.
std::uint32_t ImportLibraryPageSize(std::int64_t size, std::size_t units);
// "<-NB directory><package name>.vki"; the fatal "x1026" when it cannot be created.
void GenImportLibrary(UnitRecord* package);

}  // namespace omflib
