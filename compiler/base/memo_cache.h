// Memo caches: per named cache, byte-serialised keys and values in hashed buckets. A cache can be
// switched off by name through the environment variable XQC_CACHE_DISABLE, and entries that
// name a freed record are dropped (lazily, in batches).
#pragma once

#include <cstdint>

struct CacheBlob {
    CacheBlob* next;
    std::uint32_t capacity;
    std::uint32_t freeBytes;
    // data follows
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(this + 1); }
    std::uint32_t Used() const { return capacity - freeBytes; }
};

struct CacheChunk;
struct CacheEntry;

struct Cache {
    const char* name;
    Cache* next = nullptr;  // link in the list of active caches
    std::uint32_t bucketCount = 0;
    std::uint32_t count = 0;
    std::uint32_t threshold = 0;
    std::uint32_t hits = 0;
    std::uint32_t misses = 0;
    CacheEntry** buckets = nullptr;  // non-null exactly while the cache is active
    CacheChunk* entryChunks = nullptr;
    CacheBlob* freeBlobs = nullptr;
    CacheBlob* usedBlobs = nullptr;
};

// A key or a value being built or read: items of a 32-bit header (kind in the top 8 bits,
// length in the low 24) followed by their bytes.
struct CacheValue {
    Cache* cache;
    std::uint32_t hash;  // sum of the items' hashes
    CacheBlob* buffer;
    std::uint32_t readPos;
};

enum CacheItemKind : std::uint8_t {
    kCacheString = 0,
    kCacheIString = 1,  // compared and hashed without regard to case
    kCacheData = 2,
    kCacheRef = 3,  // an 8-byte record address, checked against freed records
};

extern Cache* g_cacheList;
extern const void* g_invalidRefs[97];
extern std::int32_t g_invalidRefCount;

void CacheBegin(Cache* cache);
void CacheEnd(Cache* cache);
void CacheReset(Cache* cache);
bool CacheActive(const Cache* cache);
bool ShouldEnableCache(const char* name);
void CacheResize(Cache* cache, std::uint32_t buckets);

void CacheValueAlloc(Cache* cache, CacheValue* value);
void CacheValueAddString(CacheValue* value, const char* s);
void CacheValueAddIString(CacheValue* value, const char* s);
void CacheValueAddData(CacheValue* value, const void* bytes, std::uint32_t n);
void CacheValueAddRef(CacheValue* value, const void* record);
void CacheValueRewind(CacheValue* value);
// Length of the next item; -1 at the end.
std::int32_t CacheValuePeekLen(const CacheValue* value);
// Copies the next item into out and returns its length; -1 at the end.
std::int32_t CacheValueReadData(CacheValue* value, void* out, std::uint32_t max);
void CacheValueReset(CacheValue* value);
void CacheValueFree(CacheValue* value);

void CachePut(Cache* cache, const CacheValue* key, const CacheValue* value);
int CacheGet(Cache* cache, const CacheValue* key, CacheValue* valueOut);
int CacheGetWithOrigKey(Cache* cache, const CacheValue* key, CacheValue* valueOut, CacheValue* keyOut);
void CacheRemove(Cache* cache, const CacheValue* key);

void CacheInvalidateRef(const void* record);
void FlushInvalidRefs();
void ClearInvalidRefs();
bool IsInvalidRef(const void* record);

// Ends every active cache and forgets the freed records (library reset).
void CacheShutdownAll();
