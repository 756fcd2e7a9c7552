#include "MemCache.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"
#include "NatDebugApi.h"

namespace {

constexpr uint32_t kMemCacheFailedBase = 0xFFFFFFFFu;

// While the chain is rebuilt a slot's link holds its rank.
kvn::MemCache::CachePage* memCacheRankLink(uint32_t rank) {
    return reinterpret_cast<kvn::MemCache::CachePage*>(uintptr_t(rank));
}

uint32_t memCacheRankOf(const kvn::MemCache::CachePage& slot) { return uint32_t(uintptr_t(slot.next)); }

}  // namespace

namespace kvn {

MemCache::MemCache(uint32_t pageSize_, uint32_t nPages, NatHandle hProcess_)
    : hProcess(hProcess_), slots(new CachePage[nPages]), nPagesAllocated(nPages), pageSize(pageSize_) {}

MemCache::~MemCache() {
    if (dbkDebugEnabled) dbkOds("MemCache::~MemCache()");
    for (uint32_t i = 0; i < nPagesAllocated; ++i) delete[] slots[i].data;
    delete[] slots;
    delete[] rankIndex;
}

bool MemCache::read(uint32_t address, void* buf, uint32_t count_) {
    if (count_ >= pageSize) return false;
    std::lock_guard<std::recursive_mutex> lock(cacheCS);
    auto* out = static_cast<uint8_t*>(buf);
    while (count_ > 0) {
        CachePage* slot = findPage(address, true);
        if (!slot) return false;
        const uint32_t offset = address % pageSize;
        const uint32_t n = std::min(count_, pageSize - offset);
        std::memcpy(out, slot->data + offset, n);
        out += n;
        address += n;
        count_ -= n;
    }
    return true;
}

MemCache::CachePage* MemCache::findPage(uint32_t address, bool touch) {
    std::lock_guard<std::recursive_mutex> lock(cacheCS);
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        CachePage& s = slots[mid];
        if (address < s.base) {
            hi = mid;
        } else if (address - s.base >= pageSize) {
            lo = mid + 1;
        } else {
            if (touch && headMRU != &s) {
                CachePage* prev = headMRU;
                while (prev && prev->next != &s) prev = prev->next;
                if (prev) prev->next = s.next;
                s.next = headMRU;
                headMRU = &s;
            }
            return &s;
        }
    }
    if (touch) return addPage(address);
    if (dbkDebugEnabled) dbkOds("findPage(0x%x) return NULL", unsigned(address));
    return nullptr;
}

MemCache::CachePage* MemCache::addPage(uint32_t address) {
    std::lock_guard<std::recursive_mutex> lock(cacheCS);
    const uint32_t page = address - address % pageSize;
    CachePage* slot = nullptr;
    if (count == nPagesAllocated) {
        if (dbkDebugEnabled) dbkOds("MemCache::addPage page slot spill");
        CachePage* prev = nullptr;
        slot = headMRU;
        uint32_t length = slot ? 1 : 0;
        while (slot && slot->next) {
            prev = slot;
            slot = slot->next;
            ++length;
        }
        if (!(length == count)) dbkAssertFct("(count == nPagesAllocated)", __FILE__, __LINE__);
        if (!slot) slot = &slots[count - 1];  // a broken chain still leaves a slot to reuse
        if (prev) prev->next = nullptr;
        if (slot == headMRU) headMRU = nullptr;
    } else {
        slot = &slots[count++];
        if (!slot->data) slot->data = new uint8_t[pageSize];
    }
    slot->next = nullptr;
    slot->base = 0;
    size_t done = 0;
    const bool readOk = natDebugApi().readProcessMemory(hProcess, page, slot->data, pageSize, &done);
    if (dbkDebugEnabled)
        dbkOds("readProcessMemory(cache) addr 0x%x count %d->%d", unsigned(page), int(pageSize), int(done));
    const bool ok = readOk && done == pageSize;
    if (!(slot != headMRU)) dbkAssertFct("(slot != headMRU )", __FILE__, __LINE__);
    if (ok) {
        slot->base = page;
        slot->next = headMRU;
        headMRU = slot;
    } else {
        slot->base = kMemCacheFailedBase;
    }
    // The order of use survives the sort as ranks.
    uint32_t rank = 0;
    for (CachePage* s = headMRU; s;) {
        CachePage* next = s->next;
        s->next = memCacheRankLink(rank++);
        s = next;
    }
    std::sort(slots, slots + count, [](const CachePage& a, const CachePage& b) { return a.base < b.base; });
    if (!ok) --count;
    if (!rankIndex) rankIndex = new CachePage*[nPagesAllocated];
    for (uint32_t i = 0; i < count; ++i) rankIndex[memCacheRankOf(slots[i])] = &slots[i];
    headMRU = count ? rankIndex[0] : nullptr;
    for (uint32_t r = 0; r < count; ++r) rankIndex[r]->next = r + 1 < count ? rankIndex[r + 1] : nullptr;
    return ok ? findPage(page, false) : nullptr;
}

void MemCache::flushCache() {
    std::lock_guard<std::recursive_mutex> lock(cacheCS);
    if (dbkDebugEnabled) dbkOds("flushCache");
    headMRU = nullptr;
    count = 0;
}

}  // namespace kvn
