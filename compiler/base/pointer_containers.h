// Containers of pointers keyed by address: plain and pair arrays, and fixed-size hashed tables
// of them (sets of records, maps from records to records). Removed items stay as empty slots.
#pragma once

#include <cstdint>

#include "memory.h"

struct PtrArray {
    const AllocatorTable* allocator;
    std::int32_t count;
    std::int32_t capacity;
    void** items;
};

struct PtrPair {
    void* key;
    void* value;
};

struct PtrPairArray {
    const AllocatorTable* allocator;
    std::int32_t count;
    std::int32_t capacity;
    PtrPair* items;
};

constexpr int kPtrHashedContainerBuckets = 31;
constexpr int kPtrHashedMapBuckets = 97;

struct PtrHashedContainer {
    const AllocatorTable* allocator;
    PtrArray arrays[kPtrHashedContainerBuckets];
};

struct PtrHashedMap {
    const AllocatorTable* allocator;
    std::int32_t bucketCount;
    PtrPairArray arrays[kPtrHashedMapBuckets];
};

// Bucket of a pointer in a table of n buckets.
std::uint32_t PtrBucket(const void* p, std::uint32_t n);

void InitPtrArray(PtrArray* array, const AllocatorTable* allocator);
void FinalizePtrArray(PtrArray* array);
PtrArray* NewPtrArray(const AllocatorTable* allocator);
void DisposePtrArray(PtrArray* array);
void EnterItemInPtrArray(PtrArray* array, void* item);
bool IsContainedInPtrArray(const PtrArray* array, const void* item);
std::int32_t CountItemsInPtrArray(const PtrArray* array);
void RemoveItemFromPtrArray(PtrArray* array, const void* item);
int IterateItemsInPtrArray(PtrArray* array, int (*fn)(PtrArray*, void* item, void* user), void* user);

void InitPtrPairArray(PtrPairArray* array, const AllocatorTable* allocator);
void FinalizePtrPairArray(PtrPairArray* array);
PtrPairArray* NewPtrPairArray(const AllocatorTable* allocator);
void DisposePtrPairArray(PtrPairArray* array);
void EnterItemInPtrPairArray(PtrPairArray* array, void* key, void* value);
bool IsContainedInPtrPairArray(const PtrPairArray* array, const void* key);
void* FindInPtrPairArray(const PtrPairArray* array, const void* key);
std::int32_t CountItemsInPtrPairArray(const PtrPairArray* array);
void RemoveItemFromPtrPairArray(PtrPairArray* array, const void* key);
int IterateItemsInPtrPairArray(PtrPairArray* array, int (*fn)(PtrPairArray*, void* key, void* value, void* user),
                               void* user);

void InitPtrHashedContainer(PtrHashedContainer* c, const AllocatorTable* allocator);
void FinalizePtrHashedContainer(PtrHashedContainer* c);
PtrHashedContainer* NewPtrHashedContainer(const AllocatorTable* allocator);
void DisposePtrHashedContainer(PtrHashedContainer* c);
void EnterPtrHashedContainer(PtrHashedContainer* c, void* item);
bool IsContainedInPtrHashedContainer(const PtrHashedContainer* c, const void* item);
std::int32_t CountItemsInPtrHashedContainer(const PtrHashedContainer* c);
void RemoveItemFromPtrHashedContainer(PtrHashedContainer* c, const void* item);
// fn(user, item, container); stops at the first 0, which it returns (1 when all were non-zero).
int IterateItemsInPtrHashedContainer(PtrHashedContainer* c, int (*fn)(void* user, void* item, void* data), void* user);

void InitPtrHashedMap(PtrHashedMap* m, const AllocatorTable* allocator);
void FinalizePtrHashedMap(PtrHashedMap* m);
PtrHashedMap* NewPtrHashedMap(const AllocatorTable* allocator);
void DisposePtrHashedMap(PtrHashedMap* m);
void EnterPtrHashedMap(PtrHashedMap* m, void* key, void* value);
bool IsContainedInPtrHashedMap(const PtrHashedMap* m, const void* key);
void* FindInPtrHashedMap(const PtrHashedMap* m, const void* key);
std::int32_t CountItemsInPtrHashedMap(const PtrHashedMap* m);
void RemoveItemFromPtrHashedMap(PtrHashedMap* m, const void* key);
// fn(user, key, value, map); stops at the first 0, which it returns (1 when all were non-zero).
int IterateItemsInPtrHashedMap(PtrHashedMap* m, int (*fn)(void* user, void* key, void* value, void* data), void* user);
