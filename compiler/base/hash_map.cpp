// The chained hash map that grows by doubling, with replaceable operations.

#include "hash_map.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint32_t kDefaultBuckets = 16;
constexpr std::uint32_t kDefaultRehashPercent = 75;
constexpr std::uint32_t kMaxBuckets = 128000000;

HashMapNode** NewBucketArray(const AllocatorTable* a, std::uint32_t n) {
    return static_cast<HashMapNode**>(AMemAllocZ(a, static_cast<std::int32_t>(n * sizeof(HashMapNode*))));
}

bool IsZoneAllocator(const AllocatorTable* a) {
    return a == &HeapAllocator || a == &ExprAllocator || a == &UnitAllocator || a == &UnitTempAllocator;
}

std::uint32_t Threshold(std::uint32_t buckets, std::uint32_t percent) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(buckets) * percent / 100);
}

}  // namespace

void HashMap_Destroy_Default(HashMap* map) {
    map->RemoveAll(map);
    map->allocator->free(map->allocator, map->buckets);
    map->buckets = nullptr;
    map->bucketCount = 0;
}

HashMapNode* HashMap_NewNode_Default(HashMap* map) {
    return static_cast<HashMapNode*>(map->allocator->alloc(map->allocator, sizeof(HashMapNode)));
}

void HashMap_DisposeNode_Default(HashMap* map, HashMapNode* node) { map->allocator->free(map->allocator, node); }

std::uint32_t HashMap_GetBucketIndexOf_Default(HashMap* map, std::uint32_t hash) { return hash % map->bucketCount; }

void HashMap_Reenter_Default(HashMap* map, HashMapNode* node) {
    std::uint32_t i = map->GetBucketIndexOf(map, node->hash);
    node->next = map->buckets[i];
    map->buckets[i] = node;
}

void HashMap_Resize_Default(HashMap* map, std::uint32_t buckets) {
    if (map->bucketCount >= map->maxBuckets) return;
    if (buckets > map->maxBuckets) buckets = map->maxBuckets;
    HashMapNode** old = map->buckets;
    std::uint32_t oldCount = map->bucketCount;
    map->buckets = NewBucketArray(map->allocator, buckets);
    map->bucketCount = buckets;
    for (std::uint32_t i = 0; i < oldCount; ++i) {
        for (HashMapNode* n = old[i]; n;) {
            HashMapNode* next = n->next;
            map->Reenter(map, n);
            n = next;
        }
    }
    map->rehashThreshold = Threshold(map->bucketCount, map->rehashPercent);
    map->allocator->free(map->allocator, old);
}

// Zone storage is released with its zone, so nodes are only disposed for other allocators.
void HashMap_RemoveAll_Default(HashMap* map) {
    bool dispose = !IsZoneAllocator(map->allocator);
    for (std::uint32_t i = 0; i < map->bucketCount; ++i) {
        if (dispose) {
            for (HashMapNode* n = map->buckets[i]; n;) {
                HashMapNode* next = n->next;
                map->DisposeNode(map, n);
                n = next;
            }
        }
        map->buckets[i] = nullptr;
    }
    map->count = 0;
}

void HashMap_SetRehashThresholdPercent_Default(HashMap* map, std::uint32_t percent) {
    map->rehashPercent = percent;
    map->rehashThreshold = Threshold(map->bucketCount, percent);
}

HashMap* HashMap_Create(const AllocatorTable* allocator, HashMapCompare compare, std::int32_t buckets) {
    auto* map = static_cast<HashMap*>(AMemAllocZ(allocator, sizeof(HashMap)));
    std::uint32_t n = buckets <= 0 ? kDefaultBuckets : static_cast<std::uint32_t>(buckets);
    map->allocator = allocator;
    map->buckets = NewBucketArray(allocator, n);
    map->bucketCount = n;
    map->count = 0;
    map->rehashPercent = kDefaultRehashPercent;
    map->rehashThreshold = Threshold(n, kDefaultRehashPercent);
    map->maxBuckets = kMaxBuckets;
    map->compare = compare;
    map->userParam = nullptr;
    map->Destroy = HashMap_Destroy_Default;
    map->NewNode = HashMap_NewNode_Default;
    map->DisposeNode = HashMap_DisposeNode_Default;
    map->GetBucketIndexOf = HashMap_GetBucketIndexOf_Default;
    map->Reenter = HashMap_Reenter_Default;
    map->Resize = HashMap_Resize_Default;
    map->RemoveAll = HashMap_RemoveAll_Default;
    map->SetRehashThresholdPercent = HashMap_SetRehashThresholdPercent_Default;
    return map;
}

HashMapNode* HashMap_Enter(HashMap* map, std::uint32_t hash, void* key, void* value) {
    HashMapNode* node = map->NewNode(map);
    node->key = key;
    node->value = value;
    node->hash = hash;
    std::uint32_t i = map->GetBucketIndexOf(map, hash);
    node->next = map->buckets[i];
    map->buckets[i] = node;
    if (++map->count >= map->rehashThreshold) map->Resize(map, 2 * map->bucketCount);
    return node;
}

void* HashMap_Find(HashMap* map, std::uint32_t hash, void* key) {
    for (HashMapNode* n = map->buckets[map->GetBucketIndexOf(map, hash)]; n; n = n->next)
        if (n->hash == hash && map->compare(map, n->key, key)) return n->value;
    return nullptr;
}

bool HashMap_IsContained(HashMap* map, std::uint32_t hash, void* key) {
    return HashMap_Find(map, hash, key) != nullptr;
}

void HashMap_Remove(HashMap* map, std::uint32_t hash, void* key) {
    for (HashMapNode** link = &map->buckets[map->GetBucketIndexOf(map, hash)]; *link; link = &(*link)->next) {
        HashMapNode* n = *link;
        if (n->hash == hash && map->compare(map, n->key, key)) {
            *link = n->next;
            map->DisposeNode(map, n);
            --map->count;
            return;
        }
    }
}

void HashMap_ForEachProc(HashMap* map, void (*proc)(HashMap*, void*, void*, void*), void* user) {
    for (std::uint32_t i = 0; i < map->bucketCount; ++i) {
        for (HashMapNode* n = map->buckets[i]; n;) {
            HashMapNode* next = n->next;
            proc(map, n->key, n->value, user);
            n = next;
        }
    }
}

bool HashMap_ForEachFunc(HashMap* map, bool (*func)(HashMap*, void*, void*, void*), void* user) {
    for (std::uint32_t i = 0; i < map->bucketCount; ++i) {
        for (HashMapNode* n = map->buckets[i]; n;) {
            HashMapNode* next = n->next;
            if (!func(map, n->key, n->value, user)) return false;
            n = next;
        }
    }
    return true;
}

void HashMap_SetRehashThresholdPercent(HashMap* map, std::uint32_t percent) {
    map->SetRehashThresholdPercent(map, percent);
}

void HashMap_Dispose(HashMap* map) { map->Destroy(map); }

void HashMap_Print(HashMap* map) {
    std::printf("{\n");
    for (std::uint32_t i = 0; i < map->bucketCount; ++i) {
        int items = 0;
        for (HashMapNode* n = map->buckets[i]; n; n = n->next) ++items;
        std::printf(" [%d] %d items\n", static_cast<int>(i), items);
    }
    std::printf("}; total items: %d\n", static_cast<int>(map->count));
}

std::uint32_t HashMap_GetCount(const HashMap* map) { return map->count; }
std::uint32_t HashMap_GetBucketSize(const HashMap* map) { return map->bucketCount; }
std::uint32_t HashMap_GetRehashThreshold(const HashMap* map) { return map->rehashThreshold; }
std::uint32_t HashMap_GetRehashThresholdPercent(const HashMap* map) { return map->rehashPercent; }
void* HashMap_GetUserParam(const HashMap* map) { return map->userParam; }
void HashMap_SetUserParam(HashMap* map, void* param) { map->userParam = param; }
