// A chained hash map with replaceable operations that grows by doubling. Hash values are
// computed by the caller; storage comes from an allocator table.
#pragma once

#include <cstdint>

#include "memory.h"

struct HashMap;

struct HashMapNode {
    void* key;
    void* value;
    HashMapNode* next;
    std::uint32_t hash;
};

// Non-zero when the stored key equals the key looked for.
using HashMapCompare = int (*)(HashMap* map, void* storedKey, void* key);

struct HashMap {
    const AllocatorTable* allocator;
    HashMapNode** buckets;
    std::uint32_t bucketCount;
    std::uint32_t count;
    std::uint32_t rehashPercent;
    std::uint32_t rehashThreshold;
    std::uint32_t maxBuckets;
    HashMapCompare compare;
    void* userParam;
    // Operations, replaceable per map.
    void (*Destroy)(HashMap* map);
    HashMapNode* (*NewNode)(HashMap* map);
    void (*DisposeNode)(HashMap* map, HashMapNode* node);
    std::uint32_t (*GetBucketIndexOf)(HashMap* map, std::uint32_t hash);
    void (*Reenter)(HashMap* map, HashMapNode* node);
    void (*Resize)(HashMap* map, std::uint32_t buckets);
    void (*RemoveAll)(HashMap* map);
    void (*SetRehashThresholdPercent)(HashMap* map, std::uint32_t percent);
};

HashMap* HashMap_Create(const AllocatorTable* allocator, HashMapCompare compare, std::int32_t buckets);
HashMapNode* HashMap_Enter(HashMap* map, std::uint32_t hash, void* key, void* value);
void* HashMap_Find(HashMap* map, std::uint32_t hash, void* key);
bool HashMap_IsContained(HashMap* map, std::uint32_t hash, void* key);
void HashMap_Remove(HashMap* map, std::uint32_t hash, void* key);
void HashMap_ForEachProc(HashMap* map, void (*proc)(HashMap*, void* key, void* value, void* user), void* user);
bool HashMap_ForEachFunc(HashMap* map, bool (*func)(HashMap*, void* key, void* value, void* user), void* user);
void HashMap_SetRehashThresholdPercent(HashMap* map, std::uint32_t percent);
void HashMap_Dispose(HashMap* map);
void HashMap_Print(HashMap* map);

std::uint32_t HashMap_GetCount(const HashMap* map);
std::uint32_t HashMap_GetBucketSize(const HashMap* map);
std::uint32_t HashMap_GetRehashThreshold(const HashMap* map);
std::uint32_t HashMap_GetRehashThresholdPercent(const HashMap* map);
void* HashMap_GetUserParam(const HashMap* map);
void HashMap_SetUserParam(HashMap* map, void* param);

// The default operations.
void HashMap_Destroy_Default(HashMap* map);
HashMapNode* HashMap_NewNode_Default(HashMap* map);
void HashMap_DisposeNode_Default(HashMap* map, HashMapNode* node);
std::uint32_t HashMap_GetBucketIndexOf_Default(HashMap* map, std::uint32_t hash);
void HashMap_Reenter_Default(HashMap* map, HashMapNode* node);
void HashMap_Resize_Default(HashMap* map, std::uint32_t buckets);
void HashMap_RemoveAll_Default(HashMap* map);
void HashMap_SetRehashThresholdPercent_Default(HashMap* map, std::uint32_t percent);
