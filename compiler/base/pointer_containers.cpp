// Containers of pointers keyed by address: arrays, pair arrays and hashed tables.

#include "pointer_containers.h"

#include <cstring>

namespace {

constexpr std::int32_t kFirstPtrCapacity = 256;
constexpr std::int32_t kFirstPairCapacity = 16;
constexpr std::int32_t kGrowFactor = 4;

template <class T>
T* Grow(const AllocatorTable* a, T* items, std::int32_t oldCapacity, std::int32_t newCapacity) {
    auto oldSize = static_cast<std::int32_t>(oldCapacity * sizeof(T));
    auto newSize = static_cast<std::int32_t>(newCapacity * sizeof(T));
    if (!items) return static_cast<T*>(a->alloc(a, newSize));
    return static_cast<T*>(a->realloc(a, items, oldSize, newSize));
}

}  // namespace

std::uint32_t PtrBucket(const void* p, std::uint32_t n) {
    auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
    return static_cast<std::uint32_t>(((v >> 13) + v / 32) % n);
}

// ---- pointer arrays -----------------------------------------------------------------------

void InitPtrArray(PtrArray* array, const AllocatorTable* allocator) { *array = {allocator, 0, 0, nullptr}; }

void FinalizePtrArray(PtrArray* array) {
    if (array->items) array->allocator->free(array->allocator, array->items);
    array->items = nullptr;
    array->count = array->capacity = 0;
}

PtrArray* NewPtrArray(const AllocatorTable* allocator) {
    auto* array = static_cast<PtrArray*>(allocator->alloc(allocator, sizeof(PtrArray)));
    InitPtrArray(array, allocator);
    return array;
}

void DisposePtrArray(PtrArray* array) { array->allocator->free(array->allocator, array); }

void EnterItemInPtrArray(PtrArray* array, void* item) {
    if (array->count == array->capacity) {
        std::int32_t n = array->capacity == 0 ? kFirstPtrCapacity : array->capacity * kGrowFactor;
        array->items = Grow(array->allocator, array->items, array->capacity, n);
        array->capacity = n;
    }
    array->items[array->count++] = item;
}

bool IsContainedInPtrArray(const PtrArray* array, const void* item) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i] == item) return true;
    return false;
}

std::int32_t CountItemsInPtrArray(const PtrArray* array) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i]) ++n;
    return n;
}

void RemoveItemFromPtrArray(PtrArray* array, const void* item) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i] == item) array->items[i] = nullptr;
}

int IterateItemsInPtrArray(PtrArray* array, int (*fn)(PtrArray*, void*, void*), void* user) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (fn(array, array->items[i], user) == 0) return 0;
    return 1;
}

// ---- pair arrays --------------------------------------------------------------------------

void InitPtrPairArray(PtrPairArray* array, const AllocatorTable* allocator) { *array = {allocator, 0, 0, nullptr}; }

void FinalizePtrPairArray(PtrPairArray* array) {
    if (array->items) array->allocator->free(array->allocator, array->items);
    array->items = nullptr;
    array->count = array->capacity = 0;
}

PtrPairArray* NewPtrPairArray(const AllocatorTable* allocator) {
    auto* array = static_cast<PtrPairArray*>(allocator->alloc(allocator, sizeof(PtrPairArray)));
    InitPtrPairArray(array, allocator);
    return array;
}

void DisposePtrPairArray(PtrPairArray* array) { array->allocator->free(array->allocator, array); }

void EnterItemInPtrPairArray(PtrPairArray* array, void* key, void* value) {
    if (array->count == array->capacity) {
        std::int32_t n = array->capacity == 0 ? kFirstPairCapacity : array->capacity * kGrowFactor;
        array->items = Grow(array->allocator, array->items, array->capacity, n);
        array->capacity = n;
    }
    array->items[array->count++] = {key, value};
}

bool IsContainedInPtrPairArray(const PtrPairArray* array, const void* key) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i].key == key && key) return true;
    return false;
}

void* FindInPtrPairArray(const PtrPairArray* array, const void* key) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i].key == key) return array->items[i].value;
    return nullptr;
}

std::int32_t CountItemsInPtrPairArray(const PtrPairArray* array) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i].key && array->items[i].value) ++n;
    return n;
}

void RemoveItemFromPtrPairArray(PtrPairArray* array, const void* key) {
    for (std::int32_t i = 0; i < array->count; ++i)
        if (array->items[i].key == key) array->items[i] = {nullptr, nullptr};
}

int IterateItemsInPtrPairArray(PtrPairArray* array, int (*fn)(PtrPairArray*, void*, void*, void*), void* user) {
    for (std::int32_t i = 0; i < array->count; ++i) {
        const PtrPair& p = array->items[i];
        if (!p.key && !p.value) continue;
        if (fn(array, p.key, p.value, user) == 0) return 0;
    }
    return 1;
}

// ---- hashed container ---------------------------------------------------------------------

void InitPtrHashedContainer(PtrHashedContainer* c, const AllocatorTable* allocator) {
    c->allocator = allocator;
    for (PtrArray& a : c->arrays) InitPtrArray(&a, allocator);
}

void FinalizePtrHashedContainer(PtrHashedContainer* c) {
    for (PtrArray& a : c->arrays) FinalizePtrArray(&a);
}

PtrHashedContainer* NewPtrHashedContainer(const AllocatorTable* allocator) {
    auto* c = static_cast<PtrHashedContainer*>(allocator->alloc(allocator, sizeof(PtrHashedContainer)));
    InitPtrHashedContainer(c, allocator);
    return c;
}

void DisposePtrHashedContainer(PtrHashedContainer* c) {
    FinalizePtrHashedContainer(c);
    c->allocator->free(c->allocator, c);
}

void EnterPtrHashedContainer(PtrHashedContainer* c, void* item) {
    EnterItemInPtrArray(&c->arrays[PtrBucket(item, kPtrHashedContainerBuckets)], item);
}

bool IsContainedInPtrHashedContainer(const PtrHashedContainer* c, const void* item) {
    return IsContainedInPtrArray(&c->arrays[PtrBucket(item, kPtrHashedContainerBuckets)], item);
}

std::int32_t CountItemsInPtrHashedContainer(const PtrHashedContainer* c) {
    std::int32_t n = 0;
    for (const PtrArray& a : c->arrays) n += CountItemsInPtrArray(&a);
    return n;
}

void RemoveItemFromPtrHashedContainer(PtrHashedContainer* c, const void* item) {
    RemoveItemFromPtrArray(&c->arrays[PtrBucket(item, kPtrHashedContainerBuckets)], item);
}

int IterateItemsInPtrHashedContainer(PtrHashedContainer* c, int (*fn)(void*, void*, void*), void* user) {
    for (PtrArray& a : c->arrays)
        for (std::int32_t i = 0; i < a.count; ++i)
            if (a.items[i] && fn(user, a.items[i], c) == 0) return 0;
    return 1;
}

// ---- hashed map ---------------------------------------------------------------------------

void InitPtrHashedMap(PtrHashedMap* m, const AllocatorTable* allocator) {
    m->allocator = allocator;
    m->bucketCount = kPtrHashedMapBuckets;
    for (PtrPairArray& a : m->arrays) InitPtrPairArray(&a, allocator);
}

void FinalizePtrHashedMap(PtrHashedMap* m) {
    for (PtrPairArray& a : m->arrays) FinalizePtrPairArray(&a);
}

PtrHashedMap* NewPtrHashedMap(const AllocatorTable* allocator) {
    auto* m = static_cast<PtrHashedMap*>(allocator->alloc(allocator, sizeof(PtrHashedMap)));
    InitPtrHashedMap(m, allocator);
    return m;
}

void DisposePtrHashedMap(PtrHashedMap* m) {
    FinalizePtrHashedMap(m);
    m->allocator->free(m->allocator, m);
}

namespace {
std::uint32_t MapBucket(const PtrHashedMap* m, const void* key) {
    return PtrBucket(key, static_cast<std::uint32_t>(m->bucketCount));
}
}  // namespace

void EnterPtrHashedMap(PtrHashedMap* m, void* key, void* value) {
    EnterItemInPtrPairArray(&m->arrays[MapBucket(m, key)], key, value);
}

bool IsContainedInPtrHashedMap(const PtrHashedMap* m, const void* key) {
    return IsContainedInPtrPairArray(&m->arrays[MapBucket(m, key)], key);
}

void* FindInPtrHashedMap(const PtrHashedMap* m, const void* key) {
    return FindInPtrPairArray(&m->arrays[MapBucket(m, key)], key);
}

std::int32_t CountItemsInPtrHashedMap(const PtrHashedMap* m) {
    std::int32_t n = 0;
    for (const PtrPairArray& a : m->arrays) n += CountItemsInPtrPairArray(&a);
    return n;
}

void RemoveItemFromPtrHashedMap(PtrHashedMap* m, const void* key) {
    RemoveItemFromPtrPairArray(&m->arrays[MapBucket(m, key)], key);
}

int IterateItemsInPtrHashedMap(PtrHashedMap* m, int (*fn)(void*, void*, void*, void*), void* user) {
    for (PtrPairArray& a : m->arrays) {
        for (std::int32_t i = 0; i < a.count; ++i) {
            const PtrPair& p = a.items[i];
            if (!p.key && !p.value) continue;
            if (fn(user, p.key, p.value, m) == 0) return 0;
        }
    }
    return 1;
}
