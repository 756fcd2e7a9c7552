#pragma once
// Units the IDE takes from their compiled files through a handle, never compiling a source.

#include <cstdint>

#include "host_callbacks.h"

struct Symbol;
struct UnitRecord;

struct UnitHandle {
    std::uint8_t failed;     // 1: the unit could not be loaded
    std::uint8_t wasLoaded;  // 1: it was in the unit list already, so discarding keeps it
    UnitRecord* unit;
};
// 16 bytes in the x64 library, 8 in the x86 one: hosts allocate nothing, but read the fields.
static_assert(sizeof(UnitHandle) == 2 * sizeof(void*));

// A new handle for the unit; a unit that would need compiling sets failed and is not compiled.
extern "C" UnitHandle* QX_HOSTCALL UILoadUnit(const char* unitName);
// -1 for a null or failed handle; else the import entries not marked implicit (flag 0x80 clear),
// stored in the array when one is given.
extern "C" std::int32_t QX_HOSTCALL UIGetExplicitUnitImports(const UnitHandle* handle, Symbol** imports);
// Frees the unit when this handle loaded it, then the handle.
extern "C" void QX_HOSTCALL UIDiscardUnit(UnitHandle* handle);
// The ';'-separated directories added to list 6, where compile-state files are looked for.
extern "C" void QX_HOSTCALL UISetDebugDir(const char* paths);
