// Execution breakpoints behind DbgEv_EXEC_BKPT registrations, over a fake debuggee memory: one
// instruction per address whatever the number of registrations, page clusters, range lookups,
// copies of memory with the replaced bytes put back, and memory-protection breakpoints.
#include <random>

#include "EventFixtures.h"

namespace {

void* at(BkPtAddr a) { return reinterpret_cast<void*>(a); }

class Breakpoints : public EventTest {
protected:
    bool regBkPt(EvHndlr* h, BkPtAddr a) { return mgr->registerHndlr(DbgEv_EXEC_BKPT, h, nullptr, at(a), false); }
    void unregBkPt(EvHndlr* h, BkPtAddr a) { mgr->unregisterHndlr(DbgEv_EXEC_BKPT, h, nullptr, at(a)); }
    int32_t count(BkPtAddr a) {
        ExecBkPt* bp = mgr->findBkPt(a);
        return bp ? bp->refCount() : 0;
    }
    FakeMemory mem;
};

TEST_F(Breakpoints, OneInstructionPerAddress) {
    const BkPtAddr a = 0x401234;
    TestHndlr* h1 = hndlr("A", EvHndlrOp_EXEC_BKPT);
    TestHndlr* h2 = hndlr("B", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h1);
    mgr->addHndlr(h2);
    ASSERT_TRUE(regBkPt(h1, a));
    ASSERT_TRUE(regBkPt(h2, a));
    EXPECT_EQ(mem.writes, 1);
    EXPECT_EQ(mem.at(a), 0xCC);
    EXPECT_EQ(count(a), 2);

    unregBkPt(h1, a);
    EXPECT_EQ(mem.at(a), 0xCC);
    EXPECT_EQ(count(a), 1);
    unregBkPt(h2, a);
    EXPECT_EQ(mem.at(a), FakeMemory::original(a));
    EXPECT_EQ(mgr->findBkPt(a), nullptr);
    // The page's cluster stays.
    EXPECT_NE(mgr->findCluster(a, false), nullptr);
}

TEST_F(Breakpoints, RefusedWriteLeavesNothing) {
    const BkPtAddr a = 0x7000;
    mem.refusedPages.insert(pageStart(a));
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    EXPECT_FALSE(regBkPt(h, a));
    EXPECT_EQ(mgr->findBkPt(a), nullptr);
    EXPECT_TRUE(mgr->callList(DbgEv_EXEC_BKPT)->isEmpty());
    EXPECT_EQ(h->registeredCalls.nElem(), 0);
    EXPECT_EQ(mem.at(a), FakeMemory::original(a));
}

TEST_F(Breakpoints, CompletedHandlerDropsItsReferences) {
    const BkPtAddr a = 0x5010, b = 0x6020;
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    TestHndlr* keep = hndlr("K", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    mgr->addHndlr(keep);
    ASSERT_TRUE(regBkPt(h, a));
    ASSERT_TRUE(regBkPt(h, b));
    ASSERT_TRUE(regBkPt(keep, b));
    h->onAdvance = [h](DbgEvent*) { h->state = EvHndlrState_COMPLETED; };
    h->argAnswer = true;
    post(DbgEv_EXEC_BKPT, "hit");
    mgr->dispatchEvents();
    EXPECT_EQ(log.count("A deleted"), 1u);
    EXPECT_EQ(mem.at(a), FakeMemory::original(a));
    EXPECT_EQ(mgr->findBkPt(a), nullptr);
    EXPECT_EQ(mem.at(b), 0xCC);
    EXPECT_EQ(count(b), 1);
}

TEST_F(Breakpoints, DroppingAMissingBreakpointCreatesNothing) {
    AssertCapture asserts;
    const BkPtAddr a = 0x9040;
    TestHndlr* h = hndlr("A", EvHndlrOp_RUN);
    h->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
    mgr->addHndlr(h);
    // A record made without taking a reference, as a derived manager may do.
    mgr->registerHndlr(new HndlrCallParm(DbgEv_EXEC_BKPT, h, nullptr, at(a)));
    mgr->dispatchEvents();
    EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{"bkpt"}));
    EXPECT_EQ(mgr->findCluster(a, false), nullptr);
    EXPECT_EQ(mgr->findBkPt(a), nullptr);

    // A later registration there writes the instruction.
    TestHndlr* g = hndlr("G", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(g);
    ASSERT_TRUE(regBkPt(g, a));
    EXPECT_EQ(mem.at(a), 0xCC);
    EXPECT_EQ(count(a), 1);
}

TEST_F(Breakpoints, RandomRegistrationsMatchACountModel) {
    std::mt19937 rng(20261214);
    const BkPtAddr base = 0x10000;
    // Addresses over four pages, with the bytes either side of each page boundary.
    std::vector<BkPtAddr> pool;
    for (BkPtAddr pg = 0; pg < 4; ++pg) {
        BkPtAddr start = base + pg * bkPtPageSize;
        for (BkPtAddr off : {BkPtAddr(0), BkPtAddr(1), BkPtAddr(0x7FF), BkPtAddr(0xFFE), BkPtAddr(0xFFF)})
            pool.push_back(start + off);
    }
    std::vector<TestHndlr*> hs;
    for (int i = 0; i < 4; ++i) {
        hs.push_back(hndlr(std::string(1, char('A' + i)), EvHndlrOp_EXEC_BKPT));
        mgr->addHndlr(hs.back());
    }
    std::map<BkPtAddr, int> counts;
    std::vector<std::pair<int, BkPtAddr>> held;  // one entry per live registration
    for (int step = 0; step < 2000; ++step) {
        if (held.empty() || rng() % 2 == 0) {
            int h = int(rng() % hs.size());
            BkPtAddr a = pool[rng() % pool.size()];
            ASSERT_TRUE(regBkPt(hs[h], a));
            held.push_back({h, a});
            ++counts[a];
        } else {
            size_t i = rng() % held.size();
            auto [h, a] = held[i];
            held.erase(held.begin() + std::ptrdiff_t(i));
            unregBkPt(hs[h], a);
            --counts[a];
        }
        if (step % 50 == 0) {
            // The unregistered records are cleaned up after an event.
            post(DbgEv_NONE, "tick");
            mgr->dispatchEvents();
        }
        for (BkPtAddr a : pool) {
            ASSERT_EQ(count(a), counts[a]) << std::hex << a << " step " << std::dec << step;
            ASSERT_EQ(mem.at(a) == 0xCC, counts[a] > 0) << std::hex << a << " step " << std::dec << step;
        }
    }
    // Any window of memory read with the instructions in gives back the original bytes.
    for (int i = 0; i < 200; ++i) {
        BkPtAddr start = base - 16 + rng() % (4 * bkPtPageSize + 32);
        int32_t length = int32_t(rng() % (2 * bkPtPageSize + 2));
        std::vector<uint8_t> buf = mem.read(start, size_t(length));
        mgr->patchBkPts(start, length, buf.data());
        ASSERT_EQ(buf, FakeMemory().read(start, size_t(length))) << std::hex << start << " " << length;
    }
}

TEST_F(Breakpoints, PatchMidPageToMidPage) {
    const BkPtAddr first = 0x20F80, second = 0x21010, justPast = 0x21100, outside = 0x21800;
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    for (BkPtAddr a : {first, second, justPast, outside}) ASSERT_TRUE(regBkPt(h, a));
    const BkPtAddr start = 0x20F00;
    const int32_t length = 0x200;
    // One byte more than the window: the byte after it must stay as read.
    std::vector<uint8_t> buf = mem.read(start, length + 1);
    EXPECT_EQ(buf[length], 0xCC);
    EXPECT_EQ(buf[first - start], 0xCC);
    EXPECT_EQ(buf[second - start], 0xCC);
    buf[0x10] = 0x55;  // not under a breakpoint: left as read
    mgr->patchBkPts(start, length, buf.data());
    EXPECT_EQ(buf[first - start], FakeMemory::original(first));
    EXPECT_EQ(buf[second - start], FakeMemory::original(second));
    EXPECT_EQ(buf[0x10], 0x55);
    EXPECT_EQ(buf[length], 0xCC);
}

TEST_F(Breakpoints, FindInRange) {
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    for (BkPtAddr a : {BkPtAddr(0x31050), BkPtAddr(0x31010), BkPtAddr(0x30100)}) ASSERT_TRUE(regBkPt(h, a));
    struct Case {
        BkPtAddr start;
        int32_t count;
        BkPtAddr found;  // 0: none
    } cases[] = {
        {0x30F00, 0x200, 0x31010},                         // crosses into the second page
        {0x31000, 0x100, 0x31010},                         // the lowest of two
        {0x31011, 0x40, 0x31050},   {0x31011, 0x3F, 0},    // ends before it
        {0x30000, 0x3000, 0x30100}, {0x32000, 0x5000, 0},  // pages without clusters
        {0x30100, 1, 0x30100},      {0x30100, 0, 0},
    };
    for (const Case& c : cases) {
        ExecBkPt* bp = mgr->findBkPtInRange(c.start, c.count);
        EXPECT_EQ(bp ? bp->addr() : 0, c.found) << std::hex << c.start << " " << c.count;
    }
}

TEST_F(Breakpoints, DisableAndEnableKeepCounts) {
    const BkPtAddr a = 0x40010, b = 0x41FFF;
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    ASSERT_TRUE(regBkPt(h, a));
    ASSERT_TRUE(regBkPt(h, a));
    ASSERT_TRUE(regBkPt(h, b));
    mgr->disableAllBkPts();
    EXPECT_EQ(mem.at(a), FakeMemory::original(a));
    EXPECT_EQ(mem.at(b), FakeMemory::original(b));
    EXPECT_FALSE(mgr->findBkPt(a)->isSet());
    mgr->disableAllBkPts();
    EXPECT_EQ(mem.restores, 2);
    mgr->enableAllBkPts();
    EXPECT_EQ(mem.at(a), 0xCC);
    EXPECT_EQ(mem.at(b), 0xCC);
    EXPECT_EQ(count(a), 2);
    EXPECT_EQ(count(b), 1);
    ExecBkPt* bp = nullptr;
    bool isMemProt = true;
    EXPECT_TRUE(mgr->testBreakLoc(a, bp, isMemProt));
    EXPECT_EQ(bp, mgr->findBkPt(a));
    EXPECT_FALSE(isMemProt);
    EXPECT_FALSE(mgr->testBreakLoc(a + 1, bp, isMemProt));
    EXPECT_EQ(bp, nullptr);
}

TEST_F(Breakpoints, MemoryProtectionBits) {
    const BkPtAddr a = 0x50123, b = 0x50FFF;
    ExecBkPtCluster* c = mgr->findCluster(a, true);
    EXPECT_EQ(c->pgStart, BkPtAddr(0x50000));
    EXPECT_EQ(mgr->findCluster(b, true), c);
    c->toggleMemProtBkPt(a, true);
    c->toggleMemProtBkPt(a, true);
    EXPECT_EQ(c->nMemProtBkPts, 1);
    c->toggleMemProtBkPt(b, true);
    EXPECT_EQ(c->nMemProtBkPts, 2);
    ExecBkPt* bp = nullptr;
    bool isMemProt = false;
    EXPECT_TRUE(mgr->testBreakLoc(b, bp, isMemProt));
    EXPECT_TRUE(isMemProt);
    EXPECT_EQ(bp, nullptr);

    c->toggleMemProtBkPt(a, false);
    c->toggleMemProtBkPt(a, false);
    EXPECT_EQ(c->nMemProtBkPts, 1);
    EXPECT_NE(c->memProtBkPtSet, nullptr);
    c->toggleMemProtBkPt(b, false);
    EXPECT_EQ(c->nMemProtBkPts, 0);
    EXPECT_EQ(c->memProtBkPtSet, nullptr);
    EXPECT_FALSE(c->findMemProtBkPt(b));
    EXPECT_FALSE(mgr->testBreakLoc(b, bp, isMemProt));
}

TEST_F(Breakpoints, ArmedMemoryProtectionBecomesAnExecutionBreakpoint) {
    const BkPtAddr a = 0x60200, b = 0x60300;
    ExecBkPtCluster* c = mgr->findCluster(a, true);
    c->toggleMemProtBkPt(a, true);
    c->toggleMemProtBkPt(b, true);
    c->applyMemProtBkPts(p, true);

    // A copy of memory gets the saved bytes under the armed addresses.
    std::vector<uint8_t> buf(0x200, 0xEE);
    mgr->patchBkPts(0x60200, 0x200, buf.data());
    EXPECT_EQ(buf[0], FakeMemory::original(a));
    EXPECT_EQ(buf[b - a], FakeMemory::original(b));
    EXPECT_EQ(buf[1], 0xEE);

    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    ASSERT_TRUE(regBkPt(h, a));
    EXPECT_EQ(mem.writes, 0);
    EXPECT_EQ(count(a), 1);
    EXPECT_TRUE(mgr->findBkPt(a)->isSet());
    EXPECT_EQ(mgr->findBkPt(a)->savedByte(), FakeMemory::original(a));
    EXPECT_FALSE(c->findMemProtBkPt(a));
    EXPECT_EQ(c->nMemProtBkPts, 1);

    c->clearAllMemProtBkPts(p);
    EXPECT_EQ(c->nMemProtBkPts, 0);
    EXPECT_EQ(c->memProtBkPtSet, nullptr);
    EXPECT_EQ(c->mpSavedBytes, nullptr);
    EXPECT_EQ(mem.applies, 2);
    c->clearAllMemProtBkPts(p);
    EXPECT_EQ(mem.applies, 2);

    unregBkPt(h, a);
    EXPECT_EQ(mem.at(a), FakeMemory::original(a));
}

TEST_F(Breakpoints, MarkSetTwiceIsReported) {
    AssertCapture asserts;
    ExecBkPtCluster* c = mgr->findCluster(0x70000, true);
    ExecBkPt* bp = c->find(0x70004, true);
    EXPECT_EQ(c->find(0x70004, true), bp);
    bp->markSet(0x12);
    EXPECT_TRUE(bp->isSet());
    EXPECT_EQ(bp->savedByte(), 0x12);
    EXPECT_TRUE(asserts.conditions().empty());
    bp->markSet(0x34);
    EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{"_isSet == false"}));
}

class RootKernel : public EventTest {};

TEST_F(RootKernel, ExecutionBreakpointRegistrationFailsThroughTheStubs) {
    AssertCapture asserts;
    TestHndlr* h = hndlr("A", EvHndlrOp_EXEC_BKPT);
    mgr->addHndlr(h);
    EXPECT_FALSE(mgr->registerHndlr(DbgEv_EXEC_BKPT, h, nullptr, at(0x401000), false));
    EXPECT_EQ(asserts.conditions(),
              (std::vector<std::string>{"!\"ExecBkPtCluster::memProtToBkPt\"", "!\"ExecBkPt::toggleSet\""}));
    EXPECT_EQ(mgr->findBkPt(0x401000), nullptr);
    EXPECT_TRUE(mgr->callList(DbgEv_EXEC_BKPT)->isEmpty());

    ExecBkPtCluster* c = mgr->findCluster(0x401000, false);
    ASSERT_NE(c, nullptr);
    c->toggleMemProtBkPt(0x401000, true);
    c->clearAllMemProtBkPts(p);
    EXPECT_EQ(asserts.conditions().back(), "!\"ExecBkPtCluster::applyMemProtBkPts\"");
}

TEST_F(RootKernel, CheckCallArgOfTheBaseIsReported) {
    AssertCapture asserts;
    struct Plain : EvHndlr {
        using EvHndlr::EvHndlr;
        void cancel() override {}
        void advance(DbgEvent*) override { ++advanced; }
        EvHndlrState_t start(DbkRetVal&) override { return EvHndlrState_ACTIVE; }
        int advanced = 0;
    };
    auto* h = new Plain(p, EvHndlrOp_RUN);
    mgr->addHndlr(h);
    mgr->registerHndlr(DbgEv_WMC_EXCEPTION, h, nullptr, at(1), false);
    post(DbgEv_WMC_EXCEPTION, "e");
    mgr->dispatchEvents();
    EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{"!\"EvHndlr::checkCallArg\""}));
    EXPECT_EQ(h->advanced, 1);
}

}  // namespace
