// The user breakpoint handlers of a Win64 process: int3 breakpoints at one or more addresses and
// data watches in the debug registers, each asking the client whether the process stops, through
// a real session and the stand-in server.
#include "HandlerFixture.h"
#include "IAddrBkPt.h"
#include "W64ExecBkPtHndlr.h"
#include "W64FCallHndlr.h"
#include "W64HwBkPtHndlr.h"

namespace {

using namespace w64test::handlers;

class BreakpointTest : public HandlerTest {
protected:
    W64ExecBkPtHndlr* int3s(std::initializer_list<uint64_t> addrs) {
        auto* h = new W64ExecBkPtHndlr(*p, nullptr, &bkPtClient, DbkTStop_AT_BP);
        EXPECT_TRUE(mgr().addHndlr(h).isOk());
        for (uint64_t a : addrs) EXPECT_TRUE(h->addAddr(a));
        clearLog();
        return h;
    }
    IDbkThread* exported(DWORD osTid) { return static_cast<IDbkThread*>(thread(osTid)); }
};

TEST_F(BreakpointTest, Int3HitAsksTheClientAndStopsWithTheHandlersMask) {
    ASSERT_NE(started(), nullptr);
    auto* h = new W64ExecBkPtHndlr(*p, nullptr, &bkPtClient, DbkTStop_AT_BP);
    EXPECT_TRUE(mgr().addHndlr(h).isOk());
    EXPECT_EQ(h->state, EvHndlrState_ACTIVE);
    ASSERT_TRUE(h->addAddr(0x140001523));
    ASSERT_TRUE(h->addAddr(0x140001600));
    EXPECT_EQ(h->nAddrs, 2);
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint8_t>>{{0x140001523, 0xCC}, {0x140001600, 0xCC}}));

    for (uint64_t at : {0x140001600ull, 0x140001523ull}) {
        clearLog();
        log.clear();
        bkPtClient.hits.clear();
        hitInt3(100, at);
        ASSERT_EQ(bkPtClient.hits.size(), 1u) << std::hex << at;
        EXPECT_EQ(bkPtClient.hits[0].addr, at);
        EXPECT_EQ(bkPtClient.hits[0].thread, exported(100));
        EXPECT_EQ(bkPtClient.hits[0].preset, DbkShouldStop_STOP);
        EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
        EXPECT_EQ(thread(100)->_stopMask, uint32_t(DbkTStop_AT_BP));
        EXPECT_EQ(thread(100)->contextRegs()->r64.rip, at);
        // Let it go: the thread steps off the int3 alone, then every thread runs.
        clearLog();
        EXPECT_TRUE(DbkRetVal(p->run()).isDeferred());
        singleStep(100, at + 1);
        EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID, ProcEvent_ANY}));
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(BreakpointTest, Int3ThatIsNotToStopStepsOffAndResumesEveryThread) {
    ASSERT_NE(started(), nullptr);
    osEvent(CREATE_THREAD_DEBUG_EVENT, 200, 0);
    int3s({0x140001523});
    bkPtClient.answer = DbkShouldStop_RESUME;
    hitInt3(100, 0x140001523);
    ASSERT_EQ(bkPtClient.hits.size(), 1u);
    EXPECT_EQ(bkPtClient.hits[0].preset, DbkShouldStop_STOP);
    EXPECT_TRUE(hasLine("run"));
    // Only the thread on the int3 runs, for one instruction.
    auto conts = logged(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.osTid, 100);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.contVal, uint32_t(OSCont_SINGLE_STEP));
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID}));
    clearLog();
    singleStep(100, 0x140001524);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    EXPECT_EQ(logged(PCntrlCmd_THREAD_SET_CONT_PARM).size(), 2u);
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(BreakpointTest, DuringAFunctionCallAUserInt3NeitherAsksNorStops) {
    ASSERT_NE(started(), nullptr);
    int3s({0x140001523});
    stopHere();
    auto* call = new W64FCallHndlr(*p, *thread(100), 0x140002000, 0, nullptr);
    EXPECT_TRUE(mgr().addHndlr(call).isOk());
    p->applyStopOrContinue();
    clearLog();
    log.clear();
    hitInt3(100, 0x140001523);
    EXPECT_TRUE(bkPtClient.hits.empty());
    EXPECT_TRUE(hasLine("run"));
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID}));
    EXPECT_TRUE(p->fCallPending());
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(BreakpointTest, ClientStartingACallingEvaluationGetsNoStop) {
    ASSERT_NE(started(), nullptr);
    int3s({0x140001523});
    // The client evaluates a function call from inside whenOccurs, and answers "stop".
    bkPtClient.hook = [&] {
        EXPECT_TRUE(mgr().addHndlr(new W64FCallHndlr(*p, *thread(100), 0x140002000, 0, nullptr)).isOk());
    };
    hitInt3(100, 0x140001523);
    ASSERT_EQ(bkPtClient.hits.size(), 1u);
    // The call's run steps the thread off the int3 first, then the call runs on.
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID}));
    EXPECT_TRUE(p->fCallPending());
    singleStep(100, 0x140001524);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID, ProcEvent_ANY}));
    EXPECT_TRUE(p->fCallPending());
    EXPECT_EQ(bkPtClient.hits.size(), 1u);
    hitInt3(100, 0x140002000);
    EXPECT_FALSE(p->fCallPending());
    EXPECT_FALSE(p->fCallAborted());
    EXPECT_EQ(thread(100)->_stopMask, uint32_t(DbkTStop_FCALL_RETURN));
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(BreakpointTest, AddressesComeAndGoAndCancellingPullsTheRest) {
    ASSERT_NE(started(), nullptr);
    W64ExecBkPtHndlr* h = int3s({0x140001523, 0x140001645});
    // Memory that cannot be written takes no int3.
    EXPECT_FALSE(h->addAddr(0x71000));
    EXPECT_EQ(h->nAddrs, 2);
    EXPECT_EQ(mgr().findBkPt(0x71000), nullptr);
    // The stand-in's byte at an address is its low byte: that is what goes back.
    clearLog();
    h->delAddr(0x140001523);
    EXPECT_EQ(h->nAddrs, 1);
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint8_t>>{{0x140001523, 0x23}}));
    EXPECT_EQ(mgr().findBkPt(0x140001523), nullptr);
    // An int3 held by another handler too stays until both have let it go.
    auto* other = new W64ExecBkPtHndlr(*p, nullptr, &bkPtClient, DbkTStop_AT_BP);
    mgr().addHndlr(other);
    ASSERT_TRUE(other->addAddr(0x140001645));
    clearLog();
    mgr().cancelHndlr(h);
    EXPECT_EQ(h->state, EvHndlrState_COMPLETED);
    mgr().dispatchEvents();
    EXPECT_TRUE(writes().empty());
    ASSERT_NE(mgr().findBkPt(0x140001645), nullptr);
    mgr().cancelHndlr(other);
    mgr().dispatchEvents();
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint8_t>>{{0x140001645, 0x45}}));
    EXPECT_EQ(mgr().findBkPt(0x140001645), nullptr);
    EXPECT_TRUE(asserts.messages.empty());
}

class WatchTest : public HandlerTest {
protected:
    void TearDown() override {
        if (watch) {
            p->dbgRegsMgr.delBkPt(watch);
            watch->DbkRelease();
        }
        HandlerTest::TearDown();
    }
    // A 4-byte write watch at 0x1000 with its handler (for any thread, or one).
    W64HwBkPtHndlr* watched(W64Thread* only = nullptr) {
        watch = new IAddrBkPt(0x1000, DbkMemAcc_WRITE, 4, &bkPtClient, nullptr);
        EXPECT_TRUE(p->dbgRegsMgr.addBkPt(watch));
        auto* h = new W64HwBkPtHndlr(*p, watch, only);
        EXPECT_TRUE(mgr().addHndlr(h).isOk());
        EXPECT_EQ(h->state, EvHndlrState_ACTIVE);
        return h;
    }
    void dr6(const char* value) { SetEnvironmentVariableA("BREVSRV_STANDIN_DR6", value); }
    IAddrBkPt* watch = nullptr;
};

TEST_F(WatchTest, AWatchThatFiredAsksTheClientAndStopsOrGoesOn) {
    struct Case {
        const char* name;
        bool inCall;
        DbkShouldStop_t answer;
        uint32_t eflags;
        bool stops;
    };
    const Case cases[] = {
        {"stop", false, DbkShouldStop_STOP, 0, true},
        {"stop during a call", true, DbkShouldStop_STOP, 0, true},
        {"go on", false, DbkShouldStop_RESUME, 0, false},
        // With the trace flag the single step is also an instruction step, which nobody claims.
        {"go on while stepping", false, DbkShouldStop_RESUME, 0x100, false},
    };
    ASSERT_NE(started(), nullptr);
    watched();
    dr6("1");
    for (const Case& c : cases) {
        p->fCallPending(c.inCall);
        bkPtClient.answer = c.answer;
        bkPtClient.hits.clear();
        clearLog();
        log.clear();
        Regs r;
        r.eflags = c.eflags;
        singleStep(100, 0x140001700, r);
        ASSERT_EQ(bkPtClient.hits.size(), 1u) << c.name;
        EXPECT_EQ(bkPtClient.hits[0].addr, 0x140001700u) << c.name;
        EXPECT_EQ(bkPtClient.hits[0].thread, static_cast<IDbkThread*>(thread(100))) << c.name;
        EXPECT_EQ(bkPtClient.hits[0].preset, DbkShouldStop_STOP) << c.name;
        EXPECT_TRUE(watch->occurDetails.wasWrite) << c.name;
        EXPECT_EQ(eventStates(), (std::vector<uint32_t>{c.stops ? ProcEvent_NONE : ProcEvent_ANY})) << c.name;
        if (c.stops) {
            EXPECT_EQ(thread(100)->_stopMask, uint32_t(DbkTStop_AT_BP)) << c.name;
            p->fCallPending(false);
            p->run();
        }
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(WatchTest, MoreThanOneHitBitIsNoWatchAndAThreadBoundWatchIgnoresOthers) {
    ASSERT_NE(started(), nullptr);
    osEvent(CREATE_THREAD_DEBUG_EVENT, 200, 0);
    watched(thread(200));
    // DR6 names two watches: nobody is asked, the plain single step resumes the process.
    dr6("3");
    singleStep(100, 0x140001700);
    EXPECT_TRUE(bkPtClient.hits.empty());
    EXPECT_TRUE(hasLine("run"));
    // The watch fires in thread 200, its thread.
    dr6("1");
    clearLog();
    singleStep(200, 0x140001710);
    ASSERT_EQ(bkPtClient.hits.size(), 1u);
    EXPECT_EQ(bkPtClient.hits[0].thread, static_cast<IDbkThread*>(thread(200)));
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(WatchTest, CancellingOnlyEndsTheHandler) {
    ASSERT_NE(started(), nullptr);
    W64HwBkPtHndlr* h = watched();
    mgr().cancelHndlr(h);
    EXPECT_NE(h->state, EvHndlrState_ACTIVE);
    mgr().dispatchEvents();
    // The watch itself is the breakpoint's: still in its slot.
    EXPECT_EQ(p->dbgRegsMgr.bkPts[0], watch);
    EXPECT_TRUE(asserts.messages.empty());
}

}  // namespace
