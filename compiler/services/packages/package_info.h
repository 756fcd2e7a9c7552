// Whether a module is a package, from its "PACKAGEINFO" resource: the module is mapped as data
// (never run) and the resource's flags, required packages and contained units are read within
// the resource's size.
#pragma once

#include <cstddef>
#include <cstdint>

// The resource of the module with the module's handle, or null (no module, no resource).
const void* GetPackageInfo(const char* moduleName, void** module, std::uint32_t* size);
void FreePackageInfo(void* module);

// Non-zero when the bytes describe a package module: its name (the first contained unit with flag
// bit 0, at most 259 bytes) in nameOut (260 bytes). A count or name running past the end means
// not a package.
int ParsePackageInfo(const std::uint8_t* data, std::size_t size, char* nameOut);
