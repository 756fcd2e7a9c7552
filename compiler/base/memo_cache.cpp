// Memo caches: named caches of serialised keys and values, switched off by name, purged of freed records.

#include "memo_cache.h"

#include <cstdlib>
#include <cstring>

#include "memory.h"
#include "name_hash.h"
#include "diagnostics.h"

Cache* g_cacheList = nullptr;
const void* g_invalidRefs[97] = {};
std::int32_t g_invalidRefCount = 0;

struct CacheChunk {
    CacheChunk* next;
    std::uint32_t size;
    std::uint32_t used;
    // storage follows
};

struct CacheEntry {
    CacheEntry* next;
    std::uint64_t keyLen;
    std::uint64_t valueLen;
    std::uint32_t hash;
    // key bytes, then value bytes
    unsigned char* Key() { return reinterpret_cast<unsigned char*>(this + 1); }
    unsigned char* Value() { return Key() + keyLen; }
};

namespace {

// Internal-error numbers of the cache checks (tag "CCH").
enum : int {
    kCchWalkOverrun = 72,
    kCchBufferTooSmall = 219,
    kCchItemTooLong = 227,
    kCchReadTooLong = 304,
    kCchBadItem = 325,
    kCchFreeNotInUse = 402,
    kCchAlreadyActive = 449,
};

constexpr std::uint32_t kMaxItem = 0xFFFFFF;
constexpr std::uint32_t kFirstBuffer = 64;
constexpr std::int32_t kInvalidSlots = 97;
constexpr std::int32_t kInvalidFlushAbove = 76;

const std::uint32_t kPrimes[] = {11,       23,       47,        97,        197,       397,       797,
                                 1597,     3203,     6421,      12853,     25717,     51437,     102877,
                                 205759,   411527,   823117,    1646237,   3292489,   6584983,   13169977,
                                 26339969, 52679969, 105359939, 210719881, 421439783, 842879579, 1685759167};

std::uint32_t Header(std::uint8_t kind, std::uint32_t len) { return static_cast<std::uint32_t>(kind) << 24 | len; }
std::uint8_t KindOf(std::uint32_t header) { return static_cast<std::uint8_t>(header >> 24); }
std::uint32_t LenOf(std::uint32_t header) { return header & kMaxItem; }

std::uint32_t ReadHeader(const unsigned char* p) {
    std::uint32_t h;
    std::memcpy(&h, p, 4);
    return h;
}

std::uint32_t ItemHash(std::uint8_t kind, const unsigned char* data, std::uint32_t len) {
    if (kind == kCacheIString) return HashName32(reinterpret_cast<const char*>(data));
    return HashBlob32(data, static_cast<std::int32_t>(len));
}

// Calls fn(kind, data, len) for each item of a byte run; an item running past the end is a
// consistency failure.
template <class Fn>
bool WalkItems(const unsigned char* data, std::uint64_t size, Fn fn) {
    std::uint64_t pos = 0;
    while (pos < size) {
        if (size - pos < 4) InternalError("CCH", kCchWalkOverrun);
        std::uint32_t h = ReadHeader(data + pos);
        pos += 4;
        if (LenOf(h) > size - pos) InternalError("CCH", kCchWalkOverrun);
        if (!fn(KindOf(h), data + pos, LenOf(h))) return false;
        pos += LenOf(h);
    }
    return true;
}

bool HasInvalidRef(const unsigned char* data, std::uint64_t size) {
    if (g_invalidRefCount == 0) return false;
    return !WalkItems(data, size, [](std::uint8_t kind, const unsigned char* p, std::uint32_t len) {
        if (kind != kCacheRef || len != 8) return true;
        std::uint64_t addr;
        std::memcpy(&addr, p, 8);
        return !IsInvalidRef(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(addr)));
    });
}

const unsigned char* ValueData(const CacheValue* v) { return v->buffer ? v->buffer->Data() : nullptr; }
std::uint32_t ValueSize(const CacheValue* v) { return v->buffer ? v->buffer->Used() : 0; }

// Item by item: headers equal, case-insensitive strings by NameCmp, everything else by bytes.
bool ValueBytesEqual(const unsigned char* a, const unsigned char* b, std::uint64_t size) {
    std::uint64_t pos = 0;
    while (pos < size) {
        if (size - pos < 4) InternalError("CCH", kCchBadItem);
        std::uint32_t ha = ReadHeader(a + pos);
        std::uint32_t hb = ReadHeader(b + pos);
        if (ha != hb) return false;
        pos += 4;
        std::uint32_t len = LenOf(ha);
        if (len > size - pos || KindOf(ha) > kCacheRef) InternalError("CCH", kCchBadItem);
        if (KindOf(ha) == kCacheIString) {
            if (len == 0 || a[pos + len - 1] != 0 || b[pos + len - 1] != 0) InternalError("CCH", kCchBadItem);
            if (NameCmp(reinterpret_cast<const char*>(a + pos), reinterpret_cast<const char*>(b + pos)) != 0)
                return false;
        } else if (std::memcmp(a + pos, b + pos, len) != 0) {
            return false;
        }
        pos += len;
    }
    return true;
}

CacheBlob* TakeBlob(Cache* cache, std::uint32_t capacity) {
    CacheBlob** link = &cache->freeBlobs;
    while (*link && (*link)->capacity < capacity) link = &(*link)->next;
    CacheBlob* blob = *link;
    if (blob) {
        *link = blob->next;
    } else {
        blob = static_cast<CacheBlob*>(MemAlloc(sizeof(CacheBlob) + capacity));
        blob->capacity = capacity;
    }
    if (blob->capacity < capacity) InternalError("CCH", kCchBufferTooSmall);
    blob->freeBytes = blob->capacity;
    blob->next = cache->usedBlobs;
    cache->usedBlobs = blob;
    return blob;
}

void ReleaseBlob(Cache* cache, CacheBlob* blob) {
    CacheBlob** link = &cache->usedBlobs;
    while (*link && *link != blob) link = &(*link)->next;
    if (!*link) InternalError("CCH", kCchFreeNotInUse);
    *link = blob->next;
    blob->next = cache->freeBlobs;
    cache->freeBlobs = blob;
}

void EnsureFree(CacheValue* v, std::uint32_t n) {
    if (!v->buffer) {
        std::uint32_t cap = kFirstBuffer;
        while (cap < n) cap *= 2;
        v->buffer = TakeBlob(v->cache, cap);
        return;
    }
    if (v->buffer->freeBytes >= n) return;
    std::uint32_t used = v->buffer->Used();
    std::uint32_t cap = v->buffer->capacity;
    while (cap < used + n) cap *= 2;
    CacheBlob* old = v->buffer;
    CacheBlob* blob = TakeBlob(v->cache, cap);
    std::memcpy(blob->Data(), old->Data(), used);
    blob->freeBytes = blob->capacity - used;
    v->buffer = blob;
    ReleaseBlob(v->cache, old);
}

void AddItem(CacheValue* v, std::uint8_t kind, const void* bytes, std::uint32_t n) {
    if (n > kMaxItem) InternalError("CCH", kCchItemTooLong);
    EnsureFree(v, n + 4);
    unsigned char* p = v->buffer->Data() + v->buffer->Used();
    std::uint32_t h = Header(kind, n);
    std::memcpy(p, &h, 4);
    if (n) std::memcpy(p + 4, bytes, n);
    v->buffer->freeBytes -= n + 4;
    v->hash += ItemHash(kind, p + 4, n);
}

void SetValueBytes(CacheValue* v, const unsigned char* data, std::uint64_t size) {
    CacheValueReset(v);
    if (size == 0) return;
    EnsureFree(v, static_cast<std::uint32_t>(size));
    std::memcpy(v->buffer->Data(), data, size);
    v->buffer->freeBytes -= static_cast<std::uint32_t>(size);
    std::uint32_t hash = 0;
    WalkItems(data, size, [&hash](std::uint8_t kind, const unsigned char* p, std::uint32_t len) {
        hash += ItemHash(kind, p, len);
        return true;
    });
    v->hash = hash;
}

void* AllocFromChunks(Cache* cache, std::uint64_t size) {
    size = (size + 7) & ~static_cast<std::uint64_t>(7);
    std::uint64_t tooSmall = 0;
    for (CacheChunk* c = cache->entryChunks; c; c = c->next) {
        if (c->size - c->used >= size) {
            void* p = reinterpret_cast<unsigned char*>(c + 1) + c->used;
            c->used += static_cast<std::uint32_t>(size);
            return p;
        }
        tooSmall += c->size;
    }
    std::uint64_t chunkSize = 2 * (5 * size + tooSmall);
    auto* c = static_cast<CacheChunk*>(MemAlloc(sizeof(CacheChunk) + chunkSize));
    c->size = static_cast<std::uint32_t>(chunkSize);
    c->used = static_cast<std::uint32_t>(size);
    c->next = cache->entryChunks;
    cache->entryChunks = c;
    return c + 1;
}

CacheEntry** FindLink(Cache* cache, const CacheValue* key) {
    std::uint64_t keyLen = ValueSize(key);
    CacheEntry** link = &cache->buckets[key->hash % cache->bucketCount];
    for (; *link; link = &(*link)->next) {
        CacheEntry* e = *link;
        if (e->hash == key->hash && e->keyLen == keyLen && ValueBytesEqual(e->Key(), ValueData(key), keyLen))
            return link;
    }
    return link;
}

void RemoveEntriesWithInvalidRefs(Cache* cache) {
    for (std::uint32_t i = 0; i < cache->bucketCount; ++i) {
        for (CacheEntry** link = &cache->buckets[i]; *link;) {
            CacheEntry* e = *link;
            if (HasInvalidRef(e->Key(), e->keyLen) || HasInvalidRef(e->Value(), e->valueLen)) {
                *link = e->next;
                --cache->count;
            } else {
                link = &e->next;
            }
        }
    }
}

void FreeBlobList(CacheBlob* b) {
    while (b) {
        CacheBlob* next = b->next;
        MemFree(b);
        b = next;
    }
}

}  // namespace

bool ShouldEnableCache(const char* name) {
    const char* off = std::getenv("XQC_CACHE_DISABLE");
    return !(off && std::strstr(off, name));
}

bool CacheActive(const Cache* cache) { return cache->buckets != nullptr; }

void CacheBegin(Cache* cache) {
    if (CacheActive(cache)) InternalError("CCH", kCchAlreadyActive);
    if (!ShouldEnableCache(cache->name)) return;
    cache->next = g_cacheList;
    g_cacheList = cache;
    cache->bucketCount = 0;
    cache->count = cache->threshold = cache->hits = cache->misses = 0;
    cache->entryChunks = nullptr;
    cache->freeBlobs = cache->usedBlobs = nullptr;
    CacheResize(cache, 1);
}

void CacheEnd(Cache* cache) {
    if (!CacheActive(cache)) return;
    for (Cache** link = &g_cacheList; *link; link = &(*link)->next) {
        if (*link == cache) {
            *link = cache->next;
            break;
        }
    }
    cache->next = nullptr;
    MemFree(cache->buckets);
    cache->buckets = nullptr;
    cache->bucketCount = cache->count = 0;
    for (CacheChunk* c = cache->entryChunks; c;) {
        CacheChunk* next = c->next;
        MemFree(c);
        c = next;
    }
    cache->entryChunks = nullptr;
    FreeBlobList(cache->freeBlobs);
    FreeBlobList(cache->usedBlobs);
    cache->freeBlobs = cache->usedBlobs = nullptr;
}

void CacheReset(Cache* cache) {
    CacheEnd(cache);
    CacheBegin(cache);
}

void CacheResize(Cache* cache, std::uint32_t buckets) {
    std::uint32_t n = kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
    for (std::uint32_t p : kPrimes) {
        if (p >= buckets) {
            n = p;
            break;
        }
    }
    auto** fresh = static_cast<CacheEntry**>(MemAlloc(n * sizeof(CacheEntry*)));
    std::memset(fresh, 0, n * sizeof(CacheEntry*));
    for (std::uint32_t i = 0; i < cache->bucketCount; ++i) {
        for (CacheEntry* e = cache->buckets[i]; e;) {
            CacheEntry* next = e->next;
            e->next = fresh[e->hash % n];
            fresh[e->hash % n] = e;
            e = next;
        }
    }
    MemFree(cache->buckets);
    cache->buckets = fresh;
    cache->bucketCount = n;
    cache->threshold = static_cast<std::uint32_t>(static_cast<std::uint64_t>(n) * 72 / 100 + 1);
}

void CacheValueAlloc(Cache* cache, CacheValue* value) { *value = {cache, 0, nullptr, 0}; }

void CacheValueAddString(CacheValue* value, const char* s) {
    AddItem(value, kCacheString, s, static_cast<std::uint32_t>(std::strlen(s) + 1));
}

void CacheValueAddIString(CacheValue* value, const char* s) {
    AddItem(value, kCacheIString, s, static_cast<std::uint32_t>(std::strlen(s) + 1));
}

void CacheValueAddData(CacheValue* value, const void* bytes, std::uint32_t n) { AddItem(value, kCacheData, bytes, n); }

void CacheValueAddRef(CacheValue* value, const void* record) {
    auto addr = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
    AddItem(value, kCacheRef, &addr, 8);
}

void CacheValueRewind(CacheValue* value) { value->readPos = 0; }

std::int32_t CacheValuePeekLen(const CacheValue* value) {
    std::uint32_t size = ValueSize(value);
    if (value->readPos + 4 > size) return -1;
    return static_cast<std::int32_t>(LenOf(ReadHeader(ValueData(value) + value->readPos)));
}

std::int32_t CacheValueReadData(CacheValue* value, void* out, std::uint32_t max) {
    std::int32_t len = CacheValuePeekLen(value);
    if (len < 0) return -1;
    if (static_cast<std::uint32_t>(len) > max) InternalError("CCH", kCchReadTooLong);
    if (value->readPos + 4 + static_cast<std::uint32_t>(len) > ValueSize(value)) InternalError("CCH", kCchWalkOverrun);
    if (len) std::memcpy(out, ValueData(value) + value->readPos + 4, static_cast<std::size_t>(len));
    value->readPos += 4 + static_cast<std::uint32_t>(len);
    return len;
}

void CacheValueReset(CacheValue* value) {
    if (value->buffer) value->buffer->freeBytes = value->buffer->capacity;
    value->hash = 0;
    value->readPos = 0;
}

void CacheValueFree(CacheValue* value) {
    if (value->buffer) ReleaseBlob(value->cache, value->buffer);
    value->buffer = nullptr;
    value->hash = 0;
    value->readPos = 0;
}

void CachePut(Cache* cache, const CacheValue* key, const CacheValue* value) {
    if (HasInvalidRef(ValueData(key), ValueSize(key)) || HasInvalidRef(ValueData(value), ValueSize(value)))
        FlushInvalidRefs();
    if (cache->count >= cache->threshold) CacheResize(cache, 2 * cache->bucketCount);
    CacheEntry** link = FindLink(cache, key);
    if (*link) {
        *link = (*link)->next;
        --cache->count;
    }
    std::uint64_t keyLen = ValueSize(key);
    std::uint64_t valueLen = ValueSize(value);
    auto* e = static_cast<CacheEntry*>(AllocFromChunks(cache, sizeof(CacheEntry) + keyLen + valueLen));
    e->keyLen = keyLen;
    e->valueLen = valueLen;
    e->hash = key->hash;
    if (keyLen) std::memcpy(e->Key(), ValueData(key), keyLen);
    if (valueLen) std::memcpy(e->Value(), ValueData(value), valueLen);
    std::uint32_t i = key->hash % cache->bucketCount;
    e->next = cache->buckets[i];
    cache->buckets[i] = e;
    ++cache->count;
}

int CacheGet(Cache* cache, const CacheValue* key, CacheValue* valueOut) {
    return CacheGetWithOrigKey(cache, key, valueOut, nullptr);
}

int CacheGetWithOrigKey(Cache* cache, const CacheValue* key, CacheValue* valueOut, CacheValue* keyOut) {
    if (HasInvalidRef(ValueData(key), ValueSize(key))) return 0;
    CacheEntry* e = *FindLink(cache, key);
    if (!e || HasInvalidRef(e->Value(), e->valueLen)) {
        ++cache->misses;
        return 0;
    }
    if (valueOut) SetValueBytes(valueOut, e->Value(), e->valueLen);
    if (keyOut) SetValueBytes(keyOut, e->Key(), e->keyLen);
    ++cache->hits;
    return 1;
}

void CacheRemove(Cache* cache, const CacheValue* key) {
    CacheEntry** link = FindLink(cache, key);
    if (*link) {
        *link = (*link)->next;
        --cache->count;
    }
}

bool IsInvalidRef(const void* record) {
    auto addr = reinterpret_cast<std::uintptr_t>(record);
    for (std::int32_t i = 0, slot = static_cast<std::int32_t>(addr % kInvalidSlots); i < kInvalidSlots;
         ++i, slot = (slot + 1) % kInvalidSlots) {
        if (!g_invalidRefs[slot]) return false;
        if (g_invalidRefs[slot] == record) return true;
    }
    return false;
}

void CacheInvalidateRef(const void* record) {
    if (!g_cacheList || !record || IsInvalidRef(record)) return;
    if (g_invalidRefCount > kInvalidFlushAbove) FlushInvalidRefs();
    auto slot = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(record) % kInvalidSlots);
    while (g_invalidRefs[slot]) slot = (slot + 1) % kInvalidSlots;
    g_invalidRefs[slot] = record;
    ++g_invalidRefCount;
}

void FlushInvalidRefs() {
    if (g_invalidRefCount != 0)
        for (Cache* c = g_cacheList; c; c = c->next) RemoveEntriesWithInvalidRefs(c);
    ClearInvalidRefs();
}

void ClearInvalidRefs() {
    std::memset(g_invalidRefs, 0, sizeof g_invalidRefs);
    g_invalidRefCount = 0;
}

void CacheShutdownAll() {
    while (g_cacheList) CacheEnd(g_cacheList);
    ClearInvalidRefs();
}
