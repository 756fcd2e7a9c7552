// The native process's debuggee memory: which reads the page cache serves and which go to the OS
// (told apart by the log of the fake's reads), the client read's and write's error codes and last
// errors, and the single protection lift of a write into read-only code.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "EvHndlrs.h"
#include "FakeW32Debuggee.h"
#include "LoggedW32Memory.h"
#include "MemCache.h"
#include "NatProcFixtures.h"
#include "W32Proc.h"

namespace {

constexpr uint32_t kMemTestBase = 0x00500000;  // 40 pages of 1024 bytes, each byte its page's number
constexpr uint32_t kMemTestCode = 0x00600000;  // one read-only code page
constexpr uint32_t kMemTestUnmapped = 0x00700000;
constexpr uint32_t kMemTestReadOnlyCode = 0x20;  // PAGE_EXECUTE_READ

uint32_t memTestPage(uint32_t n) { return kMemTestBase + n * 1024; }

class W32ProcMemoryTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_TRUE(fake.memory().commit(kMemTestBase, 40 * 1024, 0x04));
        for (uint32_t n = 0; n < 40; ++n) {
            std::vector<uint8_t> bytes(1024, uint8_t(n));
            fake.memory().poke(memTestPage(n), bytes.data(), bytes.size());
        }
        ASSERT_TRUE(fake.memory().commit(kMemTestCode, 4096, kMemTestReadOnlyCode));
        kvn::setNatDebugApi(&fake);
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        proc->procCreateInfo.hProcess = 0x44;
    }
    void TearDown() override {
        delete proc;
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
    // One byte through the kernel's raw read; the log keeps only what this read asked of the OS.
    uint8_t byteAt(uint32_t addr) {
        uint8_t b = 0xEE;
        uint32_t n = 0, err = 0;
        EXPECT_TRUE(proc->readMemory(addr, 1, &b, &n, &err));
        EXPECT_EQ(n, 1u);
        return b;
    }
    std::vector<std::pair<uint32_t, uint32_t>> takeReads() { return std::exchange(fake.reads, {}); }

    LoggedW32Memory fake;
    kvn::W32Proc* proc = nullptr;
};

using ReadLog = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(W32ProcMemoryTest, TheLeastRecentlyUsedOfTwentyPagesMakesRoomAndATouchedPageSurvives) {
    for (uint32_t n = 0; n < 20; ++n) EXPECT_EQ(byteAt(memTestPage(n) + 5), n);
    EXPECT_EQ(takeReads().size(), 20u) << "one whole-page read per new page";
    EXPECT_EQ(byteAt(memTestPage(0) + 700), 0);  // page 0 becomes the most recent
    EXPECT_EQ(takeReads(), ReadLog{}) << "a cached page is not read again";
    EXPECT_EQ(byteAt(memTestPage(20)), 20);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(20), 1024}}));
    EXPECT_EQ(proc->memCache->validPages(), 20u);
    EXPECT_EQ(byteAt(memTestPage(0) + 1), 0);
    EXPECT_EQ(takeReads(), ReadLog{}) << "the touched page stayed";
    EXPECT_EQ(byteAt(memTestPage(1) + 1), 1);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(1), 1024}})) << "page 1 was the least recently used";
    for (uint32_t n = 3; n <= 20; ++n) EXPECT_EQ(byteAt(memTestPage(n)), n) << n;
    EXPECT_EQ(takeReads(), ReadLog{}) << "the other pages stayed";
    EXPECT_EQ(byteAt(memTestPage(2)), 2);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(2), 1024}})) << "page 1 pushed page 2 out";
}

TEST_F(W32ProcMemoryTest, WhatTheCacheServesAndWhatGoesStraightToTheOs) {
    struct Case {
        const char* what;
        uint32_t addr, count;
        ReadLog first, again;  // the OS reads of the first and of a repeated read
    };
    const Case cases[] = {
        {"a read across two pages comes from two slots",
         memTestPage(3) + 1020,
         8,
         {{memTestPage(3), 1024}, {memTestPage(4), 1024}},
         {}},
        {"1023 bytes are cached", memTestPage(6) + 2, 1023, {{memTestPage(6), 1024}, {memTestPage(7), 1024}}, {}},
        {"1024 bytes go straight to the OS",
         memTestPage(9) + 4,
         1024,
         {{memTestPage(9) + 4, 1024}},
         {{memTestPage(9) + 4, 1024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        proc->flushMemCache();
        takeReads();
        std::vector<uint8_t> buf(c.count, 0xEE), again(c.count, 0xEE);
        uint32_t n = 0, err = 0;
        ASSERT_TRUE(proc->readMemory(c.addr, c.count, buf.data(), &n, &err));
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(takeReads(), c.first);
        ASSERT_TRUE(proc->readMemory(c.addr, c.count, again.data(), &n, &err));
        EXPECT_EQ(takeReads(), c.again);
        std::vector<uint8_t> expected(c.count);
        fake.memory().peek(c.addr, expected.data(), c.count);
        EXPECT_EQ(buf, expected);
        EXPECT_EQ(again, expected);
    }
}

TEST_F(W32ProcMemoryTest, AFailedPageReadFallsBackToOneDirectReadAndTheCacheGoesOn) {
    fake.failPageRead = memTestPage(5);
    uint8_t buf[4] = {};
    uint32_t n = 0, err = 0;
    ASSERT_TRUE(proc->readMemory(memTestPage(5) + 8, 4, buf, &n, &err));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(5), 1024}, {memTestPage(5) + 8, 4}}));
    EXPECT_EQ(proc->memCache->validPages(), 0u) << "the failed slot is dropped";
    EXPECT_EQ(byteAt(memTestPage(6)), 6);
    EXPECT_EQ(byteAt(memTestPage(6) + 9), 6);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(6), 1024}})) << "later reads are cached";
}

TEST_F(W32ProcMemoryTest, AFailedReadIntoAFullCacheGivesUpOnlyTheLeastRecentlyUsedPage) {
    for (uint32_t n = 0; n < 20; ++n) byteAt(memTestPage(n));
    takeReads();
    fake.failPageRead = memTestPage(30);
    EXPECT_EQ(byteAt(memTestPage(30) + 3), 30);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(30), 1024}, {memTestPage(30) + 3, 1}}));
    EXPECT_EQ(proc->memCache->validPages(), 19u);
    for (uint32_t n = 1; n < 20; ++n) EXPECT_EQ(byteAt(memTestPage(n) + 9), n) << n;
    EXPECT_EQ(takeReads(), ReadLog{}) << "the other pages and their order survive";
    EXPECT_EQ(byteAt(memTestPage(0)), 0);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(0), 1024}})) << "page 0 was given up, refilling the free slot";
    EXPECT_EQ(proc->memCache->validPages(), 20u);
    EXPECT_EQ(byteAt(memTestPage(21)), 21);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(21), 1024}}));
    EXPECT_EQ(byteAt(memTestPage(1)), 1);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(1), 1024}})) << "page 1 was now the least recently used";
}

TEST_F(W32ProcMemoryTest, AWriteAndAContinueEmptyTheCache) {
    EXPECT_EQ(byteAt(memTestPage(2)), 2);
    const uint8_t b = 0x5A;
    int32_t nWrit = 0;
    ASSERT_EQ(proc->setMem(memTestPage(2), 1, &b, &nWrit), S_OK);
    EXPECT_EQ(nWrit, 1);
    takeReads();
    EXPECT_EQ(byteAt(memTestPage(2)), 0x5A) << "the write is seen, not the old page";
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(2), 1024}}));

    fake.memory().poke(memTestPage(2), "\x11", 1);  // the debuggee ran and changed it
    proc->pushBlockingThread(0x104);
    proc->applyContinue(kvn::ContVal_CONTINUE);
    EXPECT_EQ(byteAt(memTestPage(2)), 0x11);
    EXPECT_EQ(takeReads(), (ReadLog{{memTestPage(2), 1024}}));
}

TEST_F(W32ProcMemoryTest, ClientReadErrors) {
    uint8_t buf[8] = {};
    int32_t n = 7;
    EXPECT_EQ(proc->getMem(memTestPage(1), 0, buf, &n), HRESULT(0xE0000004u));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(proc->getMem(memTestPage(1), -1, buf, &n), HRESULT(0xE0000004u));
    EXPECT_EQ(takeReads(), ReadLog{}) << "a bad count reads nothing";
    int32_t written = 5;
    EXPECT_EQ(proc->setMem(memTestPage(1), -4096, buf, &written), HRESULT(0xE0000004u)) << "nor writes anything";
    EXPECT_EQ(written, 0);

    EXPECT_EQ(proc->getMem(kMemTestUnmapped, 4, buf, &n), HRESULT(0xE0010004u));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(session->lastErrInfo.errCode, 4u);
    EXPECT_EQ(session->lastErrInfo.errInfoTy, DbkErrInfoTy_OS_ERR);
    EXPECT_EQ(session->lastErrInfo.errInfo.osErrInfo.osErrNum, int32_t(kvn::kW32ErrorPartialCopy));

    ASSERT_EQ(proc->getMem(memTestPage(1) + 2, 8, buf, &n), S_OK);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(buf[7], 1);

    proc->procCreateInfo.hProcess = 0;
    takeReads();
    EXPECT_EQ(proc->getMem(memTestPage(1), 4, buf, &n), HRESULT(0xE0000005u));
    int32_t nWrit = 3;
    EXPECT_EQ(proc->setMem(memTestPage(1), 1, buf, &nWrit), HRESULT(0xE0000005u));
    EXPECT_EQ(nWrit, 0);
    EXPECT_EQ(takeReads(), ReadLog{}) << "no handle, no OS call";
}

TEST_F(W32ProcMemoryTest, AWriteLiftsAPageProtectionOnceAndRestoresIt) {
    using P = LoggedW32Memory::Protect;
    struct Case {
        const char* what;
        uint32_t addr;
        bool nt, mapped;
        HRESULT rc;
        std::vector<P> protects;
    };
    const Case cases[] = {
        {"a writable page needs no lift", memTestPage(1) + 3, true, false, S_OK, {}},
        {"read-only code: one lift and one restore",
         kMemTestCode + 0x123,
         true,
         false,
         S_OK,
         {{kMemTestCode, 0x40, true}, {kMemTestCode, kMemTestReadOnlyCode, true}}},
        {"off NT a mapped process still lifts",
         kMemTestCode + 0x10,
         false,
         true,
         S_OK,
         {{kMemTestCode, 0x40, true}, {kMemTestCode, kMemTestReadOnlyCode, true}}},
        {"off NT before mapping there is no lift", kMemTestCode + 0x10, false, false, HRESULT(0xE0010004u), {}},
        {"an unmapped address changes no protection",
         kMemTestUnmapped + 0x10,
         true,
         true,
         HRESULT(0xE0010004u),
         {{kMemTestUnmapped, 0x40, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->multiProcOk = c.nt;
        proc->_procState = c.mapped ? DbkPState_MAPPED : DbkPState_NONE;
        fake.protects.clear();
        const uint8_t bytes[2] = {0xCC, 0x90};
        int32_t nWrit = -1;
        EXPECT_EQ(proc->setMem(c.addr, 2, bytes, &nWrit), c.rc);
        EXPECT_EQ(fake.protects, c.protects);
        uint8_t now[2] = {};
        if (c.rc == S_OK) {
            EXPECT_EQ(nWrit, 2);
            ASSERT_TRUE(fake.memory().peek(c.addr, now, 2));
            EXPECT_EQ(std::memcmp(now, bytes, 2), 0);
        } else {
            EXPECT_EQ(nWrit, 0);
            EXPECT_EQ(session->lastErrInfo.errCode, 4u);
            EXPECT_NE(session->lastErrInfo.errInfo.osErrInfo.osErrNum, 0);
        }
        if (const fakew32::FakePage* page = fake.memory().page(c.addr); page && c.addr >= kMemTestCode) {
            EXPECT_EQ(page->protect, kMemTestReadOnlyCode);
        }
    }
}

TEST_F(W32ProcMemoryTest, TheClientReadShowsTheBytesThatPlantedBreakpointsReplaced) {
    // Two planted either side of a 4096-byte boundary, one registered but not planted, one planted
    // just behind the range read.
    const uint32_t start = memTestPage(3) + 1000, count = 100;
    struct Plant {
        uint32_t addr;
        bool set;
    } const plants[] = {
        {memTestPage(3) + 1023, true}, {memTestPage(4), true}, {memTestPage(3) + 1010, false}, {start + count, true}};
    for (const Plant& p : plants) {
        kvn::AddrBreakHndlr* h = proc->evHndlrs->pgSummaryFor(p.addr).add(proc, p.addr);
        h->savedByte = p.set ? uint8_t(p.addr >> 10) : 0x77;
        h->_isSet = p.set;
        const uint8_t int3 = 0xCC;
        if (p.set) {
            ASSERT_TRUE(fake.memory().poke(p.addr, &int3, 1));
        }
    }
    uint8_t buf[count + 1];
    std::memset(buf, 0x5A, sizeof buf);
    int32_t nRead = 0;
    ASSERT_EQ(proc->getMem(start, int32_t(count), buf, &nRead), S_OK);
    EXPECT_EQ(nRead, int32_t(count));
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(buf[i], uint8_t((start + i - kMemTestBase) / 1024)) << i;
    EXPECT_EQ(buf[count], 0x5A) << "nothing written past the buffer";
    EXPECT_EQ(byteAt(memTestPage(3) + 1023), 0xCC) << "the kernel's own reads see the breakpoints";
    EXPECT_EQ(byteAt(memTestPage(4)), 0xCC);
    EXPECT_EQ(byteAt(start + count), 0xCC);
}

}  // namespace
