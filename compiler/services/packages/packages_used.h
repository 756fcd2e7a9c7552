#pragma once
// The packages the loaded units come from, as the IDE lists them.

#include <cstdint>

#include "host_callbacks.h"

// -1 when no unit is loaded; else the number of distinct packages the loaded units come from, each
// followed (depth first) by the packages it requires that were not counted yet; their names are
// stored in the array when one is given. The first argument is not used.
extern "C" std::int32_t QX_HOSTCALL UIGetPackagesUsed(void* unused, const char** names);
