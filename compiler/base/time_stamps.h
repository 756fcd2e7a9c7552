// Time stamps of files, with a per-directory cache: while the "FileSystem" memo cache is active,
// a source or compiled file's stamp costs one directory listing per directory instead of one
// system call per probe, and the listing's spelling of the name is handed back.
#pragma once

#include <cstdint>

#include "host_callbacks.h"
#include "memo_cache.h"

extern Cache cache_FileSystem;
extern std::uint32_t cache_FileSystem_version;

// Stamp of a file, 0 when it does not exist; path (260 bytes) may get the listed spelling.
std::uint32_t FileNameDate(char* path);
std::uint32_t FsCacheLookup(char* path);
void FsCacheRefresh(const char* dir);
void FsCacheIncrementVersion(const char* dir);
void FsCacheInvalidate(const char* path);
bool FsShouldCache(const char* path);
void QX_HOSTCALL FsCachePathTimestampCallback(void* version, const char* path, std::uint32_t stamp);
