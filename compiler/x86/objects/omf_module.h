#pragma once
// A compiled unit as an OMF object module for the C++ linker of the same naming scheme: its
// segments, names and group, externals and communals, publics under their link names, code and
// data with their fixups, line numbers, initialization tables and, with debug information, the
// three debug segments. Written as the unit's ".obj" when its compile finishes under -J or -JP.

#include <cstdint>
#include <cstdio>

struct UnitRecord;

namespace omf {

// The module's size in bytes; given no stream, nothing is written.
std::int32_t WriteObjModule(std::FILE* stream, UnitRecord* unit);
// The unit's "no initialization entries" bit: neither of its sections has anything to run.
bool NoInitializationEntries(const UnitRecord* unit);
// The word of the module's flags comment (0x4000 and the unit's package and entry bits).
std::uint32_t UnitFlagsWord(UnitRecord* unit);

// The object file name into outputName: the -NO directory, else the name's own, then the bare
// name and the extension.
void MakeObjFileName(const char* name, const char* extension);
// The file created for writing with a 16384-byte buffer; failure is the fatal "F2039".
std::FILE* CreateObjOutputFile(const char* name, const char* extension);
// The compile driver's step for a finished unit that is not a package: the header under -JPH
// first, then, unless the unit compiled {$OLDOBJWARN}, its object file.
void GenObjFile(UnitRecord* unit, const char* outputName);

}  // namespace omf

// Makes GenObjFile the compile engine's object-file step (the x86 library's start calls it).
void InstallObjectFileOutput();
