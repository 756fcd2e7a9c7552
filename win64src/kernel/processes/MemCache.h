// The cache of debuggee memory that a Win64 process keeps while its debuggee is stopped: whole
// pages, each filled by one memory command to the server, kept in least-recently-used order and
// found by address; emptied when the debuggee runs and per range when the kernel writes.
#pragma once

#include <cstdint>

#include "DbkList.h"
#include "SkipList.h"

namespace w64 {

// Where the cache gets a page from: the process reads it through the server.
class CachePageSource {
public:
    // Bytes read at addr into buf, at most count; fewer when part of the range is unreadable.
    virtual int32_t readForCache(uint64_t addr, void* buf, int32_t count) = 0;

protected:
    ~CachePageSource() = default;
};

class CachePage : public ListLink {
public:
    explicit CachePage(int32_t pageSize) : data(new uint8_t[size_t(pageSize)]), size(pageSize) {}
    ~CachePage() override { delete[] data; }
    CachePage(const CachePage&) = delete;
    CachePage& operator=(const CachePage&) = delete;

    // Reads the whole page at addr; only then does the page hold addr's page.
    bool fill(uint64_t addr, CachePageSource& source);
    // The skip list's order: below zero while the page lies wholly before k, zero when it holds k.
    int32_t keyCmp(uint64_t k) const { return k < base ? 1 : (k - base < uint64_t(size) ? 0 : -1); }

    uint64_t base = 0;
    uint8_t* data;
    int32_t size;
};

class MemCache {
public:
    MemCache(int32_t pageSize, int32_t maxRqst, int32_t maxPages, CachePageSource& source);
    ~MemCache();
    MemCache(const MemCache&) = delete;
    MemCache& operator=(const MemCache&) = delete;

    // Bytes copied from the start of the request. Requests of one byte or above maxRqst bytes are
    // served only from pages already cached; others fill missing pages when add is true.
    int32_t read(uint64_t addr, void* dest, int32_t count, bool add);
    void flushCache();
    // Drops every cached page that overlaps [addr, addr + size).
    void flushRange(uint64_t addr, int32_t size);
    uint64_t pageAddr(uint64_t addr) const { return addr & ~uint64_t(pageSize - 1); }
    CachePage* findPage(uint64_t addr, bool add);
    CachePage* addPage(uint64_t addr);
    void putPage(CachePage* page, bool inMRU);

    int32_t pagesAllocated() const { return nPagesAllocated; }

private:
    CachePageSource& source;
    IListOfPtrs<CachePage> freeList;
    IListOfPtrs<CachePage> mruList;  // most recently used first
    SkipList<CachePage, uint64_t, false> lookupList;
    int32_t nPagesAllocated = 0;
    int32_t maxPages;
    int32_t maxRqst;
    int32_t pageSize;
};

}  // namespace w64
