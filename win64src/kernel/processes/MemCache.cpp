// The debuggee memory cache.
#include "MemCache.h"

#include <cstring>

#include "DbkTrace.h"

namespace w64 {

bool CachePage::fill(uint64_t addr, CachePageSource& source) {
    if (source.readForCache(addr, data, size) != size) return false;
    base = addr;
    return true;
}

MemCache::MemCache(int32_t pageSize, int32_t maxRqst, int32_t maxPages, CachePageSource& source)
    : source(source), lookupList(maxPages), maxPages(maxPages), maxRqst(maxRqst), pageSize(pageSize) {
    dbkAssert(pageSize > 0 && (pageSize & (pageSize - 1)) == 0);
}

MemCache::~MemCache() {
    while (CachePage* p = mruList.first()) {
        mruList.unlink(p);
        delete p;
    }
    while (CachePage* p = freeList.first()) {
        freeList.unlink(p);
        delete p;
    }
}

int32_t MemCache::read(uint64_t addr, void* dest, int32_t count, bool add) {
    if (count > maxRqst || count == 1) add = false;
    auto* out = static_cast<uint8_t*>(dest);
    int32_t done = 0;
    while (done < count) {
        uint64_t a = addr + uint64_t(done);
        CachePage* page = findPage(a, add);
        if (!page) break;
        int32_t offset = int32_t(a - pageAddr(a));
        int32_t n = count - done < pageSize - offset ? count - done : pageSize - offset;
        std::memcpy(out + done, page->data + offset, size_t(n));
        done += n;
    }
    return done;
}

CachePage* MemCache::findPage(uint64_t addr, bool add) {
    CachePage* page = lookupList.find(addr);
    if (page)
        mruList.unlink(page);
    else if (add)
        page = addPage(addr);
    if (page) mruList.insert(page);
    return page;
}

CachePage* MemCache::addPage(uint64_t addr) {
    if (nPagesAllocated == maxPages) {
        CachePage* lru = mruList.lastElem();
        if (dbkDebugEnabled) {
            dbkOds("MemCache::addPage page slot spill");
            dbkOds("evicting page %08x", unsigned(lru->base));
        }
        putPage(lru, true);
    }
    CachePage* page = freeList.first();
    if (page)
        freeList.unlink(page);
    else
        page = new CachePage(pageSize);
    ++nPagesAllocated;
    if (page->fill(pageAddr(addr), source)) {
        lookupList.add(page, page->base);
        return page;
    }
    putPage(page, false);
    return nullptr;
}

void MemCache::putPage(CachePage* page, bool inMRU) {
    if (inMRU) {
        lookupList.unlink(page->base);
        mruList.unlink(page);
    }
    freeList.insert(page);
    --nPagesAllocated;
}

void MemCache::flushCache() {
    if (dbkDebugEnabled) dbkOds("MemCache::flushCache: nPagesAllocated: %d", int(nPagesAllocated));
    while (CachePage* p = mruList.first()) {
        lookupList.unlink(p->base);
        mruList.unlink(p);
        freeList.append(p);
    }
    nPagesAllocated = 0;
}

void MemCache::flushRange(uint64_t addr, int32_t size) {
    if (size <= 0) return;
    uint64_t last = addr + uint64_t(size) - 1;
    for (uint64_t page = pageAddr(addr);; page += uint64_t(pageSize)) {
        if (CachePage* p = lookupList.find(page)) putPage(p, true);
        if (page >= pageAddr(last)) break;
    }
}

}  // namespace w64
