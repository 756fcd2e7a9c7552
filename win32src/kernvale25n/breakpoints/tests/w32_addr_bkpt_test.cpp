// Address breakpoints of the native process over the fake debuggee: their int3, flags, options and
// enabling with its immediate notice, the passes at module unload and load, reads and writes inside
// code bound as execution, data watches held back, unreadable addresses bound later, the answers of
// a session that was aborted, and the hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EvHndlr.h"
#include "EvHndlrs.h"
#include "IAddrBkPt.h"
#include "NatTraceCapture.h"
#include "W32BkPtFixtures.h"
#include "W32SrcBkPt.h"

namespace {

constexpr uint32_t kUnmapped = 0x00700000;

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST_F(W32BkPtTest, AnExecuteBreakpointHoldsAnInt3AndIsToldOfEachChangeOnce) {
    loadModule("a.dll", kModA);
    W32BkPtClient& c = newClient();
    const uint32_t at = kModA + kCode + 0x10;
    IDbkAddrBkPt* bp = newAddrBkPt(c, at);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}})) << "bound at creation in a mapped process";
    EXPECT_EQ(verified(bp), 1);
    EXPECT_EQ(state(bp), DbkBkPtState_VERIFIED);
    EXPECT_EQ(debuggeeByte(at), 0xCC);

    // Options add up; none is taken back.
    EXPECT_EQ(bp->setOpt(DbkBkPtOpts_t(1)), S_OK);
    EXPECT_EQ(bp->setOpt(DbkBkPtOpts_t(4)), S_OK);
    DbkBkPtState_t st{};
    int32_t opts = 0;
    EXPECT_EQ(bp->getFlags(&st, &opts), S_OK);
    EXPECT_EQ(opts, 5);

    // No access detail for an execution breakpoint.
    DbkProcAddr_t where{};
    BOOL wasWrite = 7, valid = 7;
    EXPECT_EQ(bp->occurInfo(&where, &wasWrite, &valid), S_OK);
    EXPECT_EQ(valid, 0);

    // Conditions are refused; the result word says true.
    EXPECT_EQ(uint32_t(bp->setCondition(const_cast<LPSTR>("i > 3"))), 0xE0000009u);
    int32_t result = 0;
    char buf[16] = {};
    EXPECT_EQ(uint32_t(bp->conditionResult(&result, buf, sizeof buf)), 0xE0000009u);
    EXPECT_EQ(result, 1);

    // Disabling unbinds it and tells the client before returning; again changes nothing.
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_EQ(c.take(), (W32Notices{{0, 0}}));
    EXPECT_EQ(debuggeeByte(at), 0x90);
    EXPECT_EQ(state(bp), DbkBkPtState_UNVERIFIED);
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_EQ(c.take(), W32Notices{});
    EXPECT_EQ(debuggeeByte(at), 0x90);

    // The next pass does not tell the disabling again; enabling binds it at once.
    proc->verifyBkPts();
    EXPECT_EQ(c.take(), W32Notices{});
    EXPECT_EQ(bp->setEnable(TRUE), S_OK);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(debuggeeByte(at), 0xCC);

    // Once the session is aborted the methods answer "not connected" and change nothing.
    session->sessionAbort = true;
    EXPECT_EQ(uint32_t(bp->getFlags(&st, &opts)), 0xE000001Au);
    EXPECT_EQ(uint32_t(bp->setEnable(FALSE)), 0xE000001Au);
    EXPECT_EQ(uint32_t(bp->setOpt(DbkBkPtOpts_t(2))), 0xE000001Au);
    BOOL v = 7;
    EXPECT_EQ(uint32_t(bp->isVerified(&v)), 0xE000001Au);
    EXPECT_EQ(uint32_t(bp->occurInfo(&where, &wasWrite, &valid)), 0xE000001Au);
    EXPECT_EQ(debuggeeByte(at), 0xCC);
    session->sessionAbort = false;
}

TEST_F(W32BkPtTest, AnUnloadDropsTheModulesBreakpointsAndItsReloadBindsThemAgain) {
    PEFile* a = loadModule("a.dll", kModA);
    loadModule("b.dll", kModB);
    W32BkPtClient& inA = newClient();
    W32BkPtClient& disabledInA = newClient();
    W32BkPtClient& inB = newClient();
    const uint32_t atA = kModA + kCode + 0x20, atB = kModB + kCode + 0x20;
    IDbkAddrBkPt* bpA = newAddrBkPt(inA, atA);
    IDbkAddrBkPt* offA = newAddrBkPt(disabledInA, atA + 4);
    IDbkAddrBkPt* bpB = newAddrBkPt(inB, atB);
    EXPECT_EQ(offA->setEnable(FALSE), S_OK);
    inA.take();
    disabledInA.take();
    inB.take();

    unloadModule(a);
    EXPECT_EQ(inA.take(), (W32Notices{{0, 0}}));
    EXPECT_EQ(verified(bpA), 0);
    EXPECT_EQ(debuggeeByte(atA), 0x90) << "its int3 is pulled";
    EXPECT_EQ(disabledInA.take(), W32Notices{});
    EXPECT_EQ(inB.take(), W32Notices{}) << "a breakpoint in another module stays bound";
    EXPECT_EQ(verified(bpB), 1);
    EXPECT_EQ(debuggeeByte(atB), 0xCC);

    loadModule("a.dll", kModA);
    EXPECT_EQ(inA.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(verified(bpA), 1);
    EXPECT_EQ(debuggeeByte(atA), 0xCC);
    EXPECT_EQ(disabledInA.take(), W32Notices{});
    EXPECT_EQ(verified(offA), 0);
    EXPECT_EQ(inB.take(), W32Notices{});

    // While the process terminates, module events change nothing.
    proc->_procState = DbkPState_TERMINATING;
    unloadModule(modules.back());
    EXPECT_EQ(inA.take(), W32Notices{});
    EXPECT_EQ(verified(bpA), 1);
    EXPECT_EQ(debuggeeByte(atA), 0xCC);
    proc->_procState = DbkPState_MAPPED;
}

TEST_F(W32BkPtTest, AReadOrWriteInsideCodeBecomesAnExecutionBreakpointForGood) {
    loadModule("a.dll", kModA);
    NatTraceCapture trace;
    W32BkPtClient& c = newClient();
    const uint32_t at = kModA + kCode + 0x40;
    IDbkAddrBkPt* bp = newAddrBkPt(c, at, DbkMemAcc_WRITE, 4);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(debuggeeByte(at), 0xCC);
    auto* addrBp = dynamic_cast<IAddrBkPt*>(bp);
    ASSERT_NE(addrBp, nullptr);
    EXPECT_EQ(addrBp->acc, DbkMemAcc_EXECUTE);
    EXPECT_EQ(addrBp->len, 1);
    addrBp->print();
    const std::vector<std::string> lines = trace.lines();
    EXPECT_TRUE(anyLineHas(lines, "VER bkPt IAddr")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(anyLineHas(lines, "addr 0x10001040 len 1 acc EXEC")) << ::testing::PrintToString(lines);

    // Unbound and bound again it stays an execution breakpoint.
    EXPECT_EQ(bp->setEnable(FALSE), S_OK);
    EXPECT_EQ(bp->setEnable(TRUE), S_OK);
    EXPECT_EQ(addrBp->acc, DbkMemAcc_EXECUTE);
    EXPECT_EQ(debuggeeByte(at), 0xCC);
}

TEST_F(W32BkPtTest, DataWatchesWaitForTheLoaderBreakpointAndNeedALength) {
    loadModule("a.dll", kModA);
    NatTraceCapture trace;
    const uint32_t data = kModA + kData + 0x10;
    W32BkPtClient& early = newClient();
    W32BkPtClient& empty = newClient();
    IDbkAddrBkPt* bp = newAddrBkPt(early, data, DbkMemAcc_WRITE, 4);
    IDbkAddrBkPt* none = newAddrBkPt(empty, data + 8, DbkMemAcc_READ, 0);
    EXPECT_EQ(verified(bp), 0);
    EXPECT_EQ(invalid(bp), 0);
    EXPECT_EQ(dynamic_cast<IAddrBkPt*>(bp)->acc, DbkMemAcc_WRITE) << "outside code the access stays";
    EXPECT_FALSE(anyLineHas(trace.lines(), "W32Proc::verifyIAddrBkPt at")) << "no data binding is tried";

    // After the loader's breakpoint the write watch goes to the data breakpoints; the empty one never.
    proc->initialBkPtAddr = kModA + kCode;
    proc->verifyBkPts();
    const std::vector<std::string> lines = trace.lines();
    EXPECT_TRUE(anyLineHas(lines, "W32Proc::verifyIAddrBkPt at 0x10002010 len 4 verified"))
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(anyLineHas(lines, "W32Proc::verifyIAddrBkPt at 0x10002018")) << ::testing::PrintToString(lines);
    EXPECT_EQ(verified(none), 0);
    EXPECT_EQ(empty.take(), W32Notices{});
}

TEST_F(W32BkPtTest, AnUnreadableAddressStaysUnverifiedAndBindsAtALaterPass) {
    W32BkPtClient& c = newClient();
    IDbkAddrBkPt* bp = newAddrBkPt(c, kUnmapped + 0x10);
    EXPECT_EQ(verified(bp), 0);
    EXPECT_EQ(invalid(bp), 0);
    EXPECT_EQ(state(bp), DbkBkPtState_UNVERIFIED);
    EXPECT_EQ(c.take(), W32Notices{});

    // Its memory appears; the next module load's pass binds it.
    ASSERT_TRUE(fake.memory().commit(kUnmapped, 4096, 0x40));
    loadModule("a.dll", kModA);
    EXPECT_EQ(c.take(), (W32Notices{{1, 0}}));
    EXPECT_EQ(debuggeeByte(kUnmapped + 0x10), 0xCC);
}

// A handler that stands for a return-from-function step in progress.
class ReturnFromFunctionStandIn : public kvn::EvHndlr {
public:
    explicit ReturnFromFunctionStandIn(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_RETURN_FROM_FUNCTION_CMD, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvNotHandled; }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
};

TEST_F(W32BkPtTest, AHitAsksTheClientAndStopsOnlyWhenItSaysSo) {
    loadModule("a.dll", kModA, "1010 1018 7 hit.pas\n");
    W32BkPtClient& addrClient = newClient();
    W32BkPtClient& srcClient = newClient("hit.pas", 7);
    IDbkAddrBkPt* addrBp = newAddrBkPt(addrClient, kModA + kCode + 0x30);
    IDbkSrcBkPt* srcBp = newSrcBkPt(srcClient);
    ASSERT_EQ(verified(srcBp), 1);
    auto* addrCtx = dynamic_cast<IAddrBkPt*>(addrBp);
    auto* srcCtx = dynamic_cast<kvn::W32SrcBkPt*>(srcBp);
    ASSERT_NE(addrCtx, nullptr);
    ASSERT_NE(srcCtx, nullptr);

    struct Row {
        const char* what;
        DbkShouldStop_t answer;
        int stops;
    } rows[] = {{"stop", DbkShouldStop_STOP, 1}, {"resume", DbkShouldStop_RESUME, 0}, {"other", DbkShouldStop_t(2), 0}};
    for (const Row& r : rows) {
        addrClient.answer = srcClient.answer = r.answer;
        EXPECT_EQ(kvn::W32Proc::addrBkPtBreakCallBack(0x10001030, addrCtx, proc, nullptr), r.stops) << r.what;
        EXPECT_EQ(kvn::W32SrcBkPt::addrBreakCallBack(0x10001010, srcCtx, proc, nullptr), r.stops) << r.what;
    }
    EXPECT_EQ(addrClient.hits, (std::vector<uint32_t>(3, 0x10001030)));
    EXPECT_EQ(srcClient.hits, (std::vector<uint32_t>(3, 0x10001010)));

    // A return from a function in progress runs through source breakpoints unasked.
    srcClient.answer = DbkShouldStop_STOP;
    auto* rff = new ReturnFromFunctionStandIn(proc);
    proc->evHndlrs->addHndlr(rff);
    EXPECT_EQ(kvn::W32SrcBkPt::addrBreakCallBack(0x10001010, srcCtx, proc, nullptr), 0);
    EXPECT_EQ(srcClient.hits.size(), 3u);
    proc->evHndlrs->delHndlr(rff, false);
    delete rff;

    // A process without client callbacks lets every thread run on.
    IDbkProcClntOps* ops = std::exchange(proc->callBacks, nullptr);
    EXPECT_EQ(kvn::W32Proc::addrBkPtBreakCallBack(0x10001030, addrCtx, proc, nullptr), 0);
    EXPECT_EQ(kvn::W32SrcBkPt::addrBreakCallBack(0x10001010, srcCtx, proc, nullptr), 0);
    proc->callBacks = ops;
    EXPECT_EQ(addrClient.hits.size(), 3u);
    EXPECT_EQ(srcClient.hits.size(), 3u);
}

}  // namespace
