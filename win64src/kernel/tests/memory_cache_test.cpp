// The debuggee memory cache against a made-up debuggee that records every page read: which reads
// fill pages, which are served only from what is cached, eviction order and invalidation.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MemCache.h"

namespace {

using namespace w64;

// Byte a of the debuggee is a & 0xFF; the bytes from unreadableFrom on cannot be read.
class RecordingSource : public CachePageSource {
public:
    int32_t readForCache(uint64_t addr, void* buf, int32_t count) override {
        reads.push_back({addr, count});
        auto* out = static_cast<uint8_t*>(buf);
        int32_t n = 0;
        for (; n < count && addr + uint64_t(n) < unreadableFrom; ++n) out[n] = uint8_t(addr + uint64_t(n));
        return n;
    }
    struct Read {
        uint64_t addr;
        int32_t count;
    };
    std::vector<Read> reads;
    uint64_t unreadableFrom = UINT64_MAX;
};

class MemCacheTest : public ::testing::Test {
protected:
    RecordingSource source;
    MemCache cache{512, 4096, 64, source};
    uint8_t buf[8192] = {};
};

TEST_F(MemCacheTest, AReadFillsItsWholePageOnceAndCopiesFromIt) {
    EXPECT_EQ(cache.read(0x10010, buf, 4, true), 4);
    ASSERT_EQ(source.reads.size(), 1u);
    EXPECT_EQ(source.reads[0].addr, 0x10000u);
    EXPECT_EQ(source.reads[0].count, 512);
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(buf[3], 0x13);
    EXPECT_EQ(cache.read(0x101F0, buf, 16, true), 16);
    EXPECT_EQ(buf[15], 0xFF);
    EXPECT_EQ(source.reads.size(), 1u);
}

TEST_F(MemCacheTest, ACrossingReadUsesBothPages) {
    EXPECT_EQ(cache.read(0x101FE, buf, 4, true), 4);
    ASSERT_EQ(source.reads.size(), 2u);
    EXPECT_EQ(source.reads[1].addr, 0x10200u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{0xFE, 0xFF, 0x00, 0x01}));
}

TEST_F(MemCacheTest, SingleBytesAndLargeReadsComeOnlyFromCachedPages) {
    EXPECT_EQ(cache.read(0x20000, buf, 1, true), 0);
    EXPECT_TRUE(source.reads.empty());
    cache.read(0x20000, buf, 4, true);
    EXPECT_EQ(cache.read(0x20005, buf, 1, true), 1);
    EXPECT_EQ(buf[0], 0x05);
    // 4097 bytes: the cached first page only, nothing more is fetched.
    EXPECT_EQ(cache.read(0x20000, buf, 4097, true), 512);
    EXPECT_EQ(source.reads.size(), 1u);
    // Without add nothing is fetched either.
    EXPECT_EQ(cache.read(0x30000, buf, 4, false), 0);
    EXPECT_EQ(source.reads.size(), 1u);
}

TEST_F(MemCacheTest, ThePageAfterTheLastEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 64; ++i) cache.read(0x100000 + uint64_t(i) * 512, buf, 4, true);
    EXPECT_EQ(cache.pagesAllocated(), 64);
    // Page 0 is used again, so page 1 is now the least recently used.
    cache.read(0x100000, buf, 4, true);
    cache.read(0x200000, buf, 4, true);
    EXPECT_EQ(cache.pagesAllocated(), 64);
    size_t before = source.reads.size();
    cache.read(0x100000, buf, 4, true);
    EXPECT_EQ(source.reads.size(), before);
    cache.read(0x100200, buf, 4, true);
    ASSERT_EQ(source.reads.size(), before + 1);
    EXPECT_EQ(source.reads.back().addr, 0x100200u);
}

TEST_F(MemCacheTest, APartlyReadablePageIsNotCached) {
    source.unreadableFrom = 0x40300;
    EXPECT_EQ(cache.read(0x401F0, buf, 0x40, true), 0x10);
    EXPECT_EQ(cache.pagesAllocated(), 1);
    EXPECT_EQ(cache.read(0x40200, buf, 4, true), 0);
    EXPECT_EQ(cache.pagesAllocated(), 1);
}

TEST_F(MemCacheTest, FlushesDropPages) {
    cache.read(0x50000, buf, 4, true);
    cache.read(0x50200, buf, 4, true);
    cache.read(0x50400, buf, 4, true);
    // A write over the end of the first page and the start of the second drops both.
    cache.flushRange(0x501FE, 4);
    EXPECT_EQ(cache.pagesAllocated(), 1);
    size_t before = source.reads.size();
    cache.read(0x50400, buf, 4, true);
    EXPECT_EQ(source.reads.size(), before);
    cache.read(0x50000, buf, 4, true);
    cache.read(0x50200, buf, 4, true);
    EXPECT_EQ(source.reads.size(), before + 2);
    cache.flushCache();
    EXPECT_EQ(cache.pagesAllocated(), 0);
    cache.read(0x50400, buf, 4, true);
    EXPECT_EQ(source.reads.size(), before + 3);
}

}  // namespace
