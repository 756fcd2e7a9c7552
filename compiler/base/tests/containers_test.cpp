// Tests of the hash map, pointer containers and memo caches.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memo_cache.h"
#include "compiler_fixture.h"
#include "hash_map.h"
#include "memory.h"
#include "name_hash.h"
#include "pointer_containers.h"

namespace {

class ContainersTest : public CompilerTest {};

int KeyEquals(HashMap*, void* stored, void* key) {
    return std::strcmp(static_cast<char*>(stored), static_cast<char*>(key)) == 0;
}

void* P(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

int disposed;
void CountingDispose(HashMap* map, HashMapNode* node) {
    ++disposed;
    HashMap_DisposeNode_Default(map, node);
}

}  // namespace

TEST_F(ContainersTest, HashMapDoublesWhenTheCountReachesTheThreshold) {
    HashMap* map = HashMap_Create(&MemAllocator, KeyEquals, 0);
    EXPECT_EQ(HashMap_GetBucketSize(map), 16u);
    EXPECT_EQ(HashMap_GetRehashThreshold(map), 12u);
    EXPECT_EQ(HashMap_GetRehashThresholdPercent(map), 75u);
    static char keys[40][8];
    for (int i = 0; i < 11; ++i) {
        std::snprintf(keys[i], sizeof keys[i], "k%d", i);
        HashMap_Enter(map, static_cast<std::uint32_t>(i * 7), keys[i], P(i + 1));
    }
    EXPECT_EQ(HashMap_GetBucketSize(map), 16u);
    std::snprintf(keys[11], sizeof keys[11], "k11");
    HashMap_Enter(map, 77, keys[11], P(12));
    EXPECT_EQ(HashMap_GetBucketSize(map), 32u);
    EXPECT_EQ(HashMap_GetRehashThreshold(map), 24u);
    EXPECT_EQ(HashMap_GetCount(map), 12u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(HashMap_Find(map, static_cast<std::uint32_t>(i * 7), keys[i]), P(i + 1));
    EXPECT_EQ(HashMap_Find(map, 77, keys[11]), P(12));
    EXPECT_FALSE(HashMap_IsContained(map, 78, keys[11]));  // same key, other hash
    HashMap_SetRehashThresholdPercent(map, 50);
    EXPECT_EQ(HashMap_GetRehashThreshold(map), 16u);
    HashMap_SetUserParam(map, P(5));
    EXPECT_EQ(HashMap_GetUserParam(map), P(5));
    // Growth ends at the maximum bucket count; entries keep chaining.
    map->maxBuckets = 32;
    for (int i = 12; i < 40; ++i) {
        std::snprintf(keys[i], sizeof keys[i], "k%d", i);
        HashMap_Enter(map, static_cast<std::uint32_t>(i), keys[i], P(i + 1));
    }
    EXPECT_EQ(HashMap_GetBucketSize(map), 32u);
    EXPECT_EQ(HashMap_Find(map, 39, keys[39]), P(40));
    HashMap_Dispose(map);
    EXPECT_EQ(map->buckets, nullptr);
}

TEST_F(ContainersTest, HashMapKeepsDuplicatesAndFindsTheNewest) {
    HashMap* map = HashMap_Create(&MemAllocator, KeyEquals, 4);
    char key[] = "dup";
    HashMap_Enter(map, 5, key, P(1));
    HashMap_Enter(map, 5, key, P(2));
    EXPECT_EQ(HashMap_GetCount(map), 2u);
    EXPECT_EQ(HashMap_Find(map, 5, key), P(2));
    HashMap_Remove(map, 5, key);
    EXPECT_EQ(HashMap_Find(map, 5, key), P(1));
    EXPECT_EQ(HashMap_GetCount(map), 1u);
    HashMap_Dispose(map);
}

TEST_F(ContainersTest, HashMapWalksMayRemoveAndStop) {
    HashMap* map = HashMap_Create(&MemAllocator, KeyEquals, 8);
    static char keys[5][4] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) HashMap_Enter(map, static_cast<std::uint32_t>(i), keys[i], P(i + 1));
    HashMap_ForEachProc(
        map,
        [](HashMap* m, void* k, void* v, void*) {
            if (reinterpret_cast<std::uintptr_t>(v) % 2 == 0)
                HashMap_Remove(m, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(v) - 1), k);
        },
        nullptr);
    EXPECT_EQ(HashMap_GetCount(map), 3u);
    int seen = 0;
    EXPECT_FALSE(HashMap_ForEachFunc(
        map, [](HashMap*, void*, void*, void* u) { return ++*static_cast<int*>(u) < 2; }, &seen));
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(HashMap_ForEachFunc(
        map, [](HashMap*, void*, void*, void*) { return true; }, nullptr));
    // Nodes of an ordinary allocator are disposed one by one; zone nodes go with their zone.
    disposed = 0;
    map->DisposeNode = CountingDispose;
    HashMap_Dispose(map);
    EXPECT_EQ(disposed, 3);
    HashMap* zoned = HashMap_Create(&HeapAllocator, KeyEquals, 8);
    zoned->DisposeNode = CountingDispose;
    HashMap_Enter(zoned, 1, keys[0], P(1));
    disposed = 0;
    HashMap_Dispose(zoned);
    EXPECT_EQ(disposed, 0);
}

TEST_F(ContainersTest, PointerArraysGrowAndLeaveHolesWhenItemsAreRemoved) {
    PtrArray a;
    InitPtrArray(&a, &MemAllocator);
    EnterItemInPtrArray(&a, P(8));
    EXPECT_EQ(a.capacity, 256);
    for (int i = 1; i < 257; ++i) EnterItemInPtrArray(&a, P(8 * (i + 1)));
    EXPECT_EQ(a.capacity, 1024);
    EnterItemInPtrArray(&a, P(16));  // a second copy
    RemoveItemFromPtrArray(&a, P(16));
    EXPECT_EQ(a.count, 258);
    EXPECT_EQ(CountItemsInPtrArray(&a), 256);
    EXPECT_FALSE(IsContainedInPtrArray(&a, P(16)));
    EXPECT_TRUE(IsContainedInPtrArray(&a, P(8 * 257)));
    int slots = 0;
    EXPECT_EQ(IterateItemsInPtrArray(
                  &a, [](PtrArray*, void*, void* u) { return ++*static_cast<int*>(u), 1; }, &slots),
              1);
    EXPECT_EQ(slots, 258);  // the holes are visited too
    EXPECT_EQ(IterateItemsInPtrArray(
                  &a, [](PtrArray*, void* item, void*) { return item ? 1 : 0; }, nullptr),
              0);
    FinalizePtrArray(&a);

    PtrPairArray pairs;
    InitPtrPairArray(&pairs, &MemAllocator);
    for (int i = 1; i <= 17; ++i) EnterItemInPtrPairArray(&pairs, P(i), P(100 + i));
    EXPECT_EQ(pairs.capacity, 64);
    EnterItemInPtrPairArray(&pairs, P(3), P(999));
    EXPECT_EQ(FindInPtrPairArray(&pairs, P(3)), P(103));
    RemoveItemFromPtrPairArray(&pairs, P(3));
    EXPECT_EQ(FindInPtrPairArray(&pairs, P(3)), nullptr);
    EXPECT_EQ(CountItemsInPtrPairArray(&pairs), 16);
    int visited = 0;
    IterateItemsInPtrPairArray(
        &pairs, [](PtrPairArray*, void*, void*, void* u) { return ++*static_cast<int*>(u), 1; }, &visited);
    EXPECT_EQ(visited, 16);
    FinalizePtrPairArray(&pairs);
}

TEST_F(ContainersTest, HashedContainersPlacePointersByAddress) {
    const std::uintptr_t p = 0x12345678;
    EXPECT_EQ(PtrBucket(P(p), 31), ((p >> 13) + p / 32) % 31);
    EXPECT_EQ(PtrBucket(P(p), 97), ((p >> 13) + p / 32) % 97);

    PtrHashedContainer* set = NewPtrHashedContainer(&MemAllocator);
    for (std::uintptr_t i = 1; i <= 100; ++i) EnterPtrHashedContainer(set, P(i * 48));
    EXPECT_EQ(CountItemsInPtrHashedContainer(set), 100);
    EXPECT_TRUE(IsContainedInPtrHashedContainer(set, P(48 * 7)));
    RemoveItemFromPtrHashedContainer(set, P(48 * 7));
    EXPECT_FALSE(IsContainedInPtrHashedContainer(set, P(48 * 7)));
    int n = 0;
    IterateItemsInPtrHashedContainer(
        set, [](void* u, void*, void*) { return ++*static_cast<int*>(u), 1; }, &n);
    EXPECT_EQ(n, 99);
    DisposePtrHashedContainer(set);

    PtrHashedMap* map = NewPtrHashedMap(&MemAllocator);
    EXPECT_EQ(map->bucketCount, 97);
    EnterPtrHashedMap(map, P(0x1000), P(1));
    EnterPtrHashedMap(map, P(0x1000), P(2));
    EnterPtrHashedMap(map, P(0x2000), P(3));
    EXPECT_EQ(FindInPtrHashedMap(map, P(0x1000)), P(1));  // the first value entered
    EXPECT_EQ(CountItemsInPtrHashedMap(map), 3);
    RemoveItemFromPtrHashedMap(map, P(0x1000));
    EXPECT_FALSE(IsContainedInPtrHashedMap(map, P(0x1000)));
    EXPECT_EQ(CountItemsInPtrHashedMap(map), 1);
    int stops = 0;
    EXPECT_EQ(IterateItemsInPtrHashedMap(
                  map, [](void* u, void*, void*, void*) { return ++*static_cast<int*>(u), 0; }, &stops),
              0);
    EXPECT_EQ(stops, 1);
    DisposePtrHashedMap(map);
}

namespace {

class CacheTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        SetEnv("XQC_CACHE_DISABLE", nullptr);
        host.Install();
    }
    void TearDown() override {
        CacheEnd(&cache);
        SetEnv("XQC_CACHE_DISABLE", nullptr);
        CompilerTest::TearDown();
    }
    Cache cache{"UnitFindByAlias"};
    RecordingHost host;

    void PutName(const char* key, std::uint32_t number) {
        CacheValue k, v;
        CacheValueAlloc(&cache, &k);
        CacheValueAlloc(&cache, &v);
        CacheValueAddIString(&k, key);
        CacheValueAddData(&v, &number, 4);
        CachePut(&cache, &k, &v);
        CacheValueFree(&k);
        CacheValueFree(&v);
    }
    // The number stored under a name and the key's stored spelling; 0 when missing.
    std::uint32_t GetName(const char* key, std::string* spelling = nullptr) {
        CacheValue k, v, orig;
        CacheValueAlloc(&cache, &k);
        CacheValueAlloc(&cache, &v);
        CacheValueAlloc(&cache, &orig);
        CacheValueAddIString(&k, key);
        std::uint32_t number = 0;
        if (CacheGetWithOrigKey(&cache, &k, &v, &orig)) {
            EXPECT_EQ(CacheValueReadData(&v, &number, 4), 4);
            char buf[64];
            EXPECT_GT(CacheValueReadData(&orig, buf, sizeof buf), 0);
            if (spelling) *spelling = buf;
        }
        CacheValueFree(&k);
        CacheValueFree(&v);
        CacheValueFree(&orig);
        return number;
    }
    void PutRef(const void* record, std::uint32_t number) {
        CacheValue k, v;
        CacheValueAlloc(&cache, &k);
        CacheValueAlloc(&cache, &v);
        CacheValueAddData(&k, &number, 4);
        CacheValueAddRef(&v, record);
        CachePut(&cache, &k, &v);
        CacheValueFree(&k);
        CacheValueFree(&v);
    }
    bool HasRefEntry(std::uint32_t number) {
        CacheValue k;
        CacheValueAlloc(&cache, &k);
        CacheValueAddData(&k, &number, 4);
        int found = CacheGet(&cache, &k, nullptr);
        CacheValueFree(&k);
        return found != 0;
    }
};

}  // namespace

TEST_F(CacheTest, BeginningTwiceIsAConsistencyFailureButResettingIsNot) {
    CacheBegin(&cache);
    EXPECT_TRUE(CacheActive(&cache));
    EXPECT_EQ(cache.bucketCount, 11u);
    EXPECT_EQ(cache.threshold, 8u);
    EXPECT_EQ(g_cacheList, &cache);
    EXPECT_EQ(Protected([&] { CacheBegin(&cache); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2084 Internal Error: CCH449");
    PutName("System", 1);
    CacheReset(&cache);
    EXPECT_TRUE(CacheActive(&cache));
    EXPECT_EQ(cache.count, 0u);
    CacheEnd(&cache);
    EXPECT_FALSE(CacheActive(&cache));
    EXPECT_EQ(g_cacheList, nullptr);
    CacheEnd(&cache);  // ending an inactive cache does nothing
}

TEST_F(CacheTest, TheEnvironmentSwitchesCachesOffByName) {
    SetEnv("XQC_CACHE_DISABLE", "FileSystem;UnitFindByAlias");
    EXPECT_FALSE(ShouldEnableCache("UnitFindByAlias"));
    EXPECT_FALSE(ShouldEnableCache("FileSystem"));
    EXPECT_TRUE(ShouldEnableCache("SearchUnitNameInNS"));
    CacheBegin(&cache);
    EXPECT_FALSE(CacheActive(&cache));
    EXPECT_EQ(g_cacheList, nullptr);
    SetEnv("XQC_CACHE_DISABLE", nullptr);
    CacheReset(&cache);
    EXPECT_TRUE(CacheActive(&cache));
}

TEST_F(CacheTest, CaseInsensitiveKeysReplaceAndKeepTheirSpelling) {
    CacheBegin(&cache);
    PutName("System.SysUtils", 1);
    PutName("Other", 2);
    EXPECT_EQ(cache.count, 2u);
    std::string spelling;
    EXPECT_EQ(GetName("SYSTEM.SYSUTILS", &spelling), 1u);
    EXPECT_EQ(spelling, "System.SysUtils");
    PutName("system.sysutils", 3);
    EXPECT_EQ(cache.count, 2u);
    EXPECT_EQ(GetName("System.SysUtils", &spelling), 3u);
    EXPECT_EQ(spelling, "system.sysutils");
    EXPECT_EQ(GetName("Missing"), 0u);
    EXPECT_EQ(cache.hits, 2u);
    EXPECT_EQ(cache.misses, 1u);
    CacheValue k;
    CacheValueAlloc(&cache, &k);
    CacheValueAddIString(&k, "OTHER");
    CacheRemove(&cache, &k);
    CacheValueFree(&k);
    EXPECT_EQ(GetName("other"), 0u);
    EXPECT_EQ(cache.count, 1u);
    // Case-sensitive strings are keys of their own.
    CacheValue a, b;
    CacheValueAlloc(&cache, &a);
    CacheValueAlloc(&cache, &b);
    CacheValueAddString(&a, "Name");
    CacheValueAddString(&b, "NAME");
    CachePut(&cache, &a, &a);
    EXPECT_EQ(CacheGet(&cache, &b, nullptr), 0);
    EXPECT_EQ(CacheGet(&cache, &a, nullptr), 1);
    CacheValueFree(&a);
    CacheValueFree(&b);
}

TEST_F(CacheTest, BucketsGrowThroughThePrimeTable) {
    CacheBegin(&cache);
    char name[16];
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "unit%d", i);
        PutName(name, static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(cache.bucketCount, 11u);
    PutName("unit8", 9);  // the count has reached the threshold
    EXPECT_EQ(cache.bucketCount, 23u);
    EXPECT_EQ(cache.threshold, 17u);
    for (int i = 0; i < 9; ++i) {
        std::snprintf(name, sizeof name, "UNIT%d", i);
        EXPECT_EQ(GetName(name), static_cast<std::uint32_t>(i + 1)) << name;
    }
    CacheResize(&cache, 98);
    EXPECT_EQ(cache.bucketCount, 197u);
    EXPECT_EQ(GetName("unit4"), 5u);
}

TEST_F(CacheTest, ValueBuffersGrowAndAreCheckedWhenRead) {
    CacheBegin(&cache);
    CacheValue v;
    CacheValueAlloc(&cache, &v);
    EXPECT_EQ(v.buffer, nullptr);
    CacheValueAddData(&v, "abc", 3);
    EXPECT_EQ(v.buffer->capacity, 64u);
    char big[100] = {};
    CacheValueAddData(&v, big, sizeof big);
    EXPECT_EQ(v.buffer->capacity, 128u);
    EXPECT_EQ(CacheValuePeekLen(&v), 3);
    char out[8];
    EXPECT_EQ(CacheValueReadData(&v, out, sizeof out), 3);
    EXPECT_EQ(CacheValuePeekLen(&v), 100);
    EXPECT_EQ(Protected([&] { CacheValueReadData(&v, out, sizeof out); }), 1);
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: CCH304");
    CacheValueRewind(&v);
    EXPECT_EQ(CacheValuePeekLen(&v), 3);
    // The hash is the sum of the items' hashes.
    CacheValue w;
    CacheValueAlloc(&cache, &w);
    CacheValueAddIString(&w, "Name");
    CacheValueAddString(&w, "x");
    EXPECT_EQ(w.hash, HashName32("NAME") + HashBlob32("x", 2));
    CacheValueFree(&w);
    CacheValueReset(&v);
    EXPECT_EQ(CacheValuePeekLen(&v), -1);
    CacheBlob* kept = v.buffer;
    CacheValueFree(&v);
    // A freed buffer is handed out again; freeing one that is not in use is a failure.
    CacheValue again;
    CacheValueAlloc(&cache, &again);
    CacheValueAddData(&again, "z", 1);
    EXPECT_EQ(again.buffer, kept);
    CacheValue stale = again;
    CacheValueFree(&again);
    EXPECT_EQ(Protected([&] { CacheValueFree(&stale); }), 1);
    EXPECT_EQ(host.messages.back().text, "F2084 Internal Error: CCH402");
}

TEST_F(CacheTest, EntriesNamingAFreedRecordMissAndAreFlushedInBatches) {
    static char records[80];
    // Without an active cache nothing is recorded.
    CacheInvalidateRef(&records[0]);
    EXPECT_EQ(g_invalidRefCount, 0);
    CacheBegin(&cache);
    for (int i = 0; i < 80; ++i) PutRef(&records[i], static_cast<std::uint32_t>(i));
    std::uint32_t before = cache.count;
    CacheInvalidateRef(&records[5]);
    CacheInvalidateRef(&records[5]);  // once only
    EXPECT_EQ(g_invalidRefCount, 1);
    EXPECT_TRUE(IsInvalidRef(&records[5]));
    EXPECT_FALSE(HasRefEntry(5));  // its value names the freed record
    EXPECT_TRUE(HasRefEntry(6));
    EXPECT_EQ(cache.count, before);  // not removed yet
    for (int i = 6; i < 82; ++i) CacheInvalidateRef(&records[i % 80]);
    EXPECT_EQ(g_invalidRefCount, 77);
    EXPECT_EQ(cache.count, before);
    CacheInvalidateRef(&records[3]);  // the 78th flushes the table first
    EXPECT_EQ(g_invalidRefCount, 1);
    EXPECT_EQ(cache.count, before - 77);
    EXPECT_TRUE(HasRefEntry(4));
    EXPECT_FALSE(HasRefEntry(3));
    // Putting an entry that names a recorded record flushes as well.
    PutRef(&records[3], 1000);
    EXPECT_EQ(g_invalidRefCount, 0);
    EXPECT_EQ(cache.count, before - 78 + 1);
}
