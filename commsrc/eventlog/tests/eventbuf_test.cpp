// The record queue against a model: a queue of numbered byte strings.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "AssertCapture.h"
#include "EventBuf.h"

namespace {

struct Model {
    std::deque<std::pair<EvOccurNo_t, std::string>> q;
    EvOccurNo_t next = 1;
    void push(std::string s) {
        if (q.empty()) next = 1;  // numbering starts again whenever the queue has emptied
        q.emplace_back(next++, std::move(s));
    }
};

std::string randomBytes(std::mt19937& rng, int32_t n) {
    std::string s(size_t(n), '\0');
    for (char& c : s) c = char(rng());
    return s;
}

// Every mark of the buffer, walked forwards and backwards, agrees with the model.
void checkAgainst(const EventBuf& buf, const Model& m) {
    ASSERT_EQ(buf.isEmpty(), m.q.empty());
    EXPECT_EQ(buf.firstEventNo(), m.q.empty() ? 0u : m.q.front().first);
    EXPECT_EQ(buf.lastEventNo(), m.q.empty() ? 0u : m.q.back().first);
    EventBufMark mark = buf.getFirstMark(), nextMark;
    for (const auto& [no, bytes] : m.q) {
        ASSERT_EQ(mark.eventNo, no);
        ASSERT_EQ(buf.lengthAt(mark), int32_t(bytes.size()));
        ASSERT_EQ(std::string(buf.eventAt(mark), bytes.size()), bytes) << "record " << no;
        ASSERT_TRUE(buf.NextMark(mark, nextMark));
        mark = nextMark;
    }
    EXPECT_FALSE(buf.NextMark(mark, nextMark)) << "the walk ends at the top";
    if (m.q.empty()) return;
    mark = buf.getLastMark();
    for (auto it = m.q.rbegin(); it != m.q.rend(); ++it) {
        ASSERT_EQ(mark.eventNo, it->first);
        ASSERT_EQ(std::string(buf.eventAt(mark), it->second.size()), it->second) << "back at " << it->first;
        EventBufMark prev;
        bool more = buf.PrevMark(mark, prev);
        ASSERT_EQ(more, it + 1 != m.q.rend());
        mark = prev;
    }
}

class RandomOps : public ::testing::TestWithParam<int32_t> {};

TEST_P(RandomOps, AgreesWithTheModel) {
    const int32_t blockSize = GetParam();
    EventBuf buf(blockSize);
    Model model;
    std::mt19937 rng(uint32_t(blockSize) * 7919u);
    const int32_t maxLen = std::min(EventBuf::maxRecord, buf.blockRoom() - 2);
    for (int step = 0; step < 4000; ++step) {
        uint32_t op = rng() % 10;
        if (op < 5) {
            // Mostly small records, now and then the largest one a block takes.
            int32_t n = rng() % 8 == 0 ? maxLen : int32_t(1 + rng() % std::min<uint32_t>(uint32_t(maxLen), 40u));
            std::string bytes = randomBytes(rng, n);
            char* body = buf.Save(n);
            ASSERT_NE(body, nullptr);
            memcpy(body, bytes.data(), bytes.size());
            model.push(bytes);
        } else if (op < 8) {
            buf.Remove();
            if (!model.q.empty()) model.q.pop_front();
        } else if (op < 9) {
            EvOccurNo_t lo = model.q.empty() ? 1 : model.q.front().first;
            EvOccurNo_t no = lo + rng() % (model.q.size() + 3) - 1;
            char* found = buf.findEvent(no);
            bool inRange = !model.q.empty() && no >= model.q.front().first && no <= model.q.back().first;
            ASSERT_EQ(found != nullptr, inRange) << no;
            if (inRange) {
                const std::string& bytes = model.q[no - model.q.front().first].second;
                ASSERT_EQ(std::string(found, bytes.size()), bytes);
            }
        } else if (rng() % 20 == 0) {
            buf.bufReset();
            model.q.clear();
        }
        if (step % 50 == 0 || model.q.size() < 3) checkAgainst(buf, model);
        if (HasFatalFailure()) return;
        // Blocks go as their records go: only blocks from the oldest record's to the newest exist.
        size_t bytes = 0;
        for (const auto& r : model.q) bytes += r.second.size() + 4;
        ASSERT_LE(buf.blockCount(), int32_t(2 * bytes / size_t(buf.blockRoom() - 2) + 3)) << step;
    }
    while (!model.q.empty()) {
        buf.Remove();
        model.q.pop_front();
    }
    checkAgainst(buf, model);
    EXPECT_EQ(buf.blockCount(), 1);
}

// 4096 as the log uses it; small blocks make every framing piece straddle a boundary now and then.
INSTANTIATE_TEST_SUITE_P(BlockSizes, RandomOps, ::testing::Values(4096, 64, 61, 100, 257));

TEST(EventBuf, StraddledSixteenByteRecordsPopIntactAndInOrder) {
    // Each position of a 16-byte record against the end of a block: fewer than 20 bytes left.
    for (int32_t lead = 1; lead < 60; ++lead) {
        EventBuf buf(128);
        Model model;
        std::string first(size_t(lead), 'a');
        memcpy(buf.Save(lead), first.data(), first.size());
        model.push(first);
        for (int i = 0; i < 12; ++i) {
            std::string r(16, char('b' + i));
            memcpy(buf.Save(16), r.data(), 16);
            model.push(r);
        }
        checkAgainst(buf, model);
        while (!model.q.empty()) {
            ASSERT_EQ(std::string(buf.eventAt(buf.getFirstMark()), model.q.front().second.size()),
                      model.q.front().second)
                << lead;
            buf.Remove();
            model.q.pop_front();
        }
        EXPECT_TRUE(buf.isEmpty());
        EXPECT_EQ(buf.blockCount(), 1);
    }
}

TEST(EventBuf, FindEventAnswersOnlyNumbersItHolds) {
    EventBuf buf(4096);
    EXPECT_EQ(buf.findEvent(0), nullptr);
    EXPECT_EQ(buf.findEvent(1), nullptr);
    for (char c : std::string("abcde")) *buf.Save(1) = c;
    buf.Remove();
    EXPECT_EQ(buf.firstEventNo(), 2u);
    EXPECT_EQ(buf.lastEventNo(), 5u);
    EXPECT_EQ(buf.findEvent(1), nullptr);
    EXPECT_EQ(buf.findEvent(6), nullptr);
    EXPECT_EQ(*buf.findEvent(5), 'e');
    EXPECT_EQ(*buf.findEvent(2), 'b');
    EXPECT_EQ(*buf.findEvent(4), 'd');
    buf.bufReset();
    EXPECT_TRUE(buf.isEmpty());
    *buf.Save(1) = 'z';
    EXPECT_EQ(buf.firstEventNo(), 1u) << "numbering starts again";
}

TEST(EventBuf, RefusesEmptyOversizedAndUnfittingRecords) {
    AssertCapture cap;
    EventBuf small(64);
    EventBuf big(16384);
    EXPECT_EQ(small.Save(0), nullptr);
    EXPECT_EQ(small.Save(small.blockRoom() - 1), nullptr);
    EXPECT_EQ(big.Save(EventBuf::maxRecord + 1), nullptr);
    EXPECT_TRUE(small.isEmpty());
    EXPECT_TRUE(big.isEmpty());
    EXPECT_EQ(cap.conditions().size(), 3u);
    EXPECT_NE(small.Save(small.blockRoom() - 2), nullptr);
    EXPECT_NE(big.Save(EventBuf::maxRecord), nullptr);
}

}  // namespace
