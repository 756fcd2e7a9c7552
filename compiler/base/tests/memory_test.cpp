// Tests of the tracked heap, zones, pools, the expression arena and the stash.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler_fixture.h"
#include "memory.h"

namespace {

class MemoryTest : public CompilerTest {};

// The step of zone and arena allocations: the pointer size.
constexpr std::ptrdiff_t kZoneStep = sizeof(void*) < 4 ? 4 : static_cast<std::ptrdiff_t>(sizeof(void*));

bool OnFreeList(const void* p) {
    for (BlockDesc* b = freeList; b; b = b->next)
        if (b->base <= static_cast<const char*>(p) && static_cast<const char*>(p) < b->base + b->size) return true;
    return false;
}

int FreeListLength() {
    int n = 0;
    for (BlockDesc* b = freeList; b; b = b->next) ++n;
    return n;
}

int ChainLength(const HZDesc* z) {
    int n = 0;
    for (BlockDesc* b = z->head; b; b = b->next) ++n;
    return n;
}

int RegionCount() {
    int n = 0;
    for (BlockDesc* r = osBlkList; r; r = r->next) ++n;
    return n;
}

MemBlockHeader* HeaderOf(void* p) { return static_cast<MemBlockHeader*>(p) - 1; }

}  // namespace

TEST_F(MemoryTest, TrackedHeapListsBlocksNewestFirstWithTheirGeneration) {
    NewGeneration();
    void* a = MemAlloc(10);
    void* b = MemAlloc(20);
    EXPECT_EQ(memRoot.next, HeaderOf(b));
    EXPECT_EQ(HeaderOf(b)->next, HeaderOf(a));
    EXPECT_EQ(HeaderOf(a)->prev, HeaderOf(b));
    EXPECT_EQ(HeaderOf(a)->size, 10);
    EXPECT_EQ(HeaderOf(a)->generation, memGeneration);

    NewGeneration();
    std::memcpy(a, "0123456789", 10);
    a = MemRealloc(a, 4000);
    EXPECT_EQ(memRoot.next, HeaderOf(a)) << "a resized block moves to the front";
    EXPECT_EQ(HeaderOf(a)->generation, memGeneration);
    EXPECT_EQ(HeaderOf(a)->size, 4000);
    EXPECT_EQ(std::memcmp(a, "0123456789", 10), 0);

    EXPECT_EQ(MemRealloc(b, 0), nullptr);
    EXPECT_EQ(MemFree(a), 0);
    for (MemBlockHeader* h = memRoot.next; h != &memRoot; h = h->next) {
        EXPECT_NE(h, HeaderOf(a));
        EXPECT_NE(h, HeaderOf(b));
        EXPECT_EQ(h->next->prev, h);
    }
}

TEST_F(MemoryTest, TrackedHeapCopies) {
    EXPECT_EQ(MemFree(nullptr), 0);
    EXPECT_EQ(MemDupStr(nullptr), nullptr);
    EXPECT_EQ(MemDupMem(nullptr, 5), nullptr);
    const char src[] = "abc";
    void* one = MemDupMem(src, 0);
    EXPECT_NE(one, static_cast<const void*>(src));
    EXPECT_EQ(HeaderOf(one)->size, 1);
    char* s = MemDupStr("hello");
    EXPECT_STREQ(s, "hello");
    char* t = MemStrdup("x");
    EXPECT_STREQ(t, "x");
    void* r = MemRealloc(nullptr, 8);
    EXPECT_EQ(HeaderOf(r)->size, 8);
    for (void* p : {one, static_cast<void*>(s), static_cast<void*>(t), r}) MemFree(p);
}

TEST_F(MemoryTest, OutOfMemoryIsFatalAndGivesBackTheReserve) {
    RecordingHost host;
    ASSERT_TRUE(HZStashHeld());
    EXPECT_EQ(Protected([] { MemAlloc(SIZE_MAX / 2); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2046 Out of memory");
    EXPECT_EQ(host.messages[0].kind, kFatal);
    EXPECT_FALSE(HZStashHeld());
    HZAllocStashMemory();
    HZAllocStashMemory();
    EXPECT_TRUE(HZStashHeld());
}

// A block records its size in 32 bits and carries a header: a request past that (or one whose header
// would wrap the sum into a small block) is out of memory, and a block that was to grow stays as it was.
TEST_F(MemoryTest, RequestsPastWhatABlockRecordsAreOutOfMemory) {
    for (std::size_t size : {SIZE_MAX, SIZE_MAX - 3, static_cast<std::size_t>(INT32_MAX)}) {
        SCOPED_TRACE(size);
        RecordingHost host;
        EXPECT_EQ(Protected([size] { MemAlloc(size); }), 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "F2046 Out of memory");
        HZAllocStashMemory();
    }
    RecordingHost host;
    void* p = MemAlloc(8);
    EXPECT_EQ(Protected([p] { MemRealloc(p, SIZE_MAX); }), 1);
    EXPECT_EQ(HeaderOf(p)->size, 8);
    MemFree(p);
    HZAllocStashMemory();
}

// Records of pointers follow odd-sized texts in the same zone: every allocation starts on a
// boundary of the pointer size (4 bytes in a 32-bit build, 8 in a 64-bit one).
TEST_F(MemoryTest, ZoneAllocatesInStepsOfThePointerSize) {
    HZDesc* z = HZNew();
    EXPECT_EQ(hzList, z);
    std::int32_t before = HZSize(z);
    char* a = static_cast<char*>(HZAlloc(z, 1));
    char* b = static_cast<char*>(HZAlloc(z, 1));
    char* c = static_cast<char*>(HZAlloc(z, 5));
    char* d = static_cast<char*>(HZAlloc(z, 4));
    char* e = static_cast<char*>(HZAlloc(z, 3));
    EXPECT_EQ(b - a, kZoneStep);
    EXPECT_EQ(c - b, kZoneStep);
    EXPECT_EQ(d - c, 8);
    EXPECT_EQ(e - d, kZoneStep);
    EXPECT_EQ(HZSize(z) - before, 3 * kZoneStep + 8 + kZoneStep);
    for (char* p : {a, b, c, d, e}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    EXPECT_EQ(HZFindPtr(a), z);
    EXPECT_EQ(HZhasPtr(z, d), 1);
    EXPECT_EQ(HZhasPtr(heapZone, d), 0);
    HZDispose(z);
}

TEST_F(MemoryTest, ZoneCopiesAndZeroFill) {
    HZDesc* z = HZNew();
    EXPECT_EQ(HZDupMem(z, nullptr, 4), nullptr);
    EXPECT_EQ(HZDupStr(z, nullptr), nullptr);
    std::int32_t mark = HZSize(z);
    HZDupMem(z, "x", 0);
    EXPECT_EQ(HZSize(z) - mark, kZoneStep) << "an empty copy still takes one (rounded) byte";
    EXPECT_STREQ(HZDupStr(z, "zone"), "zone");
    auto* zeros = static_cast<unsigned char*>(HZAllocZ(z, 64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(zeros[i], 0);
    unitZone = z;
    EXPECT_STREQ(UnitDupStr("unit"), "unit");
    EXPECT_TRUE(HZhasPtr(z, UnitAllocZ(8)));
    HZDispose(z);
}

TEST_F(MemoryTest, ZoneGrowsInPlaceWhenTheFreeBlockBehindItIsLargeEnough) {
    HZDesc* z = HZNew();  // its block is followed by the free rest of the same region
    HZAlloc(z, 4000);
    char* cur = z->cur;
    char* p = static_cast<char*>(HZAlloc(z, 1000));
    EXPECT_EQ(p, cur);
    EXPECT_EQ(ChainLength(z), 1);
    EXPECT_EQ(HZSize(z), 5000);
    EXPECT_EQ(HZFindPtr(p + 999), z);
    HZDispose(z);
}

TEST_F(MemoryTest, ShrinkToAMarkReleasesTheBlocksTakenAfterIt) {
    HZDesc* z = HZNew();
    HZAlloc(z, 100);
    std::int32_t mark = HZSize(z);
    void* firstAfterMark = HZAlloc(z, 200);
    HZDesc* blocker = HZNew();  // takes the space right behind z's block
    HZAlloc(z, 5000);
    HZAlloc(z, 70000);
    HZAlloc(z, 140000);
    ASSERT_GE(ChainLength(z), 2);
    std::vector<char*> later;
    std::int32_t total = 0;
    for (BlockDesc* b = z->head; b; b = b->next) {
        if (b != z->head) later.push_back(b->base);
        if (b != z->tail) total += b->size;
    }
    EXPECT_EQ(HZSize(z), total + (z->cur - z->begin));

    HZShrink(z, mark);
    EXPECT_EQ(ChainLength(z), 1);
    EXPECT_EQ(z->tail, z->head);
    EXPECT_EQ(HZSize(z), mark);
    for (char* p : later) {
        EXPECT_EQ(HZFindPtr(p), nullptr);
        EXPECT_TRUE(OnFreeList(p));
    }
    EXPECT_EQ(HZAlloc(z, 8), firstAfterMark);
    HZDispose(blocker);
    HZDispose(z);
}

TEST_F(MemoryTest, StopGivesTheUnusedEndBack) {
    HZDesc* z = HZNew();
    char* p = static_cast<char*>(HZAlloc(z, 104));
    HZStop(z);
    EXPECT_EQ(z->limit, z->cur);
    EXPECT_EQ(z->tail->size, 104);
    EXPECT_TRUE(OnFreeList(p + 104));
    EXPECT_EQ(HZFindPtr(p + 104), nullptr);
    EXPECT_EQ(HZFindPtr(p + 100), z);
    HZDispose(z);
}

TEST_F(MemoryTest, DisposedZonesAreForgotten) {
    RecordingHost host;
    HZDispose(nullptr);
    // Three zones with several interleaved blocks each, so that disposal clears index entries
    // in the middle of the index.
    std::vector<HZDesc*> zones = {HZNew(), HZNew(), HZNew()};
    std::vector<std::vector<char*>> addresses(3);
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 3; ++i) addresses[i].push_back(static_cast<char*>(HZAlloc(zones[i], 6000)));
    for (int i = 0; i < 3; ++i) ASSERT_GT(ChainLength(zones[i]), 2);
    std::int32_t indexed = sortedHZBList.count;
    int disposedBlocks = ChainLength(zones[1]);

    HZFindPtr(addresses[1][2]);  // leaves the lookup cache on a block of the zone disposed next
    HZDispose(zones[1]);
    EXPECT_EQ(sortedHZBList.count, indexed - disposedBlocks);
    for (char* p : addresses[1]) EXPECT_EQ(HZFindPtr(p), nullptr);
    for (int i : {0, 2})
        for (char* p : addresses[i]) EXPECT_EQ(HZFindPtr(p + 5999), zones[i]);
    for (std::int32_t i = 1; i < sortedHZBList.count; ++i)
        EXPECT_LT(sortedHZBList.items[i - 1]->base, sortedHZBList.items[i]->base);

    EXPECT_EQ(Protected([&] { HZDispose(zones[1]); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2084 Internal Error: M1262");
    HZDispose(zones[0]);
    HZDispose(zones[2]);
}

TEST_F(MemoryTest, ZoneUserWordLeadsFromAnAddressToItsOwner) {
    HZDesc* z = HZNew();
    EXPECT_EQ(z->user, 0u);
    int unitRecord = 0;
    z->user = reinterpret_cast<std::uintptr_t>(&unitRecord);
    void* p = HZAlloc(z, 40000);
    EXPECT_EQ(HZFindPtr(p)->user, reinterpret_cast<std::uintptr_t>(&unitRecord));
    int local = 0;
    EXPECT_EQ(HZFindPtr(&local), nullptr);
    HZDispose(z);
}

struct SplitCase {
    std::int32_t excess;  // free block size minus request
    bool whole;
};

class BlockSplitTest : public MemoryTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(BlockSplitTest, FreeBlockIsHandedOutWholeOrSplit) {
    // After start-up the heap zone holds the first 4 KB of one region; the rest is one free block.
    ASSERT_EQ(FreeListLength(), 1);
    BlockDesc* rest = freeList;
    char* base = rest->base;
    std::int32_t size = rest->size;
    BlockDesc* b = GetBlock(nullptr, size - GetParam().excess);
    EXPECT_EQ(b->base, base);
    if (GetParam().whole) {
        EXPECT_EQ(b->size, size);
        EXPECT_EQ(freeList, nullptr);
    } else {
        EXPECT_EQ(b->size, size - GetParam().excess);
        ASSERT_EQ(FreeListLength(), 1);
        EXPECT_EQ(freeList->base, base + b->size);
    }
    FreeBlock(b);
    ASSERT_EQ(FreeListLength(), 1);
    EXPECT_EQ(freeList->base, base);
    EXPECT_EQ(freeList->size, size);
}

INSTANTIATE_TEST_SUITE_P(Excess, BlockSplitTest,
                         ::testing::Values(SplitCase{0, true}, SplitCase{4095, true}, SplitCase{4096, false},
                                           SplitCase{20000, false}));

TEST_F(MemoryTest, SmallBlocksAreAtLeastFourKilobytes) {
    for (std::int32_t request : {0, 1, 100, 4096}) {
        BlockDesc* b = GetBlock(nullptr, request);
        EXPECT_EQ(b->size, 4096) << request;
        FreeBlock(b);
    }
}

TEST_F(MemoryTest, FreeBlockCoalescesWithBothNeighbours) {
    BlockDesc* a = GetBlock(nullptr, 4096);
    BlockDesc* b = GetBlock(nullptr, 4096);
    BlockDesc* c = GetBlock(nullptr, 4096);
    ASSERT_EQ(b->base, a->base + 4096);
    ASSERT_EQ(c->base, b->base + 4096);
    char* start = a->base;
    FreeBlock(a);
    FreeBlock(c);  // joins the free rest of the region behind it
    EXPECT_EQ(FreeListLength(), 2);
    FreeBlock(b);
    ASSERT_EQ(FreeListLength(), 1);
    EXPECT_EQ(freeList->base, start);
}

TEST_F(MemoryTest, HintPrefersTheFreeBlockAtTheHint) {
    BlockDesc* a = GetBlock(nullptr, 4096);
    BlockDesc* b = GetBlock(nullptr, 4096);
    BlockDesc* c = GetBlock(nullptr, 4096);
    char* behindC = c->base + 4096;  // start of the free rest of the region
    char* bBase = b->base;
    FreeBlock(b);  // now first in the free list, with allocated blocks on both sides
    ASSERT_EQ(freeList->base, bBase);
    BlockDesc* first = GetBlock(nullptr, 4096);
    EXPECT_EQ(first->base, bBase) << "without a hint the first large enough block is taken";
    FreeBlock(first);
    ASSERT_EQ(freeList->base, bBase);
    BlockDesc* hinted = GetBlock(behindC, 4096);
    EXPECT_EQ(hinted->base, behindC);
    for (BlockDesc* d : {a, c, hinted}) FreeBlock(d);
    EXPECT_EQ(FreeListLength(), 1);
}

TEST_F(MemoryTest, UnusedRegionsGoBackToTheSystem) {
    int regions = RegionCount();
    BlockDesc* big = GetBlock(nullptr, 100000);
    EXPECT_EQ(RegionCount(), regions + 1);
    char* region = osBlkList->base;
    FreeUnusedBlocks();
    EXPECT_EQ(RegionCount(), regions + 1) << "the region is still in use";
    FreeBlock(big);
    FreeUnusedBlocks();
    EXPECT_EQ(RegionCount(), regions) << "only the heap zone's region is kept";
    EXPECT_FALSE(OnFreeList(region));
}

TEST_F(MemoryTest, ArenaAllocatesDownwardsFromTheEndOfItsBlock) {
    EXPECT_EQ(ExprAlloc(0), &exprDummy);
    EXPECT_EQ(exprList, nullptr);
    char* a = static_cast<char*>(ExprAlloc(16));
    ASSERT_NE(exprList, nullptr);
    EXPECT_EQ(a, exprList->base + exprList->size - 16);
    char* b = static_cast<char*>(ExprAlloc(8));
    EXPECT_EQ(b, a - 8);
    auto* z = static_cast<unsigned char*>(ExprAllocZ(5));
    EXPECT_EQ(b - reinterpret_cast<char*>(z), 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(z[i], 0);
    EXPECT_EQ(ExprDupMem(nullptr, 3), nullptr);
    char* e = static_cast<char*>(ExprDupMem("q", 0));
    EXPECT_EQ(reinterpret_cast<char*>(z) - e, kZoneStep);
    char* f = static_cast<char*>(ExprAlloc(12));
    for (char* p : {a, b, e, f}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
    char* big = static_cast<char*>(ExprAlloc(20000));
    EXPECT_EQ(big, exprStart) << "a request beyond the block takes a new block of its size";
}

TEST_F(MemoryTest, ArenaResetEmptiesItAndRunsTheResetHooks) {
    static int scribbles, helpers;
    scribbles = helpers = 0;
    exprResetScribbleHook = [] { ++scribbles; };
    exprResetHelperTypesHook = [] { ++helpers; };
    ExprAlloc(100);
    ExprReset();
    EXPECT_EQ(scribbles, 1);
    EXPECT_EQ(helpers, 1);
    EXPECT_EQ(exprList, nullptr);
    EXPECT_EQ(exprCur, reinterpret_cast<char*>(&exprDummy));
    char* p = static_cast<char*>(ExprAlloc(12));
    EXPECT_EQ(p, exprList->base + exprList->size - (12 + kZoneStep - 1) / kZoneStep * kZoneStep);
}

TEST_F(MemoryTest, ArenaRequestsMustBeMultiplesOfFour) {
    RecordingHost host;
    EXPECT_EQ(Protected([] { ExprAlloc(6); }), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2084 Internal Error: M912");
    EXPECT_EQ(host.messages[0].number, 2084);
}

TEST_F(MemoryTest, AllocatorTables) {
    for (const AllocatorTable* a :
         {&StdAllocator, &MemAllocator, &HeapAllocator, &ExprAllocator, &UnitAllocator, &UnitTempAllocator})
        EXPECT_EQ(a->reserved, nullptr);

    utmpZone = HZNew();
    unitZone = HZNew();
    EXPECT_TRUE(HZhasPtr(utmpZone, UnitTempAllocator.alloc(&UnitTempAllocator, 10)));
    EXPECT_TRUE(HZhasPtr(unitZone, UnitAllocator.alloc(&UnitAllocator, 10)));
    EXPECT_TRUE(HZhasPtr(heapZone, HeapAllocator.alloc(&HeapAllocator, 10)));
    char* e1 = static_cast<char*>(ExprAllocator.alloc(&ExprAllocator, 5));
    char* e2 = static_cast<char*>(ExprAllocator.alloc(&ExprAllocator, 1));
    EXPECT_EQ(e1 - e2, kZoneStep) << "sizes are rounded up to the pointer size";

    char* old = AMemDupStr(&HeapAllocator, "abcdef");
    char* grown = static_cast<char*>(HeapAllocator.realloc(&HeapAllocator, old, 7, 20));
    EXPECT_NE(grown, old);
    EXPECT_STREQ(grown, "abcdef");
    EXPECT_STREQ(old, "abcdef") << "zone storage stays until the zone is released";
    char* cut = static_cast<char*>(ADefaultRealloc(&HeapAllocator, grown, 20, 3));
    EXPECT_EQ(std::memcmp(cut, "abc", 3), 0);
    EXPECT_NE(ADefaultRealloc(&HeapAllocator, nullptr, 0, 0), nullptr);

    EXPECT_EQ(AMemDupMem(&MemAllocator, nullptr, 4), nullptr);
    EXPECT_EQ(AMemDupStr(&MemAllocator, nullptr), nullptr);
    void* one = AMemDupMem(&MemAllocator, "x", 0);
    EXPECT_EQ(HeaderOf(one)->size, 1);
    MemAllocator.free(&MemAllocator, one);
    auto* zeroed = static_cast<unsigned char*>(AMemAllocZ(&StdAllocator, 32));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(zeroed[i], 0);
    zeroed = static_cast<unsigned char*>(StdAllocator.realloc(&StdAllocator, zeroed, 32, 64));
    EXPECT_EQ(zeroed[31], 0);
    StdAllocator.free(&StdAllocator, zeroed);
}

TEST_F(MemoryTest, ShutdownStopsAtTheGivenZone) {
    HZDesc* keep = HZNew();
    HZDesc* a = HZNew();
    HZDesc* b = HZNew();
    void* pa = HZAlloc(a, 8);
    void* pb = HZAlloc(b, 8);
    HZShutdown(keep);
    EXPECT_EQ(hzList, keep);
    EXPECT_EQ(HZFindPtr(pa), nullptr);
    EXPECT_EQ(HZFindPtr(pb), nullptr);
    EXPECT_FALSE(HZStashHeld());
}
