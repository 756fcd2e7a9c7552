// The compiler's memory: tracked heap, block layer, descriptor pools, zones, the expression arena and the stash.

#include "memory.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {

// Hands out memory on levels that feed one another. Large regions come from the operating system
// and are cut into blocks on a shared free list; zones and the expression arena take blocks from
// it and serve requests by moving a pointer, zones upward and the arena downward. The block and
// zone descriptors come from the tracked heap, which sits on malloc and links its live blocks
// through a header. A sorted index maps an address back to the zone that holds it, so a zone's
// block has to leave the index before it returns to the free list. HZStartup sets up the lists and
// the heap zone, and FreeAll gives the regions back, which ends the life of zone and arena
// pointers alike.
constexpr std::int32_t kMinBlock = 4096;
constexpr std::int32_t kRegionGranularity = 65536;
constexpr std::int32_t kStashSize = 65536;
constexpr int kDescBatch = 100;
// Regions grow with the memory already taken, up to this size, so that a large compile maps few
// of them; a region of at least a large page is taken in large pages.
constexpr std::int32_t kMaxRegionGrowth = 16 * 1024 * 1024;
constexpr std::int32_t kLargePage = 2 * 1024 * 1024;
constexpr std::int32_t kZoneGrowthDivisor = 8;
constexpr std::int32_t kMaxZoneGrowth = 1024 * 1024;

char* OsReserveCommit(std::int32_t size) {
#ifdef _WIN32
    return static_cast<char*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
    void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#endif
}

// A region of whole large pages: on Linux fresh memory is otherwise faulted in one 4 KB page at a
// time, which costs more than filling it. Windows gives large pages only to privileged processes.
char* OsReserveCommitLarge(std::int32_t size) {
#if defined(_WIN32) || !defined(MADV_HUGEPAGE)
    return OsReserveCommit(size);
#else
    // Mapped with a large page's slack, then trimmed to an aligned start and end.
    auto length = static_cast<std::size_t>(size);
    // The extra large page guarantees an aligned start inside the mapping. If the mapping begins
    // 512 KB past a 2 MB boundary, base lies 1.5 MB further on, so 1.5 MB is unmapped in front and
    // the remaining 512 KB of slack behind.
    void* p = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* raw = static_cast<char*>(p);
    auto address = reinterpret_cast<std::uintptr_t>(raw);
    // The outer remainder turns a full 2 MB step into 0 when the mapping is already aligned; the
    // whole slack is then trimmed from the end.
    char* base = raw + ((kLargePage - address % kLargePage) % kLargePage);
    if (base > raw) munmap(raw, static_cast<std::size_t>(base - raw));
    char* end = raw + length + kLargePage;
    if (end > base + length) munmap(base + length, static_cast<std::size_t>(end - (base + length)));
    // This is only advice to the kernel, so its result is ignored: the region is usable with small
    // pages too.
    madvise(base, length, MADV_HUGEPAGE);
    return base;
#endif
}

// Takes whole regions only: VirtualFree with MEM_RELEASE wants size 0 and the exact address that
// VirtualAlloc returned. That is why the free list is matched against osBlkList before anything is
// released.
void OsRelease(char* base, std::int32_t size) {
#ifdef _WIN32
    (void)size;
    VirtualFree(base, 0, MEM_RELEASE);
#else
    munmap(base, static_cast<std::size_t>(size));
#endif
}

void MemoryInternalError(int number) { InternalError("M", number); }

// Does not return, so the allocation paths go on without testing for null after calling it.
[[noreturn]] void OutOfMemory() { Fatal(kMsgOutOfMemory); }

std::int32_t Round4(std::int32_t len) { return (len + 3) & ~3; }

// Zone and arena allocations keep pointer alignment: records of pointers are taken from them
// everywhere, and a record after an odd-sized text must not straddle a pointer's boundary.
constexpr std::int32_t kZoneAlign = sizeof(void*) < 4 ? 4 : static_cast<std::int32_t>(sizeof(void*));
// The mask works because kZoneAlign is a power of two. With 8-byte pointers 13 becomes (13 + 7) &
// ~7 = 16, and 16 stays 16.
std::int32_t RoundToZoneAlign(std::int32_t len) { return (len + kZoneAlign - 1) & ~(kZoneAlign - 1); }

char* stash = nullptr;

}  // namespace

// ==== tracked heap ==========================================================================

MemBlockHeader memRoot = {&memRoot, &memRoot, 0, 0, 0};
std::int32_t memGeneration = 0;

namespace {

// The list is circular through memRoot, so neither linking nor unlinking has to test for an empty
// list or an end.
void LinkFront(MemBlockHeader* h) {
    h->prev = &memRoot;
    h->next = memRoot.next;
    memRoot.next->prev = h;
    memRoot.next = h;
}

void Unlink(MemBlockHeader* h) {
    h->prev->next = h->next;
    h->next->prev = h->prev;
}

std::uintptr_t SiteValue(std::uintptr_t site) {
#ifdef QX_TARGET_X86
    (void)site;
    return 0;
#else
    return site;
#endif
}

// A block records its size in 32 bits, and the header is added to what is asked for: a larger request
// is out of memory, never a block shorter than asked for.
constexpr std::size_t kMaxBlockSize = static_cast<std::size_t>(INT32_MAX) - sizeof(MemBlockHeader);

void* InternalMemAlloc(std::size_t size, std::uintptr_t site) {
    if (size > kMaxBlockSize) OutOfMemory();
    auto* h = static_cast<MemBlockHeader*>(std::malloc(size + sizeof(MemBlockHeader)));
    if (!h) {
        // malloc may answer null to a tiny request as well; only a request for zero bytes passes
        // that null on to the caller.
        if (size != 0) OutOfMemory();
        return nullptr;
    }
    h->size = static_cast<std::int32_t>(size);
    h->generation = memGeneration;
    h->site = SiteValue(site);
    LinkFront(h);
    return h + 1;
}

void* InternalMemRealloc(void* p, std::size_t size, std::uintptr_t site) {
    if (size > kMaxBlockSize) OutOfMemory();
    auto* h = static_cast<MemBlockHeader*>(p) - 1;
    // The block leaves the list before realloc, because a moved block would leave its neighbours
    // pointing at the old header. It is linked again at the front, at its new address.
    Unlink(h);
    auto* n = static_cast<MemBlockHeader*>(std::realloc(h, size + sizeof(MemBlockHeader)));
    if (!n) {
        LinkFront(h);  // the old block is still valid; keep it listed
        OutOfMemory();
    }
    n->size = static_cast<std::int32_t>(size);
    n->generation = memGeneration;
    n->site = SiteValue(site);
    LinkFront(n);
    return n + 1;
}

std::uintptr_t CallSite() { return reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)); }

}  // namespace

void* MemAlloc(std::size_t size) { return InternalMemAlloc(size, CallSite()); }

// Accepts null, but otherwise only pointers from this tracked heap: it steps back one header and
// unlinks it. Memory from plain malloc, a zone or the arena has no such header.
int MemFree(void* p) {
    if (!p) return 0;
    auto* h = static_cast<MemBlockHeader*>(p) - 1;
    Unlink(h);
    std::free(h);
    return 0;
}

// Null acts as an allocation and size 0 as a free that returns null. The contents are kept up to
// the smaller of the two sizes, as realloc does.
void* MemRealloc(void* p, std::size_t size) {
    if (!p) return InternalMemAlloc(size, CallSite());
    if (size == 0) {
        MemFree(p);
        return nullptr;
    }
    return InternalMemRealloc(p, size, CallSite());
}

char* MemStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    auto* d = static_cast<char*>(InternalMemAlloc(n, CallSite()));
    std::memcpy(d, s, n);
    return d;
}

void* MemDupMem(const void* p, std::int32_t len) {
    if (!p) return nullptr;
    // An empty source still gets a block of one uninitialised byte, so a null result means a null
    // source.
    if (len < 1) return InternalMemAlloc(1, CallSite());
    void* d = InternalMemAlloc(static_cast<std::size_t>(len), CallSite());
    std::memcpy(d, p, static_cast<std::size_t>(len));
    return d;
}

char* MemDupStr(const char* s) {
    if (!s) return nullptr;
    return static_cast<char*>(MemDupMem(s, static_cast<std::int32_t>(std::strlen(s) + 1)));
}

void NewGeneration() { ++memGeneration; }

void ReportLeaks(std::int32_t) {}

// ==== block layer ===========================================================================

BlockDesc* freeList = nullptr;
BlockDesc* osBlkList = nullptr;
BlockDesc* exprList = nullptr;
BlockDesc* freeBlockDescList = nullptr;

namespace {

// Allocates descriptors 100 at a time: 99 go on the descriptor free list and the last is returned
// directly. A single descriptor can't be passed to MemFree, since it lies inside the batch;
// FreeBlockDesc recycles it instead.
BlockDesc* GetNewBlockDescBlock() {
    auto* batch = static_cast<BlockDesc*>(MemAlloc(sizeof(BlockDesc) * kDescBatch));
    for (int i = 0; i < kDescBatch - 1; ++i) {
        batch[i].next = freeBlockDescList;
        freeBlockDescList = &batch[i];
    }
    return &batch[kDescBatch - 1];
}

// Describes a range without listing or indexing it; the caller decides which list owns the
// descriptor.
BlockDesc* NewBlockDesc(char* base, std::int32_t size) {
    BlockDesc* d = freeBlockDescList;
    if (d)
        freeBlockDescList = d->next;
    else
        d = GetNewBlockDescBlock();
    d->next = nullptr;
    d->size = size;
    d->base = base;
    d->owner = nullptr;
    return d;
}

void FreeBlockDesc(BlockDesc* d) {
    d->next = freeBlockDescList;
    freeBlockDescList = d;
}

void PushFree(BlockDesc* d) {
    d->owner = nullptr;
    d->next = freeList;
    freeList = d;
}

std::int64_t RegionBytes() {
    std::int64_t total = 0;
    for (const BlockDesc* r = osBlkList; r; r = r->next) total += r->size;
    return total;
}

// Maps a new region of at least size bytes and makes it available on the free list. The region
// gets its own descriptor in osBlkList, separate from the free block's, because the free block
// will be cut and merged while the region must keep the bounds it was mapped with.
void AddOsRegion(std::int32_t size) {
    std::int64_t rounded =
        (static_cast<std::int64_t>(size) + kRegionGranularity - 1) / kRegionGranularity * kRegionGranularity;
    if (rounded > INT32_MAX) OutOfMemory();
    std::int64_t growth = RegionBytes();
    // The size asked for is a minimum. A request of 100 KB rounds to 128 KB; with 3 MB already
    // mapped, growth raises it to 3 MB, and rounding to large pages makes it 4 MB. The first
    // region has no growth to go by and takes just the rounded request.
    if (growth > kMaxRegionGrowth) growth = kMaxRegionGrowth;
    growth = growth / kRegionGranularity * kRegionGranularity;
    std::int64_t wanted = rounded > growth ? rounded : growth;
    if (wanted >= kLargePage) wanted = (wanted + kLargePage - 1) / kLargePage * kLargePage;
    // Rounding up to large pages can pass the 32-bit limit; the plain rounded size was checked
    // above and still fits.
    if (wanted > INT32_MAX) wanted = rounded;
    auto regionSize = static_cast<std::int32_t>(wanted);
    char* base = regionSize >= kLargePage ? OsReserveCommitLarge(regionSize) : nullptr;
    if (!base) base = OsReserveCommit(regionSize);
    if (!base) OutOfMemory();
    BlockDesc* region = NewBlockDesc(base, regionSize);
    region->next = osBlkList;
    osBlkList = region;
    // A region that lands right behind a free block extends that block, so a free block may span
    // several regions. FreeUnusedBlocks has to allow for this.
    for (BlockDesc* f = freeList; f; f = f->next) {
        if (f->base + f->size == base) {
            f->size += regionSize;
            return;
        }
    }
    PushFree(NewBlockDesc(base, regionSize));
}

}  // namespace

// Returns an unlisted block of at least size bytes. It takes the first block that fits, unless one
// that fits starts exactly at hint; the hint lets a zone grow in place. If nothing fits, a region
// is added and the search repeats, and this time it must succeed.
BlockDesc* GetBlock(char* hint, std::int32_t size) {
    if (size == 0) size = kMinBlock;
    for (;;) {
        BlockDesc** chosen = nullptr;
        for (BlockDesc** pp = &freeList; *pp; pp = &(*pp)->next) {
            BlockDesc* b = *pp;
            if (b->size < size) continue;
            if (hint && b->base == hint) {
                chosen = pp;
                break;
            }
            if (!chosen) {
                chosen = pp;
                if (!hint) break;
            }
        }
        if (!chosen) {
            AddOsRegion(size);
            continue;
        }
        // chosen points at the link that leads to the block, so unlinking needs no second walk and
        // works for the list head too.
        BlockDesc* b = *chosen;
        *chosen = b->next;
        b->next = nullptr;
        // A remainder below 4096 bytes is not split off, so the caller must use the returned size.
        // For a request of 8192, a block of 12000 is handed out whole, while one of 12288 is split
        // and leaves 4096.
        if (b->size - size <= kMinBlock - 1) return b;
        std::int32_t take = size > kMinBlock ? size : kMinBlock;
        // The low end is handed out, so a block that matched the hint still starts there. The rest
        // goes to the front of the free list, where the next request looks first, which tends to
        // give adjacent blocks to successive calls.
        BlockDesc* out = NewBlockDesc(b->base, take);
        b->base += take;
        b->size -= take;
        PushFree(b);
        return out;
    }
}

void FreeBlock(BlockDesc* desc) {
    for (BlockDesc** pp = &freeList; *pp;) {
        BlockDesc* b = *pp;
        if (b->base + b->size == desc->base) {
            desc->base = b->base;
            desc->size += b->size;
        } else if (desc->base + desc->size == b->base) {
            desc->size += b->size;
        } else {
            pp = &b->next;
            continue;
        }
        *pp = b->next;
        FreeBlockDesc(b);
    }
    PushFree(desc);
}

// Returns to the system those regions that lie wholly inside one free block. A region with any
// part in use stays mapped.
void FreeUnusedBlocks() {
    for (BlockDesc** rp = &osBlkList; *rp;) {
        BlockDesc* r = *rp;
        char* rEnd = r->base + r->size;
        BlockDesc** fp = &freeList;
        for (; *fp; fp = &(*fp)->next) {
            BlockDesc* f = *fp;
            if (f->base <= r->base && f->base + f->size >= rEnd) break;
        }
        if (!*fp) {
            rp = &r->next;
            continue;
        }
        BlockDesc* f = *fp;
        char* fEnd = f->base + f->size;
        if (f->base == r->base) {
            f->base = rEnd;
            f->size -= r->size;
            if (f->size == 0) {
                *fp = f->next;
                FreeBlockDesc(f);
            }
        } else {
            // The region starts inside the free block, so the block is cut short in front of it
            // and anything behind becomes a block of its own. Releasing 64K..128K out of 0..192K
            // leaves 0..64K and 128K..192K. fEnd is taken beforehand because this line changes the
            // size it is computed from.
            f->size = static_cast<std::int32_t>(r->base - f->base);
            if (fEnd > rEnd) PushFree(NewBlockDesc(rEnd, static_cast<std::int32_t>(fEnd - rEnd)));
        }
        OsRelease(r->base, r->size);
        *rp = r->next;
        FreeBlockDesc(r);
    }
}

// ==== sorted block index ====================================================================

SortedHZBList sortedHZBList = {nullptr, 0, 0};
BlockDesc* lastFoundSortedHZB = nullptr;

namespace {

bool Contains(const BlockDesc* b, const void* p) {
    auto* c = static_cast<const char*>(p);
    return b->base <= c && c < b->base + b->size;
}

// Index of the entry containing p, or -(insertion index) - 1 when none does.
std::int32_t SortedHZBList_Find(const void* p) {
    auto* c = static_cast<const char*>(p);
    std::int32_t lo = 0, hi = sortedHZBList.count - 1;
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        BlockDesc* b = sortedHZBList.items[mid];
        if (c < b->base)
            hi = mid - 1;
        else if (c >= b->base + b->size)
            lo = mid + 1;
        else
            return mid;
    }
    return -lo - 1;
}

void SortedHZBList_Add(BlockDesc* b) {
    std::int32_t at = SortedHZBList_Find(b->base);
    // The base already lies in an indexed block, so the index stays as it is.
    if (at >= 0) return;
    // Undoes the encoding of the search: -3 becomes insertion index 2.
    at = -at - 1;
    SortedHZBList& l = sortedHZBList;
    if (l.count == l.capacity) {
        // From empty, the capacity goes 4, 8, 12, 28, 44, 60, 76, and then grows by a quarter, to
        // 95 next.
        std::int32_t grow = l.capacity > 64 ? l.capacity / 4 : l.capacity > 8 ? 16 : 4;
        auto* items = static_cast<BlockDesc**>(
            MemRealloc(l.items, sizeof(BlockDesc*) * static_cast<std::size_t>(l.capacity + grow)));
        l.items = items;
        l.capacity += grow;
    }
    std::memmove(l.items + at + 1, l.items + at, sizeof(BlockDesc*) * static_cast<std::size_t>(l.count - at));
    l.items[at] = b;
    ++l.count;
}

void SortedHZBList_Delete(std::int32_t i) {
    SortedHZBList& l = sortedHZBList;
    if (i < 0 || i >= l.count) return;
    std::memmove(l.items + i, l.items + i + 1, sizeof(BlockDesc*) * static_cast<std::size_t>(l.count - i - 1));
    if (--l.count == 0) {
        MemFree(l.items);
        l.items = nullptr;
        l.capacity = 0;
    }
}

// The binary search of SortedHZBList_Find over an index in which some entries have been nulled:
// a null probe is replaced by the nearest live entry below it, else above it.
std::int32_t SortedHZBList_FindDispose(const void* p) {
    auto* c = static_cast<const char*>(p);
    std::int32_t lo = 0, hi = sortedHZBList.count - 1;
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        std::int32_t probe = mid;
        while (probe >= lo && !sortedHZBList.items[probe]) --probe;
        if (probe < lo) {
            probe = mid;
            while (probe <= hi && !sortedHZBList.items[probe]) ++probe;
            if (probe > hi) return -1;
        }
        BlockDesc* b = sortedHZBList.items[probe];
        if (c < b->base)
            hi = probe - 1;
        else if (c >= b->base + b->size)
            lo = probe + 1;
        else
            return probe;
    }
    return -1;
}

// Closes the gaps left by nulled entries between lo and hi and slides the rest down.
void SortedHZBList_Pack(std::int32_t lo, std::int32_t hi) {
    SortedHZBList& l = sortedHZBList;
    std::int32_t out = lo;
    for (std::int32_t i = lo; i < l.count; ++i) {
        // Only the range lo to hi can contain nulls, so entries after hi are moved down without a
        // test. Until this has run, SortedHZBList_Find must not be used on the index.
        if (i <= hi && !l.items[i]) continue;
        l.items[out++] = l.items[i];
    }
    l.count = out;
    if (l.count == 0) {
        MemFree(l.items);
        l.items = nullptr;
        l.capacity = 0;
    }
}

void RemoveFromIndex(BlockDesc* b) {
    std::int32_t i = SortedHZBList_Find(b->base);
    if (i < 0) return;
    // The cached block is compared without being looked up again, so a stale pointer would make
    // HZFindPtr answer from a descriptor that has been freed or reused.
    if (lastFoundSortedHZB == sortedHZBList.items[i]) lastFoundSortedHZB = nullptr;
    SortedHZBList_Delete(i);
}

void ClearIndex() {
    MemFree(sortedHZBList.items);
    sortedHZBList = {nullptr, 0, 0};
    lastFoundSortedHZB = nullptr;
}

}  // namespace

// The index is searched by the block's base, and FreeBlock may move that base down when it merges,
// so the index entry has to go first.
void HZFreeBlock(BlockDesc* desc) {
    RemoveFromIndex(desc);
    FreeBlock(desc);
}

// ==== zones =================================================================================

HZDesc* hzList = nullptr;
HZDesc* heapZone = nullptr;
HZDesc* unitZone = nullptr;
HZDesc* utmpZone = nullptr;

namespace {

HZDesc* freeHZDescList = nullptr;

HZDesc* GetNewHZDescBlock() {
    auto* batch = static_cast<HZDesc*>(MemAlloc(sizeof(HZDesc) * kDescBatch));
    for (int i = 0; i < kDescBatch - 1; ++i) {
        batch[i].next = freeHZDescList;
        freeHZDescList = &batch[i];
    }
    return &batch[kDescBatch - 1];
}

// Gets a block of at least len bytes for z: grows the current block in place when the block
// found lies right behind it, else links it as the new current block.
void HZNewBlock(HZDesc* z, std::int32_t len) {
    // A large zone takes blocks in proportion to its size: few blocks to walk when it shrinks to
    // a mark, and few trips to the free list, whose blocks other zones and the arena share.
    std::int32_t growth = HZSize(z) / kZoneGrowthDivisor;
    if (growth > kMaxZoneGrowth) growth = kMaxZoneGrowth;
    // Whole pages only: a zone of 1,000,000 bytes gives 125,000, masked to 122,880. A zone under
    // 32 KB gives 0, and then len alone decides, with GetBlock's minimum of 4096.
    growth &= ~(kMinBlock - 1);
    BlockDesc* b = GetBlock(z->limit, len > growth ? len : growth);
    if (b->size < len) MemoryInternalError(kMemZoneBlockTooSmall);
    if (z->tail && b->base == z->limit) {
        // The index holds the same descriptor and its base is unchanged, so the larger size takes
        // effect there without a new entry. cur stays where it is, and the next allocation may run
        // across the old limit.
        z->tail->size += b->size;
        z->limit += b->size;
        FreeBlockDesc(b);
        return;
    }
    b->owner = z;
    b->next = nullptr;
    if (z->tail) {
        z->tail->next = b;
        // Counts the full size of the block being left, including the unused bytes at its end.
        // HZSize therefore includes such gaps, and HZShrink can turn a mark back into a position
        // by subtracting block sizes.
        z->used += z->tail->size;
    } else {
        z->head = b;
    }
    z->tail = b;
    z->begin = z->cur = b->base;
    z->limit = b->base + b->size;
    SortedHZBList_Add(b);
}

}  // namespace

// Creates a zone with its first block already in place. The descriptor may be a recycled one, so
// it is cleared first; with no limit yet, the first block is requested without a hint.
HZDesc* HZNew() {
    HZDesc* z = freeHZDescList;
    if (z)
        freeHZDescList = z->next;
    else
        z = GetNewHZDescBlock();
    std::memset(z, 0, sizeof *z);
    HZNewBlock(z, kMinBlock);
    z->next = hzList;
    hzList = z;
    return z;
}

void* HZAlloc(HZDesc* z, std::int32_t len) {
    len = RoundToZoneAlign(len);
    // Compares lengths, not pointers, so no address past the block is formed. A length of 0
    // returns cur without advancing it, so the next allocation can get the same address.
    if (len <= z->limit - z->cur) {
        char* p = z->cur;
        z->cur += len;
        return p;
    }
    HZNewBlock(z, len);
    char* p = z->cur;
    z->cur += len;
    return p;
}

void* HZAllocZ(HZDesc* z, std::int32_t len) {
    void* p = HZAlloc(z, len);
    if (len > 0) std::memset(p, 0, static_cast<std::size_t>(len));
    return p;
}

// With 4-byte pointers, cur may lie 4 bytes past an 8-byte boundary, and one 4-byte allocation
// moves it onto the boundary. With 8-byte pointers, HZAlloc already advances in steps of 8.
void* HZAllocAligned(HZDesc* z, std::int32_t len) {
    // Blocks begin on a page, so only the rest of a partly used block needs padding.
    if ((reinterpret_cast<std::uintptr_t>(z->cur) & 7) && z->limit - z->cur >= 4) HZAlloc(z, 4);
    return HZAlloc(z, len);
}

void* HZAllocAlignedZ(HZDesc* z, std::int32_t len) {
    void* p = HZAllocAligned(z, len);
    if (len > 0) std::memset(p, 0, static_cast<std::size_t>(len));
    return p;
}

void* HZDupMem(HZDesc* z, const void* src, std::int32_t len) {
    if (!src) return nullptr;
    // Takes a byte so that the result is a distinct non-null address; its contents are not set.
    if (len <= 0) return HZAlloc(z, 1);
    void* p = HZAlloc(z, len);
    std::memcpy(p, src, static_cast<std::size_t>(len));
    return p;
}

char* HZDupStr(HZDesc* z, const char* s) {
    if (!s) return nullptr;
    return static_cast<char*>(HZDupMem(z, s, static_cast<std::int32_t>(std::strlen(s) + 1)));
}

std::int32_t HZSize(const HZDesc* z) { return z->used + static_cast<std::int32_t>(z->cur - z->begin); }

// Takes the zone back to a mark obtained earlier from HZSize. Whatever was allocated after the
// mark becomes invalid, and blocks behind the one containing the mark go back to the free list.
void HZShrink(HZDesc* z, std::int32_t mark) {
    std::int32_t rest = mark;
    BlockDesc* from = z->head;
    // A mark inside the current block needs no walk over the blocks before it.
    if (z->tail && mark > z->used) {
        from = z->tail;
        rest = mark - z->used;
    }
    for (BlockDesc* b = from; b; b = b->next) {
        // A mark equal to a block's size stays in that block. With two blocks of 4096, mark 4096
        // frees the second and leaves the first full, while mark 5000 keeps the second with 904
        // bytes used.
        if (b->size < rest) {
            rest -= b->size;
            continue;
        }
        BlockDesc* later = b->next;
        while (later) {
            BlockDesc* n = later->next;
            HZFreeBlock(later);
            later = n;
        }
        b->next = nullptr;
        z->tail = b;
        z->used = mark - rest;
        z->begin = b->base;
        z->cur = b->base + rest;
        z->limit = b->base + b->size;
        return;
    }
}

// Gives the unused end of the current block back to the free list. The zone can still be used: the
// next allocation finds no room and asks for a block at limit, which may return the same memory.
void HZStop(HZDesc* z) {
    if (!z->tail || z->cur >= z->limit) return;
    auto rest = static_cast<std::int32_t>(z->limit - z->cur);
    BlockDesc* unused = NewBlockDesc(z->cur, rest);
    // Must come before HZFreeBlock: that call searches the index for the start of the unused range
    // and, with the old size, would find the zone's own block and remove its entry.
    z->tail->size -= rest;
    HZFreeBlock(unused);
    z->limit = z->cur;
}

// Takes the zone out of the live list and the index, frees its blocks and recycles the descriptor.
// Null is ignored; a zone not on the live list is an internal error.
void HZDispose(HZDesc* z) {
    if (!z) return;
    HZDesc** pp = &hzList;
    while (*pp && *pp != z) pp = &(*pp)->next;
    if (!*pp) MemoryInternalError(kMemZoneNotLive);
    *pp = z->next;

    if (lastFoundSortedHZB && lastFoundSortedHZB->owner == z) lastFoundSortedHZB = nullptr;
    // A single block is removed by a plain delete. With several, deleting one by one would shift
    // the array each time, so the entries are nulled first and the gaps closed in one pass.
    if (z->head && !z->head->next) {
        RemoveFromIndex(z->head);
    } else if (z->head) {
        std::int32_t lo = INT32_MAX, hi = -1;
        for (BlockDesc* b = z->head; b; b = b->next) {
            std::int32_t i = SortedHZBList_FindDispose(b->base);
            if (i < 0) continue;
            sortedHZBList.items[i] = nullptr;
            if (i < lo) lo = i;
            if (i > hi) hi = i;
        }
        if (hi >= 0) SortedHZBList_Pack(lo, hi);
    }
    for (BlockDesc* b = z->head; b;) {
        // Read before FreeBlock, which reuses the next link for the free list.
        BlockDesc* n = b->next;
        FreeBlock(b);
        b = n;
    }
    if (unitZone == z) unitZone = nullptr;
    if (utmpZone == z) utmpZone = nullptr;
    if (heapZone == z) heapZone = nullptr;
    z->next = freeHZDescList;
    freeHZDescList = z;
}

int HZhasPtr(const HZDesc* z, const void* p) {
    for (const BlockDesc* b = z->head; b; b = b->next)
        if (Contains(b, p)) return 1;
    return 0;
}

// Finds the zone whose block contains the address, or null. The last block found is tried first,
// so repeated queries into one block skip the search. A hit means the address lies in the block,
// even in its unused part.
HZDesc* HZFindPtr(const void* p) {
    if (lastFoundSortedHZB && Contains(lastFoundSortedHZB, p)) return lastFoundSortedHZB->owner;
    std::int32_t i = SortedHZBList_Find(p);
    if (i < 0) return nullptr;
    lastFoundSortedHZB = sortedHZBList.items[i];
    return lastFoundSortedHZB->owner;
}

void* HeapZAlloc(std::int32_t len) { return HZAlloc(heapZone, len); }
// unitZone must be set: it is null after HZStartup and again once that zone is disposed of, and
// HZAlloc dereferences it.
void* UnitAlloc(std::int32_t len) { return HZAlloc(unitZone, len); }
void* UnitAllocZ(std::int32_t len) { return HZAllocZ(unitZone, len); }
void* UnitDupMem(const void* src, std::int32_t len) { return HZDupMem(unitZone, src, len); }
char* UnitDupStr(const char* s) { return HZDupStr(unitZone, s); }

void HZAllocStashMemory() {
    // A failed mapping leaves stash null, which HZStashHeld reports as not held; a second call
    // while it is held does nothing.
    if (!stash) stash = OsReserveCommit(kStashSize);
}

void HZReleaseStashMemory() {
    if (stash) {
        OsRelease(stash, kStashSize);
        stash = nullptr;
    }
}

bool HZStashHeld() { return stash != nullptr; }

// ==== expression arena ======================================================================

std::uint32_t exprDummy = 0;
// While the arena is empty, both pointers refer to exprDummy. The room between them is 0, so the
// first real request fails the size test in ExprAlloc and fetches a block without a special case.
char* exprStart = reinterpret_cast<char*>(&exprDummy);
char* exprCur = reinterpret_cast<char*>(&exprDummy);
void (*exprResetScribbleHook)() = nullptr;
void (*exprResetHelperTypesHook)() = nullptr;

namespace {

void* ExprNewBlock(std::int32_t size) {
    BlockDesc* b = GetBlock(nullptr, size);
    b->next = exprList;
    exprList = b;
    exprStart = b->base;
    // The request is cut from the top: 40 bytes from a 4096-byte block return base + 4056 and
    // leave 4056 below. Room left in the previous block is abandoned until ExprReset.
    exprCur = b->base + b->size - size;
    if (exprCur < b->base) MemoryInternalError(kMemArenaBlockTooSmall);
    return exprCur;
}

}  // namespace

void* ExprAlloc(std::int32_t size) {
    // Callers round to 4 themselves, as ExprAllocZ and AExprAlloc do with Round4; the size is then
    // raised to pointer alignment, so 20 takes 24 with 8-byte pointers.
    if (size & 3) MemoryInternalError(kMemArenaUnaligned);
    size = RoundToZoneAlign(size);
    if (exprCur - exprStart >= size) {
        exprCur -= size;
        return exprCur;
    }
    return ExprNewBlock(size);
}

void* ExprAllocZ(std::int32_t len) {
    void* p = ExprAlloc(Round4(len));
    if (len > 0) std::memset(p, 0, static_cast<std::size_t>(len));
    return p;
}

void* ExprDupMem(const void* src, std::int32_t len) {
    if (!src) return nullptr;
    if (len <= 0) return ExprAlloc(4);
    void* p = ExprAlloc(Round4(len));
    std::memcpy(p, src, static_cast<std::size_t>(len));
    return p;
}

void* ExprAllocAlignedZ(std::int32_t len) {
    // The arena grows downward from the end of a block: a size of whole 8-byte units taken
    // from an aligned position stays aligned.
    std::int32_t size = (len + 7) & ~7;
    if ((reinterpret_cast<std::uintptr_t>(exprCur) & 7) && exprCur - exprStart >= size + 4) ExprAlloc(4);
    void* p = ExprAlloc(size);
    std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

void ExprReset() {
    // The hooks run while the arena's blocks are still held, so they can still read what their
    // pointers refer to.
    if (exprResetScribbleHook) exprResetScribbleHook();
    if (exprResetHelperTypesHook) exprResetHelperTypesHook();
    while (exprList) {
        BlockDesc* b = exprList;
        exprList = b->next;
        FreeBlock(b);
    }
    exprStart = exprCur = reinterpret_cast<char*>(&exprDummy);
}

// ==== lifecycle =============================================================================

void FreeAll() {
    ClearIndex();
    ExprReset();
    while (osBlkList) {
        BlockDesc* r = osBlkList;
        osBlkList = r->next;
        OsRelease(r->base, r->size);
        FreeBlockDesc(r);
    }
    while (freeList) {
        BlockDesc* f = freeList;
        freeList = f->next;
        FreeBlockDesc(f);
    }
    ReportLeaks(-1);
}

// Forgets the old lists without freeing them, so earlier memory should have been returned through
// FreeAll. The lists are emptied before HZNew, which takes its first block through them. Recycled
// descriptors are kept.
void HZStartup() {
    HZAllocStashMemory();
    hzList = nullptr;
    sortedHZBList = {nullptr, 0, 0};
    lastFoundSortedHZB = nullptr;
    osBlkList = nullptr;
    exprList = nullptr;
    freeList = nullptr;
    heapZone = HZNew();
    unitZone = nullptr;
    utmpZone = nullptr;
    exprStart = exprCur = reinterpret_cast<char*>(&exprDummy);
}

// New zones are linked at the front, so this disposes of those created after stopAt and keeps
// stopAt and older ones. Null disposes of the whole list.
void HZShutdown(HZDesc* stopAt) {
    while (hzList && hzList != stopAt) HZDispose(hzList);
    HZReleaseStashMemory();
}

// ==== allocator tables ======================================================================

namespace {

// Plain malloc without a tracking header, so its pointers belong to AStdFree and not to MemFree.
void* AStdAlloc(const AllocatorTable*, std::int32_t size) {
    void* p = std::malloc(static_cast<std::size_t>(size));
    if (!p && size != 0) OutOfMemory();
    return p;
}
void AStdFree(const AllocatorTable*, void* ptr) { std::free(ptr); }
void* AStdRealloc(const AllocatorTable*, void* ptr, std::int32_t, std::int32_t newSize) {
    void* p = std::realloc(ptr, static_cast<std::size_t>(newSize));
    if (!p && newSize != 0) OutOfMemory();
    return p;
}

void* AGMemAlloc(const AllocatorTable*, std::int32_t size) { return MemAlloc(static_cast<std::size_t>(size)); }
void AGMemFree(const AllocatorTable*, void* ptr) { MemFree(ptr); }
void* AGMemRealloc(const AllocatorTable*, void* ptr, std::int32_t, std::int32_t newSize) {
    return MemRealloc(ptr, static_cast<std::size_t>(newSize));
}

void* AHeapAlloc(const AllocatorTable*, std::int32_t size) { return HeapZAlloc(size); }
// ExprAlloc rejects sizes that are not a multiple of 4, while users of the table may ask for any
// size.
void* AExprAlloc(const AllocatorTable*, std::int32_t size) { return ExprAlloc(Round4(size)); }
void* AUnitAlloc(const AllocatorTable*, std::int32_t size) { return UnitAlloc(size); }
void* AUnitTempAlloc(const AllocatorTable*, std::int32_t size) { return HZAlloc(utmpZone, size); }
// Zone and arena memory is released in bulk, so freeing a single piece does nothing.
void ADefaultFree(const AllocatorTable*, void*) {}

}  // namespace

// Moves the contents to a new allocation and leaves the old one to its zone or arena. oldSize must
// be right, since nothing records it: growing from 10 to 30 copies 10 bytes, shrinking from 30 to
// 10 also copies 10.
void* ADefaultRealloc(const AllocatorTable* self, void* ptr, std::int32_t oldSize, std::int32_t newSize) {
    void* p = self->alloc(self, newSize > 1 ? newSize : 1);
    std::int32_t n = oldSize < newSize ? oldSize : newSize;
    if (ptr && n > 0) std::memcpy(p, ptr, static_cast<std::size_t>(n));
    return p;
}

const AllocatorTable StdAllocator = {AStdAlloc, AStdFree, AStdRealloc, nullptr};
const AllocatorTable MemAllocator = {AGMemAlloc, AGMemFree, AGMemRealloc, nullptr};
const AllocatorTable HeapAllocator = {AHeapAlloc, ADefaultFree, ADefaultRealloc, nullptr};
const AllocatorTable ExprAllocator = {AExprAlloc, ADefaultFree, ADefaultRealloc, nullptr};
const AllocatorTable UnitAllocator = {AUnitAlloc, ADefaultFree, ADefaultRealloc, nullptr};
const AllocatorTable UnitTempAllocator = {AUnitTempAlloc, ADefaultFree, ADefaultRealloc, nullptr};

void* AMemAllocZ(const AllocatorTable* a, std::int32_t len) {
    void* p = a->alloc(a, len);
    if (len > 0) std::memset(p, 0, static_cast<std::size_t>(len));
    return p;
}

void* AMemDupMem(const AllocatorTable* a, const void* src, std::int32_t len) {
    if (!src) return nullptr;
    if (len < 1) return a->alloc(a, 1);
    void* p = a->alloc(a, len);
    std::memcpy(p, src, static_cast<std::size_t>(len));
    return p;
}

char* AMemDupStr(const AllocatorTable* a, const char* s) {
    if (!s) return nullptr;
    return static_cast<char*>(AMemDupMem(a, s, static_cast<std::int32_t>(std::strlen(s) + 1)));
}
