// Walking a thread's stack over hand-built modules: frames through unwind records and the leaf
// rule, the end of a walk, the frame cap, the frame texts and the walker as a call-stack source.
#include <gtest/gtest.h>

#include "AssertCapture.h"
#include "WalkFixtures.h"

namespace {

using MB = ModuleBuilder;
constexpr uint64_t crawlModBase = 0x7FF6A1B20000ull;
constexpr uint64_t crawlSp = 0x5F0000ull;

class Crawl : public WalkTest {
protected:
    // Two functions with records: A (push rbp; push rbx; sub rsp, 40) and B (no prolog), and a
    // leaf L without an entry. The thread stands in L with RSP = sp, called from A, called from B,
    // called from code whose return address is 0.
    void buildThreeFrames(uint64_t sp) {
        MB m(*p, crawlModBase, "C:\\apps\\prog.exe");
        m.function(0x1000, 0x1100,
                   m.unwindInfo(6, {MB::op(6, UWOP_ALLOC_SMALL, 4), MB::op(2, UWOP_PUSH_NONVOL, 3),
                                    MB::op(1, UWOP_PUSH_NONVOL, 5)}));
        m.function(0x1200, 0x1300, m.unwindInfo(0, {}));
        m.code(0x1000, std::vector<uint8_t>(0x400, 0x90));
        p->modules[0].names[m.at(0x1050)] = "prog.A+0x50";
        stack(sp, {m.at(0x1050), 0, 0, 0, 0, 0, 0xB0B, 0xBEB, m.at(0x1280), 0});
        p->regs.rip = 0x600010;  // in no module
        p->regs.sp() = sp;
    }
    std::vector<uint64_t> retAddrs(X64Crawler& c) {
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < c.frameCount(); ++i) out.push_back(c.frame(i).retAddr);
        return out;
    }
};

static_assert(crawlSp % 16 == 0);

TEST_F(Crawl, FramesThroughLeafAndRecords) {
    buildThreeFrames(crawlSp);
    X64Crawler c;
    EXPECT_EQ(c.getCallCount(*t), 1) << "without an entry and off the leaf alignment the walk ends";
    EXPECT_EQ(c.frame(0).retAddr, 0x600010u);

    p->regions.clear();
    p->modules.clear();
    const uint64_t L = crawlSp + 8;  // 8 modulo 16: right after a call
    buildThreeFrames(L);
    ASSERT_EQ(c.getCallCount(*t), 3);
    EXPECT_EQ(retAddrs(c), (std::vector<uint64_t>{0x600010, crawlModBase + 0x1050, crawlModBase + 0x1280}));
    EXPECT_EQ(c.frame(0).frameAddr, L);
    EXPECT_EQ(c.frame(1).frameAddr, L + 8);
    EXPECT_EQ(c.frame(2).frameAddr, L + 72);

    char hdr[128];
    uint64_t ret = 0;
    EXPECT_EQ(c.getCallHeader(*t, 1, hdr, sizeof hdr, ret), L);
    EXPECT_STREQ(hdr, ":0000000000600010 ???");
    EXPECT_EQ(ret, 0x600010u);
    EXPECT_EQ(c.getCallHeader(*t, 2, hdr, sizeof hdr, ret), L + 8);
    EXPECT_STREQ(hdr, ":00007FF6A1B21050 prog.A+0x50");
    EXPECT_EQ(c.getCallHeader(*t, 3, hdr, sizeof hdr, ret), L + 72);
    EXPECT_STREQ(hdr, ":00007FF6A1B21280 ; C:\\apps\\prog.exe");
    EXPECT_EQ(ret, crawlModBase + 0x1280);

    // Texts are cut to the buffer, whichever part is written last.
    struct Cut {
        uint32_t n, size;
        const char* text;
    } cuts[] = {{1, 12, ":0000000000"},           {2, 12, ":00007FF6A1"},          {2, 22, ":00007FF6A1B21050 pro"},
                {3, 22, ":00007FF6A1B21280 ; C"}, {1, 21, ":0000000000600010 ??"}, {3, 1, ""}};
    for (const Cut& cut : cuts) {
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        c.getCallHeader(*t, cut.n, buf, cut.size, ret);
        EXPECT_STREQ(buf, cut.text) << cut.n << "/" << cut.size;
    }

    CodePos fs{1, 1, 1}, fe{1, 1, 1};
    int32_t frameNo = 5;
    DbkProcAddr_t ra{};
    CodePos pos = c.getCallPos(*t, 2, &fs, &fe, &frameNo, &ra);
    EXPECT_EQ(pos.file_index | pos.line_no | pos.symtab_no | fs.file_index | fs.line_no | fe.line_no, 0u);
    EXPECT_EQ(frameNo, 0);
    EXPECT_EQ(ra.form, uint32_t(DAF_64));
    EXPECT_EQ(ra.u.a64.off, crawlModBase + 0x1050);
    EXPECT_STREQ(c.identString(), "X64Crawler");
}

TEST_F(Crawl, FramesThatDoNotExistAndOtherThreads) {
    MB m(*p, crawlModBase);
    m.function(0x1000, 0x1100, m.unwindInfo(0, {}));
    stack(crawlSp, {0});
    p->regs.rip = m.at(0x1010);
    p->regs.sp() = crawlSp;
    X64Crawler c;
    ASSERT_EQ(c.getCallCount(*t), 1) << "the return address 0 ends the walk";
    char hdr[64] = "x";
    uint64_t ret = 7;
    {
        AssertCapture capture;
        EXPECT_EQ(c.getCallHeader(*t, 0, hdr, sizeof hdr, ret), 0u);
        EXPECT_STREQ(hdr, "");
        EXPECT_EQ(ret, 0u);
        EXPECT_TRUE(capture.messages.empty()) << "frame 0 is quietly empty";
        EXPECT_EQ(c.getCallHeader(*t, 2, hdr, sizeof hdr, ret), 0u);
        EXPECT_STREQ(hdr, "");
        EXPECT_EQ(capture.messages.size(), 1u);
        TestThread other(s, p, 99, 101);
        EXPECT_EQ(c.getCallHeader(other, 1, hdr, sizeof hdr, ret), 0u);
        EXPECT_EQ(capture.messages.size(), 2u);
        c.getCallPos(other, 1, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(capture.messages.size(), 3u);
    }
    // A thread the process's walker support does not know is an assertion and gives no frames.
    p->threadIsOurs = false;
    AssertCapture capture;
    EXPECT_EQ(c.getCallCount(*t), 0);
    EXPECT_EQ(capture.messages.size(), 1u);
}

// A function that returns into itself forever: the walk stops at its cap, the buffer grown from 64.
TEST_F(Crawl, RunAwayStackStopsAtTheCap) {
    MB m(*p, crawlModBase);
    m.function(0x1000, 0x1100, m.unwindInfo(0, {}));
    m.code(0x1000, std::vector<uint8_t>(0x100, 0x90));
    stack(crawlSp, std::vector<uint64_t>(3000, m.at(0x1010)));
    p->regs.rip = m.at(0x1010);
    p->regs.sp() = crawlSp;
    X64Crawler c;
    EXPECT_EQ(c.getCallCount(*t), int32_t(X64Crawler::maxFrames));
    EXPECT_EQ(c.frame(1023).frameAddr, crawlSp + 8 * 1023);
    // A second walk starts over.
    stack(crawlSp + 0x10000, {0});
    p->regs.sp() = crawlSp + 0x10000;
    EXPECT_EQ(c.getCallCount(*t), 1);
}

// The walker as one of the process's call-stack sources behind the client's thread calls.
TEST_F(Crawl, ThreadCallStackThroughTheWalker) {
    MB m(*p, crawlModBase, "C:\\apps\\prog.exe");
    m.function(0x1000, 0x1100, m.unwindInfo(0, {}));
    m.function(0x1200, 0x1300, m.unwindInfo(0, {}));
    m.code(0x1000, std::vector<uint8_t>(0x400, 0x90));
    stack(crawlSp, {m.at(0x1210), 0});
    p->regs.rip = m.at(0x1010);
    p->regs.sp() = crawlSp;
    X64Crawler c;
    p->stackSources.push_back(&c);
    int32_t n = 0;
    ASSERT_EQ(t->getCallCount(&n), S_OK);
    ASSERT_EQ(n, 2);
    char hdr[80];
    ASSERT_EQ(t->getCallHeader(2, hdr, sizeof hdr), S_OK);
    EXPECT_STREQ(hdr, ":00007FF6A1B21210 ; C:\\apps\\prog.exe");
    DbkProcAddr_t ra{};
    CodePos pos{};
    ASSERT_EQ(t->getCallPos(1, nullptr, nullptr, nullptr, &ra, &pos), S_OK);
    EXPECT_EQ(ra.form, uint32_t(DAF_64));
    EXPECT_EQ(ra.u.a64.off, m.at(0x1010));
    EXPECT_EQ(t->callStack.item(0).frameAddr, crawlSp);
    EXPECT_EQ(t->callStack.item(1).frameAddr, crawlSp + 8);
    p->stackSources.clear();
}

}  // namespace
