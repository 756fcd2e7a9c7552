// File time stamps with a per-directory cache invalidated by version.

#include "time_stamps.h"

#include <cstring>
#include <initializer_list>

#include "file_names.h"
#include "compiler_files.h"

Cache cache_FileSystem{"FileSystem"};
std::uint32_t cache_FileSystem_version = 0;

namespace {

// A directory's record: its version, and the version its last listing was made under. An
// invalidated directory has a newer version than its listing.
struct DirRecord {
    std::uint32_t version;
    std::uint32_t listed;
};

// 0 in both when the directory is not known.
DirRecord GetDir(const char* dir) {
    CacheValue key, value;
    CacheValueAlloc(&cache_FileSystem, &key);
    CacheValueAlloc(&cache_FileSystem, &value);
    CacheValueAddIString(&key, dir);
    DirRecord rec = {0, 0};
    if (CacheGet(&cache_FileSystem, &key, &value)) CacheValueReadData(&value, &rec, sizeof rec);
    CacheValueFree(&key);
    CacheValueFree(&value);
    return rec;
}

void PutDir(const char* dir, DirRecord rec) {
    CacheValue key, value;
    CacheValueAlloc(&cache_FileSystem, &key);
    CacheValueAlloc(&cache_FileSystem, &value);
    CacheValueAddIString(&key, dir);
    CacheValueAddData(&value, &rec, sizeof rec);
    CachePut(&cache_FileSystem, &key, &value);
    CacheValueFree(&key);
    CacheValueFree(&value);
}

enum class PathState { kMissing, kCurrent, kOutdated };

// Finds a listed path; for a current entry its stamp and listed spelling come back.
PathState LookupPath(char* path, std::uint32_t dirVersion, std::uint32_t* stamp, bool removeOutdated) {
    CacheValue key, value, orig;
    CacheValueAlloc(&cache_FileSystem, &key);
    CacheValueAlloc(&cache_FileSystem, &value);
    CacheValueAlloc(&cache_FileSystem, &orig);
    CacheValueAddIString(&key, path);
    PathState state = PathState::kMissing;
    if (CacheGetWithOrigKey(&cache_FileSystem, &key, &value, &orig)) {
        std::uint32_t rec[2] = {0, 0};
        CacheValueReadData(&value, rec, sizeof rec);
        if (rec[0] == dirVersion) {
            state = PathState::kCurrent;
            *stamp = rec[1];
            char spelling[kFnMax];
            if (CacheValueReadData(&orig, spelling, sizeof spelling) > 0) FnCpy(path, spelling);
        } else {
            state = PathState::kOutdated;
            if (removeOutdated) CacheRemove(&cache_FileSystem, &key);
        }
    }
    CacheValueFree(&key);
    CacheValueFree(&value);
    CacheValueFree(&orig);
    return state;
}

}  // namespace

bool FsShouldCache(const char* path) {
    const char* ext = FnFindExt(path);
    for (const char* cached : {".pas", ".qpr", ".xqu", ".xqg"})
        if (FnCompare(ext, cached) == 0) return true;
    return false;
}

void QX_HOSTCALL FsCachePathTimestampCallback(void* version, const char* path, std::uint32_t stamp) {
    CacheValue key, value;
    CacheValueAlloc(&cache_FileSystem, &key);
    CacheValueAlloc(&cache_FileSystem, &value);
    CacheValueAddIString(&key, path);
    std::uint32_t rec[2] = {*static_cast<std::uint32_t*>(version), stamp};
    CacheValueAddData(&value, rec, sizeof rec);
    CachePut(&cache_FileSystem, &key, &value);
    CacheValueFree(&key);
    CacheValueFree(&value);
}

void FsCacheIncrementVersion(const char* dir) {
    DirRecord rec = GetDir(dir);
    ++rec.version;
    PutDir(dir, rec);
}

void FsCacheRefresh(const char* dir) {
    std::uint32_t version = GetDir(dir).version + 1;
    PutDir(dir, {version, version});
    ++cache_FileSystem_version;
    EnumPathTimestamps(cache_FileSystem_version, &version, dir, FsCachePathTimestampCallback);
}

void FsCacheInvalidate(const char* path) {
    if (!CacheActive(&cache_FileSystem)) return;
    char dir[kFnMax];
    FnSepDir(path, dir);
    FsCacheIncrementVersion(dir);
}

std::uint32_t FsCacheLookup(char* path) {
    if (!CacheActive(&cache_FileSystem) || !FsShouldCache(path)) return FileNameDate_Orig(path);
    char dir[kFnMax];
    FnSepDir(path, dir);
    std::uint32_t stamp = 0;
    DirRecord rec = GetDir(dir);
    // A path missing from a listing that is still current does not exist; after an
    // invalidation the directory is listed again, so files created since are found too.
    if (rec.version != 0 && rec.version == rec.listed) {
        PathState state = LookupPath(path, rec.version, &stamp, false);
        if (state == PathState::kMissing) return 0;
        if (state == PathState::kCurrent) return stamp;
    }
    FsCacheRefresh(dir);
    return LookupPath(path, GetDir(dir).version, &stamp, true) == PathState::kCurrent ? stamp : 0;
}

std::uint32_t FileNameDate(char* path) { return FsCacheLookup(path); }
