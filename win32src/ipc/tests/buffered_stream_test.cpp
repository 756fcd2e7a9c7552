// The buffered stream: ordering of buffered and bypassing transfers, the read buffer's fill,
// the flush of writes before a read, and the failed write buffer.
#include <gtest/gtest.h>

#include <numeric>

#include "DbkBufferedIPCStream.h"
#include "MemoryStream.h"

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 8));
    return v;
}

struct Buffered : ::testing::Test {
    MemoryStream* mem = new MemoryStream;
    std::unique_ptr<DbkBufferedIPCStream> s{new DbkBufferedIPCStream(mem)};
};

TEST_F(Buffered, LargeWriteAfterSmallOnesKeepsOrder) {
    auto head = pattern(12, 1), big = pattern(200000, 9);
    ASSERT_TRUE(s->writeAll(head.data(), 12));
    EXPECT_EQ(s->nWBuffered(), 12);
    EXPECT_TRUE(mem->written.empty());
    ASSERT_TRUE(s->writeAll(big.data(), int(big.size())));
    ASSERT_TRUE(s->flush());
    std::vector<uint8_t> expected = head;
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(mem->written, expected);
    EXPECT_EQ(s->nWBuffered(), 0);
    EXPECT_GE(mem->flushes, 1);
}

TEST_F(Buffered, SmallWritesStayBufferedUntilFlush) {
    auto a = pattern(40000, 3), b = pattern(40000, 5);
    ASSERT_TRUE(s->writeAll(a.data(), 40000));
    ASSERT_TRUE(s->writeAll(b.data(), 40000));  // overflows the buffer: the full buffer goes out once
    EXPECT_EQ(mem->written.size(), 65536u);
    EXPECT_EQ(s->nWBuffered(), 80000 - 65536);
    ASSERT_TRUE(s->flush());
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(mem->written, expected);
}

TEST_F(Buffered, ReadFillsTheBufferOnceAndKeepsTheRest) {
    mem->addChunk({10, 11, 12});
    mem->addChunk(pattern(100, 20));
    uint8_t one;
    ASSERT_TRUE(s->readAll(&one, 1));
    EXPECT_EQ(one, 10);
    EXPECT_EQ(s->nRBuffered(), 2);
    uint8_t four[4];
    ASSERT_TRUE(s->readAll(four, 4));
    auto p = pattern(100, 20);
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), (std::vector<uint8_t>{11, 12, p[0], p[1]}));
    EXPECT_EQ(s->nRBuffered(), 98);
    EXPECT_EQ(mem->readCalls, 2);
}

TEST_F(Buffered, LargeReadBypassesTheBuffer) {
    auto big = pattern(70000, 4);
    mem->addChunk(big);
    std::vector<uint8_t> got(70000);
    ASSERT_TRUE(s->readAll(got.data(), 70000));
    EXPECT_EQ(got, big);
    EXPECT_EQ(s->nRBuffered(), 0);
}

TEST_F(Buffered, FirstReadAfterWritesSendsThem) {
    uint8_t req[3] = {1, 2, 3};
    ASSERT_TRUE(s->writeAll(req, 3));
    mem->addChunk({7});
    uint8_t reply;
    ASSERT_TRUE(s->readAll(&reply, 1));
    EXPECT_EQ(mem->written, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(reply, 7);
    // A later read in the same mode sends nothing more.
    ASSERT_TRUE(s->writeAll(req, 1));
    EXPECT_EQ(s->nWBuffered(), 1);
}

TEST_F(Buffered, ShortPeerDataFailsReadAll) {
    mem->addChunk({1, 2});
    uint8_t buf[4];
    EXPECT_FALSE(s->readAll(buf, 4));
    mem->addChunk({5, 6});
    EXPECT_EQ(s->read(buf, 4), 2);
}

TEST_F(Buffered, FailedWriteBufferStaysFailed) {
    uint8_t b[8] = {};
    ASSERT_TRUE(s->writeAll(b, 8));
    mem->failWrites = true;
    EXPECT_FALSE(s->flush());
    mem->failWrites = false;
    EXPECT_FALSE(s->writeAll(b, 8));
    EXPECT_EQ(s->write(b, 8), -1);
    EXPECT_FALSE(s->flush());
    EXPECT_TRUE(mem->written.empty());
}

TEST_F(Buffered, CloseSendsBufferedBytesAndClosesTheStream) {
    uint8_t b[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(s->writeAll(b, 5));
    EXPECT_TRUE(s->close());
    EXPECT_EQ(mem->written.size(), 5u);
    EXPECT_TRUE(mem->closed);
}

}  // namespace
