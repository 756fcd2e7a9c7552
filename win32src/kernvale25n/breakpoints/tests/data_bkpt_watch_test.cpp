// The data-breakpoint summary over the fake debuggee with two threads: which watches go to the
// debug registers of both threads and in which order, which go to protected pages and with what
// protection, the fragments of a range across a page end, what deleting leaves, and the summary's
// reading of a debug-register hit from DR6.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBkPtHndlrStandIn.h"
#include "DataBkPtSummary.h"
#include "EvHndlrs.h"
#include "FakeW32Debuggee.h"
#include "IAddrBkPt.h"
#include "NatProcFixtures.h"
#include "TestEnv.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace {

constexpr uint32_t kWatchData = 0x00500000;  // three read-write pages
constexpr uint32_t kWatchUnmapped = 0x00503000;
constexpr uint32_t kWatchRw = 0x04;

class DataBkPtWatchTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        ASSERT_TRUE(fake.memory().commit(kWatchData, 3 * 4096, kWatchRw));
        kvn::setNatDebugApi(&fake);
        DataBkPtHndlrStandIn::install(true);
        session->multiProcOk = true;
        proc = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
        proc->procCreateInfo.hProcess = 0x44;
        for (int i = 0; i < 2; ++i) {
            const uint32_t tid = fake.addThread(0x00401000);
            auto* t =
                new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
            proc->addThread(t);
            threads.push_back(t);
        }
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        proc->Release();
        bps.clear();
        DataBkPtHndlrStandIn::install(false);
        noHardBp(false);
        kvn::setNatDebugApi(nullptr);
        NatProcSessionTest::TearDown();
    }
    kvn::DataBkPtSummary& summary() { return proc->dataBkPts(); }
    // A breakpoint handed to the summary; added tells whether the summary took it.
    IAddrBkPt* watch(uint32_t addr, DbkMemAcc_t acc, int32_t len, bool* added = nullptr) {
        bps.push_back(std::make_unique<IAddrBkPt>(addr, acc, len, nullptr, nullptr));
        const bool ok = summary().addBkPt(bps.back().get());
        if (added)
            *added = ok;
        else
            EXPECT_TRUE(ok) << std::hex << addr;
        return bps.back().get();
    }
    static void noHardBp(bool set) {
        setEnv("VESSIK_NOHARDBP", set ? "" : nullptr);
        kvn::DataBkPtSummary::forgetNoHardBp();
    }
    kvn::W32Context regsOf(kvn::W32Thread* t) {
        kvn::W32Context c{};
        c.ContextFlags = kvn::kW32ContextDebugRegisters;
        EXPECT_TRUE(fake.getThreadContext(t->threadHandle, c));
        return c;
    }
    void setDr6(kvn::W32Thread* t, uint32_t dr6) {
        kvn::W32Context c = regsOf(t);
        c.ContextFlags = kvn::kW32ContextDebugRegisters;
        c.Dr6 = dr6;
        ASSERT_TRUE(fake.setThreadContext(t->threadHandle, c));
    }
    uint32_t protOf(uint32_t addr) { return fake.memory().page(addr)->protect; }

    fakew32::FakeW32Debuggee fake;
    kvn::W32Proc* proc = nullptr;
    std::vector<kvn::W32Thread*> threads;
    std::vector<std::unique_ptr<IAddrBkPt>> bps;
};

TEST_F(DataBkPtWatchTest, FourWriteWatchesTakeDr3ToDr0InEveryThreadAndTheFifthProtectsItsPage) {
    IAddrBkPt* w[5];
    w[0] = watch(kWatchData, DbkMemAcc_WRITE, 4);
    for (kvn::W32Thread* t : threads) EXPECT_EQ(regsOf(t).Dr7, 0xD00003C0u) << "DR3: L, G, write-only, 4 bytes; LE, GE";
    for (int i = 1; i < 4; ++i) w[i] = watch(kWatchData + 8 * i, DbkMemAcc_WRITE, 4);
    for (kvn::W32Thread* t : threads) {
        SCOPED_TRACE(t->osThreadId());
        const kvn::W32Context c = regsOf(t);
        EXPECT_EQ(c.Dr3, kWatchData);
        EXPECT_EQ(c.Dr2, kWatchData + 8);
        EXPECT_EQ(c.Dr1, kWatchData + 16);
        EXPECT_EQ(c.Dr0, kWatchData + 24);
        EXPECT_EQ(c.Dr7, 0xDDDD03FFu);
    }
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(w[i]->boundToDataReg) << i;
    EXPECT_EQ(summary().nRegBkPts, 4);
    EXPECT_EQ(protOf(kWatchData), kWatchRw) << "no page needed so far";

    w[4] = watch(kWatchData + 0x1000, DbkMemAcc_WRITE, 4);
    EXPECT_FALSE(w[4]->boundToDataReg);
    EXPECT_EQ(protOf(kWatchData + 0x1000), kvn::kW32PageReadOnly);
    ASSERT_EQ(summary().pages.size(), 1u);
    ASSERT_EQ(summary().pages[0]->frags.size(), 1u);
    EXPECT_EQ(summary().pages[0]->frags[0].bkPt, w[4]);
    EXPECT_EQ(DataHndlrStandInLog::made(), 1) << "one handler for all";
    EXPECT_NE(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_DATA_BREAKPOINT), nullptr);

    // A freed register is the next one taken; the others keep theirs.
    EXPECT_TRUE(summary().delBkPt(w[1]));
    EXPECT_EQ(regsOf(threads[1]).Dr7, 0xD0DD03CFu);
    EXPECT_EQ(regsOf(threads[1]).Dr2, 0u);
    w[1] = watch(kWatchData + 40, DbkMemAcc_WRITE, 2);
    EXPECT_EQ(regsOf(threads[0]).Dr2, kWatchData + 40);
    EXPECT_EQ(regsOf(threads[0]).Dr7, 0xD5DD03FFu) << "DR2 watches 2 bytes";

    for (IAddrBkPt* bp : w) EXPECT_TRUE(summary().delBkPt(bp));
    for (kvn::W32Thread* t : threads) {
        const kvn::W32Context c = regsOf(t);
        EXPECT_EQ(c.Dr7, 0u) << "no L, G, RW or LEN bit, LE and GE clear";
        EXPECT_EQ(c.Dr0 | c.Dr1 | c.Dr2 | c.Dr3, 0u);
    }
    for (IAddrBkPt* bp : w) EXPECT_FALSE(bp->boundToDataReg);
    EXPECT_EQ(summary().nRegBkPts, 0);
    EXPECT_EQ(protOf(kWatchData + 0x1000), kWatchRw);
    EXPECT_TRUE(summary().pages.empty());
    EXPECT_FALSE(summary().delBkPt(w[0])) << "deleted already";
}

TEST_F(DataBkPtWatchTest, WhatGoesToARegisterAndWhatToItsPage) {
    struct Case {
        const char* what;
        uint32_t offset;
        DbkMemAcc_t acc;
        int32_t len;
        bool nt, noHardBp;
        bool inRegister;
        uint32_t pageProt;  // when on the page
    } const cases[] = {
        {"an aligned 4-byte write", 0x20, DbkMemAcc_WRITE, 4, true, false, true, 0},
        {"a 2-byte write at an even address", 0x22, DbkMemAcc_WRITE, 2, true, false, true, 0},
        {"a 1-byte write anywhere", 0x23, DbkMemAcc_WRITE, 1, true, false, true, 0},
        {"a 4-byte write off its alignment", 0x22, DbkMemAcc_WRITE, 4, true, false, false, kvn::kW32PageReadOnly},
        {"a 2-byte write at an odd address", 0x21, DbkMemAcc_WRITE, 2, true, false, false, kvn::kW32PageReadOnly},
        {"a 3-byte write", 0x20, DbkMemAcc_WRITE, 3, true, false, false, kvn::kW32PageReadOnly},
        {"an 8-byte write", 0x20, DbkMemAcc_WRITE, 8, true, false, false, kvn::kW32PageReadOnly},
        {"a read", 0x20, DbkMemAcc_READ, 4, true, false, false, kvn::kW32PageNoAccess},
        {"a write outside the NT family", 0x20, DbkMemAcc_WRITE, 4, false, false, false, kvn::kW32PageReadOnly},
        {"a write under VESSIK_NOHARDBP", 0x20, DbkMemAcc_WRITE, 4, true, true, false, kvn::kW32PageReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session->multiProcOk = c.nt;
        noHardBp(c.noHardBp);
        IAddrBkPt* bp = watch(kWatchData + c.offset, c.acc, c.len);
        EXPECT_EQ(bool(bp->boundToDataReg), c.inRegister);
        EXPECT_EQ(summary().nRegBkPts, c.inRegister ? 1 : 0);
        EXPECT_EQ(regsOf(threads[1]).Dr7 != 0, c.inRegister);
        EXPECT_EQ(protOf(kWatchData), c.inRegister ? kWatchRw : c.pageProt);
        EXPECT_EQ(summary().pages.size(), c.inRegister ? 0u : 1u);
        EXPECT_TRUE(summary().delBkPt(bp));
        EXPECT_EQ(protOf(kWatchData), kWatchRw);
        EXPECT_EQ(regsOf(threads[1]).Dr7, 0u);
    }
}

TEST_F(DataBkPtWatchTest, ARangeAcrossAPageEndGivesOneFragmentOnEachPage) {
    noHardBp(true);
    IAddrBkPt* bp = watch(kWatchData + 0x1000 - 2, DbkMemAcc_WRITE, 4);
    ASSERT_EQ(summary().pages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const kvn::DataPageInfo& page = *summary().pages[size_t(i)];
        EXPECT_EQ(page.pageAddr, kWatchData + 0x1000 * uint32_t(i));
        EXPECT_TRUE(page.isProtected);
        EXPECT_EQ(page.savedProt, kWatchRw);
        ASSERT_EQ(page.frags.size(), 1u);
        EXPECT_EQ(page.frags[0].addr, kWatchData + 0x1000 - 2 + 2 * uint32_t(i));
        EXPECT_EQ(page.frags[0].len, 2);
        EXPECT_EQ(protOf(page.pageAddr), kvn::kW32PageReadOnly);
    }
    EXPECT_EQ(protOf(kWatchData + 0x2000), kWatchRw) << "the third page is not watched";
    EXPECT_TRUE(summary().delBkPt(bp));
    EXPECT_TRUE(summary().pages.empty());
    EXPECT_EQ(protOf(kWatchData), kWatchRw);
    EXPECT_EQ(protOf(kWatchData + 0x1000), kWatchRw);
}

TEST_F(DataBkPtWatchTest, APageTakesTheStrictestProtectionItsWatchesNeedAndKeepsItWhileWatchesRemain) {
    struct Case {
        const char* what;
        DbkMemAcc_t first, second;
        uint32_t prot;
    } const cases[] = {
        {"read, then write", DbkMemAcc_READ, DbkMemAcc_WRITE, kvn::kW32PageNoAccess},
        // A read watch joining a read-only page makes it fault on reads at once.
        {"write, then read", DbkMemAcc_WRITE, DbkMemAcc_READ, kvn::kW32PageNoAccess},
        {"write, then write", DbkMemAcc_WRITE, DbkMemAcc_WRITE, kvn::kW32PageReadOnly},
    };
    noHardBp(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IAddrBkPt* a = watch(kWatchData + 0x100, c.first, 4);
        // The debuggee ran in between: nothing of the page is cached any more.
        proc->flushMemCache();
        IAddrBkPt* b = watch(kWatchData + 0x200, c.second, 4);
        EXPECT_EQ(protOf(kWatchData), c.prot);
        ASSERT_EQ(summary().pages.size(), 1u);
        EXPECT_EQ(summary().pages[0]->frags.size(), 2u);
        // A fault opens the page; protecting it again takes every watch on it into account.
        ASSERT_TRUE(summary().reduceFault(kWatchData + 0x300, false, 0x00401000, threads[0]));
        summary().endFault();
        const bool anyRead = c.first == DbkMemAcc_READ || c.second == DbkMemAcc_READ;
        EXPECT_EQ(protOf(kWatchData), anyRead ? kvn::kW32PageNoAccess : kvn::kW32PageReadOnly);
        EXPECT_TRUE(summary().delBkPt(a));
        EXPECT_EQ(protOf(kWatchData), anyRead ? kvn::kW32PageNoAccess : kvn::kW32PageReadOnly)
            << "a page keeps its protection while watches remain";
        EXPECT_TRUE(summary().delBkPt(b));
        EXPECT_EQ(protOf(kWatchData), kWatchRw);
    }
}

TEST_F(DataBkPtWatchTest, ARangeThatCannotBeReadIsNotWatched) {
    struct Case {
        const char* what;
        uint32_t addr;
        int32_t len;
    } const cases[] = {
        {"an unmapped page", kWatchUnmapped + 0x10, 4},
        {"a range running off the mapped pages", kWatchUnmapped - 2, 4},
    };
    noHardBp(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool added = true;
        watch(c.addr, DbkMemAcc_WRITE, c.len, &added);
        EXPECT_FALSE(added);
        EXPECT_TRUE(summary().pages.empty());
        EXPECT_EQ(protOf(kWatchUnmapped - 0x1000), kWatchRw);
    }
    EXPECT_EQ(DataHndlrStandInLog::made(), 0) << "no handler for nothing watched";
}

TEST_F(DataBkPtWatchTest, Dr6AndDr7TellWhichRegisterWasHit) {
    IAddrBkPt* w[4];
    for (int i = 0; i < 4; ++i) w[i] = watch(kWatchData + 8 * i, DbkMemAcc_WRITE, 4);
    // w[0] is in DR3, w[3] in DR0.
    struct Case {
        const char* what;
        uint32_t dr6;
        IAddrBkPt* deleted;  // its register is switched off first
        int hit;             // index into w, -1 for none
    } const cases[] = {
        {"DR0 and DR2 report: DR0 wins", 0x5, nullptr, 3},
        {"DR3 alone", 0x8, nullptr, 0},
        {"a single step without a data hit", 0x4000, nullptr, -1},
        {"a register switched off does not count", 0x2, w[2], -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleted) {
            EXPECT_TRUE(summary().delBkPt(c.deleted));
        }
        setDr6(threads[1], c.dr6);
        const bool hit = summary().checkException(threads[1]);
        EXPECT_EQ(hit, c.hit >= 0);
        EXPECT_EQ(summary().faultBkPt, c.hit >= 0 ? w[c.hit] : nullptr);
        EXPECT_EQ(summary().faultThread, c.hit >= 0 ? threads[1] : nullptr);
        EXPECT_EQ(summary().effAddr, c.hit >= 0 ? kWatchData + 8 * uint32_t(c.hit) : 0u);
        if (!hit) continue;
        EXPECT_EQ(summary().wasWriteFault, 1);
        // Another thread's write-back leaves the hit and its DR6 alone; the hitting thread's clears
        // them.
        summary().resetDRegs(threads[0]);
        EXPECT_EQ(summary().faultBkPt, w[c.hit]);
        EXPECT_EQ(regsOf(threads[1]).Dr6, c.dr6);
        threads[1]->context->set();
        EXPECT_EQ(summary().faultBkPt, nullptr);
        EXPECT_EQ(summary().faultThread, nullptr);
        EXPECT_EQ(regsOf(threads[1]).Dr6 & 0xF, 0u);
        EXPECT_EQ(regsOf(threads[1]).Dr7, regsOf(threads[0]).Dr7) << "the watches stay";
    }
}

TEST_F(DataBkPtWatchTest, AFaultOutsideTheWatchedPagesChangesNothing) {
    noHardBp(true);
    watch(kWatchData + 0x1000, DbkMemAcc_WRITE, 4);
    EXPECT_FALSE(summary().reduceFault(kWatchData + 0x10, true, 0x00401000, threads[0]));
    EXPECT_EQ(summary().faultPage, nullptr);
    EXPECT_EQ(summary().effAddr, 0u);
    EXPECT_EQ(summary().faultThread, nullptr);
    EXPECT_EQ(protOf(kWatchData + 0x1000), kvn::kW32PageReadOnly);
    EXPECT_TRUE(DataHndlrStandInLog::calls().empty());
}

TEST_F(DataBkPtWatchTest, DeletingTheWatchOfTheCurrentFaultCancelsTheHandlersStep) {
    noHardBp(true);
    IAddrBkPt* bp = watch(kWatchData + 0x10, DbkMemAcc_WRITE, 4);
    ASSERT_TRUE(summary().reduceFault(kWatchData + 0x10, true, 0x00401234, threads[0]));
    EXPECT_EQ(DataHndlrStandInLog::calls(), std::vector<std::string>{"armSite 0x401234"});
    summary().faultBkPt = bp;  // as the handler names the breakpoint it reports
    EXPECT_TRUE(summary().delBkPt(bp));
    EXPECT_EQ(DataHndlrStandInLog::calls(), (std::vector<std::string>{"armSite 0x401234", "cancel"}));
    EXPECT_EQ(summary().faultPage, nullptr) << "the page went with its last watch";
    summary().endFault();
    EXPECT_EQ(protOf(kWatchData), kWatchRw);
}

TEST_F(DataBkPtWatchTest, ThreadsMadeLaterGetTheWatchesAndTheProcessEndSwitchesThemOff) {
    watch(kWatchData, DbkMemAcc_WRITE, 4);
    watch(kWatchData + 4, DbkMemAcc_WRITE, 1);
    const uint32_t tid = fake.addThread(0x00401000);
    auto* late = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
    proc->addThread(late);
    summary().createThread(late);
    EXPECT_EQ(regsOf(late).Dr7, regsOf(threads[0]).Dr7);
    EXPECT_EQ(regsOf(late).Dr2, kWatchData + 4);
    summary().procGoing(threads[0]);
    EXPECT_EQ(regsOf(threads[0]).Dr7, 0u);
    EXPECT_EQ(summary().nRegBkPts, 0);
}

TEST_F(DataBkPtWatchTest, TheChecksumIsTheXorOfTheSignExtendedBytes) {
    const uint8_t bytes[] = {0x80, 0x01, 0x7F};
    fake.memory().poke(kWatchData + 0x40, bytes, sizeof bytes);
    struct Case {
        int32_t len;
        uint32_t sum;
    } const cases[] = {{1, 0xFFFFFF80u}, {2, 0xFFFFFF81u}, {3, 0xFFFFFFFEu}};
    for (const Case& c : cases) {
        kvn::DataPageFrag frag;
        frag.addr = kWatchData + 0x40;
        frag.len = c.len;
        EXPECT_EQ(frag.computeCheckSum(*proc), c.sum) << c.len;
    }
}

}  // namespace
