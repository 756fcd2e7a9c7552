// Chained hash map over keys of any kind: the owner gives the hash and the key equality. Entries
// live in a segmented vector; new entries go to the front of their chain, so of equal keys the one
// inserted last is found first. Before an insertion the bucket array doubles when more than three
// quarters of its buckets are in use.
#pragma once

#include <cstdint>
#include <cstring>

#include "Allocator.h"
#include "DbkTrace.h"
#include "VecOf.h"

template <class V, class K>
class HashTable {
public:
    struct Entry {
        K key;
        V value;
        Entry* next;
    };
    using EqualFn = bool (*)(const Entry* entry, const K& key);
    using HashFn = uint32_t (*)(const K& key);

    HashTable(int nBuckets, int firstEntryAlloc, HashFn hashFn, EqualFn equalFn, Allocator& a = StdAlloc::get())
        : alloc(&a), equal(equalFn), hash(hashFn), entries(false, firstEntryAlloc, true, a) {
        nBuckets_ = uint32_t(nBuckets > 0 ? nBuckets : 1);
        buckets = newBuckets(nBuckets_);
    }
    ~HashTable() { alloc->free(buckets); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The new entry, or null when memory ran out.
    Entry* insert(const K& key, const V& value) {
        if (nUsedBuckets * 4 > int64_t(nBuckets_) * 3) grow();
        Entry** head = &buckets[hash(key) % nBuckets_];
        Entry* e = entries.alloc();
        if (!e) return nullptr;
        e->key = key;
        e->value = value;
        e->next = *head;
        if (!*head) ++nUsedBuckets;
        *head = e;
        ++nEntries;
        return e;
    }

    // The value of the first equal entry in chain order, or a value-initialised V.
    V find(const K& key) const {
        for (Entry* e = buckets[hash(key) % nBuckets_]; e; e = e->next)
            if (equal(e, key)) return e->value;
        return V();
    }

    // Unlinks the first equal entry. Its storage stays with the vector and the counts stay as they
    // were: the table is rebuilt only by growing.
    bool remove(const K& key) {
        for (Entry** p = &buckets[hash(key) % nBuckets_]; *p; p = &(*p)->next) {
            if (equal(*p, key)) {
                *p = (*p)->next;
                return true;
            }
        }
        return false;
    }

    void grow() {
        Entry** old = buckets;
        uint32_t oldCount = nBuckets_;
        Entry** fresh = newBuckets(oldCount * 2);
        if (!fresh) return;
        nBuckets_ = oldCount * 2;
        buckets = fresh;
        if (dbkDebugEnabled) dbkOds("HashTable grow %d->%d\n", int(oldCount), int(nBuckets_));
        nUsedBuckets = 0;
        for (uint32_t b = 0; b < oldCount; ++b) {
            Entry* e = old[b];
            while (e) {
                Entry* next = e->next;
                Entry** head = &buckets[hash(e->key) % nBuckets_];
                if (!*head) ++nUsedBuckets;
                e->next = *head;
                *head = e;
                e = next;
            }
        }
        alloc->free(old);
    }

    uint32_t bucketCount() const { return nBuckets_; }
    int entryCount() const { return nEntries; }
    int usedBucketCount() const { return nUsedBuckets; }

    Allocator* alloc;
    EqualFn equal;
    HashFn hash;
    VecOf<Entry> entries;

private:
    Entry** newBuckets(uint32_t n) {
        auto** b = static_cast<Entry**>(alloc->alloc(int(n * sizeof(Entry*))));
        if (b) std::memset(b, 0, n * sizeof(Entry*));
        return b;
    }

    Entry** buckets;
    uint32_t nBuckets_;
    int nEntries = 0;
    int nUsedBuckets = 0;
};

// The hash and equality of tables keyed by int: the key is its own hash.
template <class V>
struct IntKeyHash {
    static uint32_t hash(const int& key) { return uint32_t(key); }
    static bool equal(const typename HashTable<V, int>::Entry* e, const int& key) { return e->key == key; }
};
