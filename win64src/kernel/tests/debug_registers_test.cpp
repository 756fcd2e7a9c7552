// The debug-register manager: slots and the DR7 image it writes into every thread, and which
// watch a single step's DR6 names; and a process's threads, old and new, sending the watches to
// the stand-in server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ChildProgram.h"
#include "DbgRegsMgr.h"
#include "IAddrBkPt.h"
#include "ITContext.h"
#include "ProcSessionFixture.h"
#include "W64TContext.h"

namespace {

// A context whose registers are all present, or lacking its debug registers.
class FakeContext : public ITContext {
public:
    explicit FakeContext(bool withDbg = true) : ITContext(nullptr) {
        _context = withDbg ? (RContext_FULL | RContext_DBG) : RContext_FULL;
    }
    bool doGet(uint32_t) override { return true; }
    bool set() override { return true; }
    bool traceBit() override { return false; }
    void toggleTraceBit(bool) override {}
    void adjustIpForAddrBreak() override {}
    uint64_t currAddr() override { return 0x401000; }
    void DbkRelease() override {}
    void* qi(REFIID) override { return nullptr; }
};

class FakeProc : public w64::DbgRegsProc {
public:
    uint32_t readDebuggee(uint64_t addr, void* buf, uint32_t len) override {
        if (failReads) return 0;
        auto* out = static_cast<uint8_t*>(buf);
        for (uint32_t i = 0; i < len; ++i) out[i] = memory[addr + i];
        return len;
    }
    void forEachThreadContext(const std::function<void(ITContext&, int, uint32_t)>& fn) override {
        int tid = 1;
        for (auto& c : contexts) fn(*c, tid, 100 + tid), ++tid;
    }

    std::map<uint64_t, uint8_t> memory;
    bool failReads = false;
    std::vector<std::unique_ptr<FakeContext>> contexts;
};

class DebugRegisters : public ::testing::Test {
protected:
    DebugRegisters() {
        proc.contexts.push_back(std::make_unique<FakeContext>());
        proc.contexts.push_back(std::make_unique<FakeContext>());
    }
    ~DebugRegisters() override {
        for (IAddrBkPt* bp : bps) bp->DbkRelease();
    }
    IAddrBkPt* watch(uint32_t addr, DbkMemAcc_t acc, int32_t len) {
        bps.push_back(new IAddrBkPt(addr, acc, len, nullptr, nullptr));
        return bps.back();
    }
    DbgRegs& regs(size_t i) { return proc.contexts[i]->_dregs; }

    FakeProc proc;
    w64::DbgRegsMgr mgr{proc};
    std::vector<IAddrBkPt*> bps;  // released at the end
};

TEST_F(DebugRegisters, SlotFieldsFollowTheProcessorLayout) {
    struct Case {
        int slot;
        bool writeOnly;
        int32_t len;
        uint32_t bits;
    };
    const Case cases[] = {
        {0, true, 4, 0xD0003},    {0, false, 1, 0x30003},    {1, true, 2, 0x50000C}, {2, false, 4, 0xF000030},
        {3, true, 8, 0x900000C0}, {3, false, 1, 0x300000C0}, {0, true, 3, 0},        {0, true, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w64::DbgRegsMgr::slotBits(c.slot, c.writeOnly, c.len), c.bits)
            << "slot " << c.slot << " len " << c.len;
}

TEST_F(DebugRegisters, FirstWriteWatchReachesEveryThread) {
    regs(1).r[7] = 0x100;  // a bit the manager does not own stays
    regs(1).r[7] |= 0xF800;
    ASSERT_TRUE(mgr.addBkPt(watch(0x1000, DbkMemAcc_WRITE, 4)));
    EXPECT_EQ(regs(0).r[0], 0x1000u);
    EXPECT_EQ(regs(0).r[7], 0xD0403u);
    EXPECT_EQ(regs(1).r[0], 0x1000u);
    EXPECT_EQ(regs(1).r[7], 0xD0503u);
    EXPECT_EQ(mgr.nBkPts, 1);
}

TEST_F(DebugRegisters, FourSlotsLowestFreeFirstAndReleasedSlotLeavesNoBits) {
    IAddrBkPt* w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = watch(0x2000 + 0x10 * i, DbkMemAcc_WRITE, 4);
        ASSERT_TRUE(mgr.addBkPt(w[i]));
    }
    EXPECT_FALSE(mgr.addBkPt(watch(0x3000, DbkMemAcc_WRITE, 4)));
    EXPECT_EQ(mgr.nBkPts, 4);

    ASSERT_TRUE(mgr.delBkPt(w[1]));
    EXPECT_FALSE(mgr.delBkPt(w[1]));
    EXPECT_EQ(mgr.nBkPts, 3);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(regs(t).r[1], 0u);
        EXPECT_EQ(regs(t).r[7] & w64::DbgRegsMgr::slotMask(1), 0u);
        EXPECT_EQ(regs(t).r[7] & w64::DbgRegsMgr::slotMask(2), w64::DbgRegsMgr::slotBits(2, true, 4));
    }

    IAddrBkPt* next = watch(0x4000, DbkMemAcc_READ, 2);
    ASSERT_TRUE(mgr.addBkPt(next));
    EXPECT_EQ(mgr.bkPts[1], next);
    EXPECT_EQ(regs(0).r[1], 0x4000u);
    EXPECT_EQ(regs(0).r[7] & w64::DbgRegsMgr::slotMask(1), w64::DbgRegsMgr::slotBits(1, false, 2));
    for (IAddrBkPt* bp : {w[0], next, w[2], w[3]}) EXPECT_TRUE(mgr.delBkPt(bp));
    EXPECT_EQ(regs(0).r[7], 0x400u);
}

TEST_F(DebugRegisters, MisalignedAndUnencodableWatchesAreRefused) {
    struct Case {
        uint32_t addr;
        int32_t len;
        bool placed;
    };
    const Case cases[] = {{0x1002, 4, false}, {0x1001, 2, false}, {0x1004, 8, false}, {0x1003, 1, true},
                          {0x1008, 8, true},  {0x1000, 3, false}, {0x1000, 0, false}};
    for (const Case& c : cases) {
        IAddrBkPt* bp = watch(c.addr, DbkMemAcc_WRITE, c.len);
        EXPECT_EQ(mgr.addBkPt(bp), c.placed) << std::hex << c.addr << " len " << c.len;
        if (c.placed) mgr.delBkPt(bp);
    }
    EXPECT_EQ(mgr.nBkPts, 0);
}

// The setting is read once per library life, so a child run of this program sees it from the start.
TEST_F(DebugRegisters, MisalignedWatchesArePlacedWhenAlignmentIsOff) {
    if (std::getenv("VESSIK_HARDBP_NOALIGN")) {
        IAddrBkPt* bp = watch(0x1002, DbkMemAcc_WRITE, 4);
        ASSERT_TRUE(mgr.addBkPt(bp));
        EXPECT_EQ(regs(0).r[0], 0x1002u);
        EXPECT_FALSE(mgr.addBkPt(watch(0x1000, DbkMemAcc_WRITE, 3)));  // still no such length
        return;
    }
    EXPECT_EQ(testchild::runThisTestInChild("VESSIK_HARDBP_NOALIGN"), 0u);
}

TEST_F(DebugRegisters, Dr6NamesExactlyOneWatchAndIsCleared) {
    IAddrBkPt* a = watch(0x1000, DbkMemAcc_WRITE, 4);
    IAddrBkPt* b = watch(0x1010, DbkMemAcc_WRITE, 4);
    ASSERT_TRUE(mgr.addBkPt(a));
    ASSERT_TRUE(mgr.addBkPt(b));
    struct Case {
        uint64_t dr6;
        IAddrBkPt* hit;
    };
    const Case cases[] = {{0x1, a}, {0x2, b}, {0x4000 | 0x2, b}, {0x4000, nullptr}, {0x3, nullptr}, {0x4, nullptr}};
    for (const Case& c : cases) {
        a->occurDetails.clear();
        regs(0).r[6] = c.dr6;
        EXPECT_EQ(mgr.checkContext(*proc.contexts[0]), c.hit) << std::hex << c.dr6;
        if (c.dr6 & 0xF) {
            EXPECT_EQ(regs(0).r[6], 0u) << std::hex << c.dr6;
        }
    }
    regs(0).r[6] = 1;
    ASSERT_EQ(mgr.checkContext(*proc.contexts[0]), a);
    EXPECT_TRUE(a->occurDetails.isSet());
    EXPECT_EQ(a->occurDetails.accessAddr, 0x1000u);
    EXPECT_TRUE(a->occurDetails.wasWrite);
}

TEST_F(DebugRegisters, ReadWatchReportsWriteOnlyWhenTheBytesChanged) {
    for (uint32_t i = 0; i < 4; ++i) proc.memory[0x5000 + i] = uint8_t(0x10 + i);
    IAddrBkPt* r = watch(0x5000, DbkMemAcc_READ, 4);
    ASSERT_TRUE(mgr.addBkPt(r));
    ASSERT_NE(r->origData, nullptr);
    auto hit = [&] {
        regs(0).r[6] = 1;
        EXPECT_EQ(mgr.checkContext(*proc.contexts[0]), r);
        return r->occurDetails.wasWrite;
    };
    EXPECT_FALSE(hit());
    proc.memory[0x5002] = 0x99;
    EXPECT_TRUE(hit());
    EXPECT_FALSE(hit());  // the copy took the new bytes
    proc.memory[0x5000] = 0;
    proc.failReads = true;
    EXPECT_FALSE(hit());  // unreadable: a read watch's own kind
    ASSERT_TRUE(mgr.delBkPt(r));
    EXPECT_EQ(r->origData, nullptr);
}

TEST_F(DebugRegisters, ReadWatchOverUnreadableMemoryStartsFromZeros) {
    proc.failReads = true;
    IAddrBkPt* r = watch(0x6000, DbkMemAcc_READ, 2);
    ASSERT_TRUE(mgr.addBkPt(r));
    const uint8_t zeros[2] = {};
    EXPECT_EQ(std::memcmp(r->origData, zeros, 2), 0);
    mgr.delBkPt(r);
}

TEST_F(DebugRegisters, NewThreadsGetTheSlotsAndContextsWithoutDebugRegistersAreSkipped) {
    FakeContext late;
    mgr.apply(late, 3, 103);
    EXPECT_EQ(late._dregs, DbgRegs{});  // no slot in use: untouched
    ASSERT_TRUE(mgr.addBkPt(watch(0x1000, DbkMemAcc_WRITE, 4)));
    mgr.apply(late, 3, 103);
    EXPECT_EQ(late._dregs.r[7], 0xD0403u);

    FakeContext noDbg(false);
    noDbg._dregs.r[7] = 0x55;
    mgr.apply(noDbg, 4, 104);
    EXPECT_EQ(noDbg._dregs.r[7], 0x55u);
    noDbg._dregs.r[6] = 1;
    EXPECT_EQ(mgr.checkContext(noDbg), nullptr);
    EXPECT_EQ(noDbg._dregs.r[6], 1u);
}

}  // namespace

namespace {

using namespace w64test::procsession;

TEST_F(W64ProcTest, WatchesGoToEveryThreadOfTheProcessAndToTheServer) {
    GoOnMakers makers(log);
    start("startok");
    DbkProcId_t id = create("x");
    W64Proc* p = proc(id);
    ASSERT_NE(p, nullptr);
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    auto* t100 = dynamic_cast<W64Thread*>(p->findThreadByOsId(100));
    ASSERT_NE(t100, nullptr);
    EXPECT_EQ(p->checkDbgRegs(*t100), nullptr);  // no watch: the context is not even read

    // Breakpoints are reference counted: the last release deletes them.
    IAddrBkPt* watch = new IAddrBkPt(0x1000, DbkMemAcc_WRITE, 4, nullptr, nullptr);
    IAddrBkPt& bp = *watch;
    ASSERT_TRUE(p->dbgRegsMgr.addBkPt(&bp));
    clearLog();
    // A thread born now watches too; the continuation sends both threads' registers. The
    // stand-in's DR7 of thread t is t * 0x100 + 8, whose bits 3 and 11 to 15 the watch clears.
    event(id, CREATE_THREAD_DEBUG_EVENT, 200);
    auto sets = logged(PCntrlCmd_SET_DBG_REGS);
    ASSERT_EQ(sets.size(), 2u);
    for (const Logged& l : sets) {
        EXPECT_EQ(l.rec.cmdSetDbgRegs.regs[0], 0x1000u) << l.rec.cmdSetDbgRegs.osTid;
        EXPECT_EQ(l.rec.cmdSetDbgRegs.regs[7], 0xD0403u) << l.rec.cmdSetDbgRegs.osTid;
    }
    EXPECT_EQ(sets[0].rec.cmdSetDbgRegs.osTid + sets[1].rec.cmdSetDbgRegs.osTid, 300);

    // The stand-in's DR6 has B0, B1 and B2 set: no single watch fired, and DR6 is cleared.
    EXPECT_EQ(p->checkDbgRegs(*t100), nullptr);
    EXPECT_EQ(t100->tcontext()._dregs.r[6], 0u);
    EXPECT_TRUE(p->dbgRegsMgr.delBkPt(&bp));
    watch->DbkRelease();
}

}  // namespace
