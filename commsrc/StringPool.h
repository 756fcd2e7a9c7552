// Pools of small allocations (mostly strings) released all at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Allocator.h"
#include "DbkList.h"
#include "VecOf.h"

class StringPoolBlock : public ListLink {
public:
    static constexpr int blockSize = 512;
    char mem[blockSize];
    int nUsed = 0;
    virtual void clear() { nUsed = 0; }
};

// One request of a block's size or more, in an area of its own.
class BigStringPoolBlock : public StringPoolBlock {
public:
    Allocator* allocator;
    char* bigMem;

    BigStringPoolBlock(Allocator& a, char* area) : allocator(&a), bigMem(area) {}
    ~BigStringPoolBlock() override { releaseArea(); }
    void clear() override {
        StringPoolBlock::clear();
        releaseArea();
    }

private:
    void releaseArea() {
        if (bigMem) allocator->free(bigMem);
        bigMem = nullptr;
    }
};

class StringPool {
public:
    explicit StringPool(Allocator& a = StdAlloc::get());
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // n bytes valid until clear or empty; null when memory ran out or n is too large.
    void* addMem(size_t n);
    // A pooled copy of s; every empty string answers the same shared text.
    const char* addString(const char* s);
    // Makes every block reusable (their strings become invalid).
    void clear();
    // Frees every block.
    void empty();

    IListOf<StringPoolBlock> blocks;
    IListOf<StringPoolBlock> freeBlocks;
    StringPoolBlock* currBlock;
    Allocator* allocator;
    static const char ourNull[1];
};

// A string pool that interns: each distinct text is stored once and numbered from 1.
class StringTable : public StringPool {
public:
    struct Entry {
        const char* ptr;
        Entry* chainNext;
        Entry* tableNext;
        unsigned strIndex;
        uint32_t hash;
    };

    explicit StringTable(int startSize, Allocator& a = StdAlloc::get());
    ~StringTable();

    const char* addString(const char* s, unsigned* index);
    void setSize(int n);
    static uint32_t strHash(const char* s);
    Entry* iFind(uint32_t h, const char* s) const;
    bool grow();

    Entry* firstEntry;
    Entry* lastEntry;
    int tabSize;
    Entry** tab;
    int startSize;
    VecOf<Entry> entries;
    bool haveLast;
    const char* lastStr;
    int lastIndex;
    int64_t lastHash;
    int nChains;
    int nStrings;
};
