// A process's cache of debuggee memory: the small reads of stack walks, disassembly and evaluation
// are served from up to 20 pages of 1024 bytes read whole, kept sorted by address for a search by
// halving and chained most recently used first to choose the page that makes room. Any write and
// every continue empties it, so the reads of a stopped debuggee come from one snapshot.
#pragma once

#include <cstdint>
#include <mutex>

#include "Kernel32Calls.h"

namespace kvn {

class MemCache {
public:
    struct CachePage {
        uint32_t base = 0;  // 0xFFFFFFFF while a failed read leaves the slot last in the order
        uint32_t reserved = 0;
        uint8_t* data = nullptr;    // kept for reuse once allocated
        CachePage* next = nullptr;  // the MRU chain, or the slot's rank while the chain is rebuilt
    };

    MemCache(uint32_t pageSize, uint32_t nPages, NatHandle hProcess);
    ~MemCache();
    MemCache(const MemCache&) = delete;
    MemCache& operator=(const MemCache&) = delete;

    // Copies count bytes at address from cached pages, reading pages as needed; false when the
    // request is a page or longer or a page cannot be read (nothing is then promised in buf).
    bool read(uint32_t address, void* buf, uint32_t count);
    // The slot that holds address; with touch it becomes the most recent and a missing page is read.
    CachePage* findPage(uint32_t address, bool touch);
    CachePage* addPage(uint32_t address);
    // Forgets every page; the buffers stay for the next reads.
    void flushCache();

    uint32_t validPages() const { return count; }

private:
    NatHandle hProcess;
    CachePage* slots;
    CachePage** rankIndex = nullptr;
    CachePage* headMRU = nullptr;
    std::recursive_mutex cacheCS;
    uint32_t count = 0;
    uint32_t nPagesAllocated;
    uint32_t pageSize;
};

}  // namespace kvn
