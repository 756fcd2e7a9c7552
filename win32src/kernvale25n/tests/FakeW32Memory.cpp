/*
 * Keeps a sparse 32-bit address space as a map from page address to page record, and answers
 * commit, protect, query, read and write requests on it. An address is first rounded down to its
 * page, and a transfer that runs past the page is split at the boundary. Changes go into the map
 * first and then to the listeners, which must be set before a commit if they are to see its pages.
 * Range ends are computed in 64 bits, because address plus size can pass the top of the 32-bit
 * space.
 */
#include "FakeW32Memory.h"

#include <cstdlib>

#ifdef _WIN32
#include <malloc.h>
#endif
#include <cstring>

namespace fakew32 {

namespace {

// The mask works because the page size is a power of two: 0x12345 gives 0x12000.
uint32_t fakeMemPageOf(uint32_t address) { return address & ~(kPageSize - 1); }

// Pages are page-aligned, as the processor model maps them.
uint8_t* fakeMemAlloc() {
#ifdef _WIN32
    return static_cast<uint8_t*>(_aligned_malloc(kPageSize, kPageSize));
#else
    return static_cast<uint8_t*>(std::aligned_alloc(kPageSize, kPageSize));
#endif
}

// Must pair with the allocator of the same platform: memory from _aligned_malloc may not go to
// free.
void fakeMemFree(uint8_t* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

bool FakeW32Memory::commit(uint32_t address, uint32_t size, uint32_t protect) {
    const uint32_t first = fakeMemPageOf(address);
    const uint64_t end = (uint64_t(address) + size + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    // The whole range is checked before a page is made, so a refused commit leaves the map as it
    // was and calls no listener.
    for (uint64_t p = first; p < end; p += kPageSize)
        if (pages_.count(uint32_t(p))) return false;
    for (uint64_t p = first; p < end; p += kPageSize) {
        FakePage& pg = pages_[uint32_t(p)];
        pg.protect = protect;
        // Pages of one commit share this base; query uses it to keep adjoining allocations apart
        // even when their protection is equal.
        pg.allocationBase = first;
        pg.allocationProtect = protect;
        uint8_t* bytes = fakeMemAlloc();
        std::memset(bytes, 0, kPageSize);
        pg.bytes = std::unique_ptr<uint8_t[], void (*)(uint8_t*)>(bytes, fakeMemFree);
        if (onMap) onMap(uint32_t(p), bytes, protect);
    }
    return true;
}

uint32_t FakeW32Memory::findFree(uint32_t size, uint32_t from) const {
    const uint32_t gran = 0x10000;
    // Candidates are rounded up to the boundary, so from 0x00A00001 the search starts at
    // 0x00A10000. Nothing is reserved: until the caller commits the range, the same question gets
    // the same answer.
    for (uint64_t base = (uint64_t(from) + gran - 1) & ~uint64_t(gran - 1); base + size <= 0x7FFE0000; base += gran) {
        bool free = true;
        for (uint64_t p = base; p < base + size && free; p += kPageSize) free = !pages_.count(uint32_t(p));
        if (free) return uint32_t(base);
    }
    return 0;
}

const FakePage* FakeW32Memory::page(uint32_t address) const {
    auto it = pages_.find(fakeMemPageOf(address));
    return it == pages_.end() ? nullptr : &it->second;
}

FakePage* FakeW32Memory::page(uint32_t address) {
    auto it = pages_.find(fakeMemPageOf(address));
    return it == pages_.end() ? nullptr : &it->second;
}

size_t FakeW32Memory::debuggerRead(uint32_t address, void* buffer, size_t size) const {
    size_t done = 0;
    while (done < size) {
        const uint32_t a = uint32_t(address + done);
        const FakePage* pg = page(a);
        if (!pg || pg->protect == kvn::kW32PageNoAccess) break;
        // Takes no more than is left in this page: 0x20 bytes at 0x1FF0 go as 0x10 up to 0x2000
        // and 0x10 from the next page.
        const size_t n = std::min<size_t>(size - done, kPageSize - (a & (kPageSize - 1)));
        std::memcpy(static_cast<uint8_t*>(buffer) + done, pg->bytes.get() + (a & (kPageSize - 1)), n);
        done += n;
    }
    return done;
}

size_t FakeW32Memory::debuggerWrite(uint32_t address, const void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const uint32_t a = uint32_t(address + done);
        FakePage* pg = page(a);
        if (!pg || pg->protect == kvn::kW32PageNoAccess) break;
        const size_t n = std::min<size_t>(size - done, kPageSize - (a & (kPageSize - 1)));
        std::memcpy(pg->bytes.get() + (a & (kPageSize - 1)), static_cast<const uint8_t*>(buffer) + done, n);
        done += n;
    }
    // The listener hears only of the bytes that were written, and of nothing when the first page
    // refused.
    if (done && onWrite) onWrite(address, done);
    return done;
}

bool FakeW32Memory::peek(uint32_t address, void* buffer, size_t size) const {
    for (size_t done = 0; done < size;) {
        const uint32_t a = uint32_t(address + done);
        const FakePage* pg = page(a);
        if (!pg) return false;
        const size_t n = std::min<size_t>(size - done, kPageSize - (a & (kPageSize - 1)));
        std::memcpy(static_cast<uint8_t*>(buffer) + done, pg->bytes.get() + (a & (kPageSize - 1)), n);
        done += n;
    }
    return true;
}

bool FakeW32Memory::poke(uint32_t address, const void* buffer, size_t size) {
    for (size_t done = 0; done < size;) {
        const uint32_t a = uint32_t(address + done);
        FakePage* pg = page(a);
        if (!pg) return false;
        const size_t n = std::min<size_t>(size - done, kPageSize - (a & (kPageSize - 1)));
        std::memcpy(pg->bytes.get() + (a & (kPageSize - 1)), static_cast<const uint8_t*>(buffer) + done, n);
        done += n;
    }
    if (onWrite) onWrite(address, size);
    return true;
}

bool FakeW32Memory::protect(uint32_t address, uint32_t size, uint32_t newProtect, uint32_t* oldProtect) {
    const uint32_t first = fakeMemPageOf(address);
    // A size of 0 counts as one byte, so the page of address is still covered. Two bytes at 0x1FFF
    // cover the pages 0x1000 and 0x2000.
    const uint64_t end = (uint64_t(address) + (size ? size : 1) + kPageSize - 1) & ~uint64_t(kPageSize - 1);
    for (uint64_t p = first; p < end; p += kPageSize)
        if (!pages_.count(uint32_t(p))) return false;
    // Reports the first page's protection only, however mixed the range is. The check above
    // ensures that operator[] adds no page here.
    if (oldProtect) *oldProtect = pages_[first].protect;
    for (uint64_t p = first; p < end; p += kPageSize) {
        pages_[uint32_t(p)].protect = newProtect;
        if (onProtect) onProtect(uint32_t(p), newProtect);
    }
    return true;
}

size_t FakeW32Memory::query(uint32_t address, kvn::NatMemoryInfo& info) const {
    if (address >= 0x7FFF0000u) return 0;
    const uint32_t first = fakeMemPageOf(address);
    info = {};
    info.baseAddress = first;
    auto it = pages_.find(first);
    uint64_t end = first;
    if (it == pages_.end()) {
        // The page itself is not in the map, so this finds the next committed page above it, where
        // the free region ends.
        auto next = pages_.lower_bound(first);
        end = next == pages_.end() ? 0x7FFF0000u : next->first;
        info.state = kvn::kW32MemFree;
        info.protect = kvn::kW32PageNoAccess;
    } else {
        const FakePage& pg = it->second;
        info.allocationBase = pg.allocationBase;
        info.allocationProtect = pg.allocationProtect;
        info.state = kvn::kW32MemCommit;
        info.protect = pg.protect;
        info.type = 0x20000;  // MEM_PRIVATE
        // The region runs upward from the queried page, not from the allocation's base. With three
        // like pages committed at 0x400000, a query of 0x401234 gives base 0x401000, size 0x2000
        // and allocation base 0x400000.
        for (auto n = it; n != pages_.end() && n->first == end && n->second.protect == pg.protect &&
                          n->second.allocationBase == pg.allocationBase;
             ++n)
            end += kPageSize;
    }
    info.regionSize = end - first;
    return sizeof info;
}

}  // namespace fakew32
