// Data breakpoints met by code running in the fake debuggee: a write caught by a debug register
// after the instruction, and a write into a protected page caught before it, opened for the
// faulting instruction alone and protected again once it ran. The data-breakpoint handler is a
// stand-in that logs what the summary asks of it; the test does the handler's single step itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DataBkPtHndlrStandIn.h"
#include "DataBkPtSummary.h"
#include "FakeW32Debuggee.h"
#include "IAddrBkPt.h"
#include "NatProcFixtures.h"
#include "TestEnv.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifndef _WIN32
#include "FakeSceneProcTest.h"
#endif

namespace {

#ifndef _WIN32

// Runs scene code in the fake debuggee up to the exception a watched write raises, then passes
// that exception to the data-breakpoint summary by hand. Debug-register hits go through
// checkException and end when the thread's context is written back; page hits go through
// reduceFault and end with endFault. Which of the two a watch uses is settled by noHardBp, so a
// test that wants page protection calls it before its first watch. The breakpoints belong to the
// fixture and are freed after the process has been released.
class DataBkPtHitTest : public FakeSceneProcTest {
protected:
    void SetUp() override {
        FakeSceneProcTest::SetUp();
        DataBkPtHndlrStandIn::install(true);
        session->multiProcOk = true;
    }
    void TearDown() override {
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        // A scene that could not be started leaves no process. Otherwise the process goes before
        // the breakpoints, as its summary was given plain pointers to them.
        if (proc) proc->Release();
        bps.clear();
        DataBkPtHndlrStandIn::install(false);
        // The environment variable outlives the test, so it is removed here lest later tests run
        // without debug registers.
        noHardBp(false);
        kvn::setNatDebugApi(nullptr);
        FakeSceneProcTest::TearDown();
    }
    kvn::DataBkPtSummary& summary() { return proc->dataBkPts(); }
    // The returned pointer stays valid until TearDown, also when more watches are added, because
    // the vector moves only the owning pointers.
    IAddrBkPt* watch(uint32_t at, DbkMemAcc_t acc, int32_t len) {
        bps.push_back(std::make_unique<IAddrBkPt>(at, acc, len, nullptr, nullptr));
        EXPECT_TRUE(summary().addBkPt(bps.back().get()));
        return bps.back().get();
    }
    static void noHardBp(bool set) {
        setEnv("VESSIK_NOHARDBP", set ? "1" : nullptr);
        // Makes the summary look at the variable again; an answer remembered from before would
        // otherwise outlast the change.
        kvn::DataBkPtSummary::forgetNoHardBp();
    }
    // The thread's next event, an exception of the code given.
    kvn::W32ExceptionRecord nextException(uint32_t code) {
        const kvn::W32DebugEvent ev = next();
        EXPECT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
        EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, code);
        return ev.u.Exception.ExceptionRecord;
    }
    // The address must lie in a committed page, as the page looked up is used without a check.
    uint32_t protOf(uint32_t at) { return fake->memory().page(at)->protect; }

    std::vector<std::unique_ptr<IAddrBkPt>> bps;
};

TEST_F(DataBkPtHitTest, AWriteMeetingDr0IsReportedBehindTheInstructionAndTheWriteBackClearsDr6) {
    startAt(SCENE_DR_WRITE);
    // A skip or fatal failure inside a helper ends only the helper, so the test has to return by
    // itself.
    if (IsSkipped() || HasFatalFailure()) return;
    // DR3 to DR1 watch words the scene leaves alone; its write meets DR0.
    for (uint32_t i = 0; i < 3; ++i) watch(addr(OUT_DATA) + 4 * i, DbkMemAcc_WRITE, 4);
    // Registers are given out from DR3 downwards, so the fourth watch is the one that lands in
    // DR0.
    IAddrBkPt* bp = watch(addr(RW_DATA), DbkMemAcc_WRITE, 4);
    ASSERT_EQ(context(mainTid).Dr0, addr(RW_DATA));
    cont();
    const kvn::W32ExceptionRecord rec = nextException(kvn::kW32SingleStep);
    // The processor reports a data breakpoint after the access, so the address is that of the next
    // instruction and the new value is already in memory.
    EXPECT_EQ(rec.ExceptionAddress, addr(DR_WRITE_END));
    EXPECT_EQ(word(addr(RW_DATA)), 0x55667788u) << "the write is done";

    ASSERT_TRUE(summary().checkException(thread));
    EXPECT_EQ(summary().faultBkPt, bp);
    EXPECT_EQ(summary().faultThread, thread);
    EXPECT_EQ(summary().faultSite, addr(DR_WRITE_END));
    EXPECT_EQ(summary().effAddr, addr(RW_DATA));
    EXPECT_EQ(summary().wasWriteFault, 1);
    EXPECT_EQ(context(mainTid).Dr6 & 0xF, 0x1u);
    // DR2 reporting as well changes nothing: DR0 comes first.
    kvn::W32Context c = context(mainTid);
    // The low four bits of DR6 name the registers that hit: 0x1 for DR0 and 0x4 for DR2, here 0x5
    // together.
    c.Dr6 |= 0x4;
    setContext(mainTid, c);
    ASSERT_TRUE(summary().checkException(thread));
    EXPECT_EQ(summary().faultBkPt, bp);

    // The thread's registers are written back before it runs: the hit is over.
    thread->context->set();
    EXPECT_EQ(context(mainTid).Dr6 & 0xF, 0u);
    EXPECT_EQ(context(mainTid).Dr0, addr(RW_DATA)) << "the watch stays";
    EXPECT_EQ(summary().faultBkPt, nullptr);
    EXPECT_EQ(summary().faultThread, nullptr);
    // With the write already done there is nothing to step over, so the handler was never asked
    // for a step.
    EXPECT_TRUE(DataHndlrStandInLog::calls().empty());
    cont();
    expectExit(2);
}

TEST_F(DataBkPtHitTest, AWriteIntoAWatchedPageOpensItForTheInstructionAndEndFaultProtectsItAgain) {
    noHardBp(true);
    startAt(SCENE_DR_WRITE);
    if (IsSkipped() || HasFatalFailure()) return;
    const uint32_t data = addr(RW_DATA);
    // Noted before the watch changes it; opening the page and deleting the watch must both lead
    // back to this value.
    const uint32_t own = protOf(data);
    IAddrBkPt* bp = watch(data, DbkMemAcc_WRITE, 4);
    ASSERT_EQ(protOf(data), kvn::kW32PageReadOnly);
    cont();
    const kvn::W32ExceptionRecord rec = nextException(kvn::kW32AccessViolation);
    // For an access violation the second information word is the address touched, and the first is
    // 1 for a write.
    ASSERT_EQ(rec.ExceptionInformation[1], data);
    EXPECT_EQ(word(data), 0u) << "refused before the write";

    ASSERT_TRUE(summary().reduceFault(rec.ExceptionInformation[1], rec.ExceptionInformation[0] == 1,
                                      rec.ExceptionAddress, thread));
    EXPECT_EQ(summary().effAddr, data);
    EXPECT_EQ(summary().wasWriteFault, 1);
    // Unlike a debug-register hit, the fault comes before the write, so the site is the writing
    // instruction itself.
    EXPECT_EQ(summary().faultSite, addr(SCENE_DR_WRITE));
    EXPECT_EQ(summary().faultThread, thread);
    ASSERT_NE(summary().faultPage, nullptr);
    EXPECT_EQ(summary().faultPage->pageAddr, data & ~0xFFFu);
    EXPECT_EQ(protOf(data), own) << "open for the instruction";
    char armed[32];
    std::snprintf(armed, sizeof armed, "armSite 0x%x", unsigned(addr(SCENE_DR_WRITE)));
    EXPECT_EQ(DataHndlrStandInLog::calls(), std::vector<std::string>{armed});

    // What the handler does: the instruction runs once, alone.
    kvn::W32Context c = context(mainTid);
    // The trap flag: the processor raises a single-step exception after one instruction, before
    // any other code can run with the page open.
    c.EFlags |= 0x100;
    setContext(mainTid, c);
    cont();
    EXPECT_EQ(nextException(kvn::kW32SingleStep).ExceptionAddress, addr(DR_WRITE_END));
    EXPECT_EQ(word(data), 0x55667788u);

    // Has to follow the step. Protecting the page sooner would make the same instruction fault
    // again.
    summary().endFault();
    EXPECT_EQ(protOf(data), kvn::kW32PageReadOnly);
    EXPECT_EQ(summary().faultPage, nullptr);
    EXPECT_EQ(summary().effAddr, 0u);
    EXPECT_EQ(summary().faultThread, nullptr);
    // The last watch on the page is gone, so the page gets its own protection back and not merely
    // a writable one.
    EXPECT_TRUE(summary().delBkPt(bp));
    EXPECT_EQ(protOf(data), own);
    cont();
    expectExit(2);
}

TEST_F(DataBkPtHitTest, AFaultOutsideTheWatchedPagesIsNotTheKernelsAndChangesNothing) {
    noHardBp(true);
    startAt(SCENE_RO_WRITE);
    if (IsSkipped() || HasFatalFailure()) return;
    const uint32_t roProt = protOf(addr(RO_DATA));
    watch(addr(RW_DATA), DbkMemAcc_WRITE, 4);
    cont();
    const kvn::W32ExceptionRecord rec = nextException(kvn::kW32AccessViolation);
    ASSERT_EQ(rec.ExceptionInformation[1], addr(RO_DATA));
    // The fault hit a page that is read-only by itself. False leaves it to the program, and the
    // summary's fields must stay zero so that no later step is taken for the end of a hit.
    EXPECT_FALSE(summary().reduceFault(rec.ExceptionInformation[1], rec.ExceptionInformation[0] == 1,
                                       rec.ExceptionAddress, thread));
    EXPECT_EQ(summary().faultPage, nullptr);
    EXPECT_EQ(summary().effAddr, 0u);
    EXPECT_EQ(summary().faultSite, 0u);
    EXPECT_EQ(summary().faultThread, nullptr);
    EXPECT_EQ(summary().wasWriteFault, 0);
    // The watched page was not opened: the refused fault lifted no protection on either page.
    EXPECT_EQ(protOf(addr(RW_DATA)), kvn::kW32PageReadOnly);
    EXPECT_EQ(protOf(addr(RO_DATA)), roProt);
    EXPECT_TRUE(DataHndlrStandInLog::calls().empty());
}

#endif

}  // namespace
