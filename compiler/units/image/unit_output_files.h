#pragma once
// Output files of a compiled unit: the unit file, the optional symbol report and the disassembly
// listing, each named by BuildOutputFileName.

#include <cstdint>

#include "host_callbacks.h"

struct UnitRecord;

// What the code generator and the report writer contribute.
struct UnitOutputServices {
    // Finishes the code generator's output of the unit before its image is built.
    void (*writeUnitCG)(UnitRecord* unit);
    // The listing the code generator writes to, or -1 for none.
    void (*setDisassemblyStream)(FileHandle listing);
    // The unit's imported-symbol report after the XML declaration: 0, or non-zero when the file
    // did not take it all.
    std::int32_t (*dumpUnitImports)(FileHandle report, UnitRecord* unit);
};
extern UnitOutputServices unitOutputServices;

// Creates the named output file and writes size bytes; every failure stops the compilation.
void WriteFile(const char* name, const char* extension, const void* data, std::int32_t size, bool nameHasExtension);
// The image of the unit with every section, and with the symbol-report option its report.
void WriteUnit(const char* name, UnitRecord* unit, bool nameHasExtension);
// With the listing option (bit 0x40 of the default output flags): the unit's listing file, the code
// generator's stream from then on.
void InitDisassembly(UnitRecord* unit, const char* name, bool nameHasExtension);
// Closes the unit's listing, if any; the code generator is left without a listing stream.
void ShutdownDisassembly(UnitRecord* unit);
// The current unit's listing becomes the code generator's stream again.
void SetCurrentDisassemblyStream();
