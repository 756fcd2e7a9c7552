#pragma once
// The source files of the unit a code-insight result names: the unit's dependency-file list,
// each entry numbered as the result's fileIndex numbers it.

#include <cstdint>

#include "host_callbacks.h"
#include "tamblor_result.h"

// Entries in the list; 0 without a unit.
extern "C" std::int32_t QX_HOSTCALL TamblorGetFileCount(const TamblorResult* ctx);
// The number of the entry whose name matches (file names compared as the file system does); -1
// when none does or without a unit.
extern "C" std::int32_t QX_HOSTCALL TamblorGetFileIndex(const TamblorResult* ctx, const char* fileName);
// The name of the entry with that number, inside the library; null when none.
extern "C" const char* QX_HOSTCALL TamblorGetFileName(const TamblorResult* ctx, std::int32_t fileNumber);
