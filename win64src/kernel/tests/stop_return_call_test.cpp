// Stopping a running Win64 process, returning from the current function and the end of the
// evaluator's function calls, through a real session and the stand-in server.
#include <algorithm>

#include "HandlerFixture.h"
#include "W64ExecBkPtHndlr.h"
#include "W64FCallHndlr.h"
#include "W64ReturnHndlr.h"

namespace {

using namespace w64test::handlers;

TEST_F(HandlerTest, StopBeforeTheStartIsHandledIsNoStop) {
    start("startok");
    id = create("x");
    p = proc(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uint32_t(p->stop()), 0xE000000Au);
    EXPECT_TRUE(logged(PCntrlCmd_STOP_PROC).empty());
    EXPECT_FALSE(p->_stopRequested);
    // The handler that ended at once is gone with the next event, without a stop.
    event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
    EXPECT_EQ(mgr().findHndlr(EvHndlrOp_WIN64_PROC_STOP, nullptr), nullptr);
    EXPECT_TRUE(client.completions.empty());
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(HandlerTest, StopBreaksInAndEndsTheOtherThreadsReturns) {
    ASSERT_NE(started(), nullptr);
    osEvent(CREATE_THREAD_DEBUG_EVENT, 200, 0);
    // Thread 200 returns from its outermost function: it runs until something else stops it.
    stopHere();
    stack.frames = {{0x5000F00, 0x140001900}};
    EXPECT_TRUE(DbkRetVal(thread(200)->returnFromFunction()).isDeferred());
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    ASSERT_NE(mgr().findHndlr(EvHndlrOp_WIN64_RETURN, thread(200)), nullptr);

    clearLog();
    DbkRetVal rv(p->stop());
    ASSERT_TRUE(rv.isDeferred());
    auto stops = logged(PCntrlCmd_STOP_PROC);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].rec.cmdStopProc.dbkProcId, id);
    EXPECT_TRUE(p->_stopRequested);
    // The break-in's int3 arrives on a thread of its own.
    log.clear();
    client.completions.clear();
    osEvent(CREATE_THREAD_DEBUG_EVENT, 300, 0);
    exception(300, EXCEPTION_BREAKPOINT, 0x7FF000002001);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY, ProcEvent_NONE}));
    EXPECT_TRUE(hasLine("ntfyThread 2"));
    EXPECT_EQ(thread(300)->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(mgr().findHndlr(EvHndlrOp_WIN64_RETURN, thread(200)), nullptr);
    EXPECT_EQ(mgr().findHndlr(EvHndlrOp_WIN64_PROC_STOP, nullptr), nullptr);
    // Both the stop and the return complete for the client.
    std::vector<int32_t> completed;
    for (const DbkErrInfo& c : client.completions) completed.push_back(c.errNum);
    std::sort(completed.begin(), completed.end());
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed[1], int32_t(rv.apiCount()));
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(HandlerTest, ReturnByCallCount) {
    struct Case {
        std::vector<FakeStack::Frame> frames;
        bool deferred;
        bool runs;
        std::vector<std::pair<uint64_t, uint8_t>> writes;
    };
    const Case cases[] = {
        // No frames, and the thread's scan finds none: done at once, the process stays stopped.
        {{}, false, false, {}},
        {{{0x5000F00, 0x140001900}}, true, true, {}},
        // The caller's frame: an int3 at the return address.
        {{{0x5000E00, 0x140001900}, {0x5000F00, 0x140001A10}, {0x5001000, 0x140001B20}},
         true,
         true,
         {{0x140001A10, 0xCC}}},
        // A caller without return address or frame: nothing to wait for.
        {{{0x5000E00, 0x140001900}, {0x5000F00, 0}}, false, false, {}},
    };
    ASSERT_NE(started(), nullptr);
    for (const Case& c : cases) {
        stopHere();
        stack.frames = c.frames;
        client.completions.clear();
        DbkRetVal rv(thread(100)->returnFromFunction());
        EXPECT_EQ(rv.isDeferred(), c.deferred) << c.frames.size();
        if (!c.deferred) {
            EXPECT_TRUE(rv.isOk()) << c.frames.size();
        }
        EXPECT_EQ(hasLine("run"), c.runs) << c.frames.size();
        EXPECT_EQ(writes(), c.writes) << c.frames.size();
        EXPECT_EQ(eventStates(), c.runs ? std::vector<uint32_t>{ProcEvent_ANY} : std::vector<uint32_t>{})
            << c.frames.size();
        if (c.runs) {
            // Something else stops the thread: the return ends with it.
            p->startUpInt3Continued = true;
            exception(100, EXCEPTION_BREAKPOINT, 0x140001801);
            EXPECT_EQ(mgr().findHndlr(EvHndlrOp_WIN64_RETURN, thread(100)), nullptr);
            EXPECT_EQ(client.completions.size(), 1u);
        }
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(HandlerTest, ReturnStopsOnlyInTheCallersFrame) {
    ASSERT_NE(started(), nullptr);
    // The thread stands on a user breakpoint: it steps off it alone before the process runs.
    auto* user = new W64ExecBkPtHndlr(*p, nullptr, &bkPtClient, DbkTStop_AT_BP);
    mgr().addHndlr(user);
    ASSERT_TRUE(user->addAddr(0x140001800));
    hitInt3(100, 0x140001800);
    stack.frames = {{0x5000E00, 0x140001800}, {0x5000F00, 0x140001901}, {0x5001000, 0x140001B20}};
    clearLog();
    DbkRetVal rv(thread(100)->returnFromFunction());
    ASSERT_TRUE(rv.isDeferred());
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID}));
    singleStep(100, 0x140001801);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID, ProcEvent_ANY}));
    EXPECT_TRUE(client.completions.empty());
    // A second request while this one runs.
    EXPECT_EQ(uint32_t(thread(100)->returnFromFunction()), 0xE0000003u);

    // A deeper activation of the caller reaches the return address first: it goes on.
    clearLog();
    Regs deeper;
    deeper.rsp = 0x5000C00;
    hitInt3(100, 0x140001901, deeper);
    EXPECT_TRUE(client.completions.empty());
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID}));
    singleStep(100, 0x140001902);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ONE_TID, ProcEvent_ANY}));
    EXPECT_NE(mgr().findBkPt(0x140001901), nullptr);

    // Ours: stopped in the caller, the client's call completes and the int3 is pulled.
    clearLog();
    Regs ours;
    ours.rsp = 0x5000F00;
    hitInt3(100, 0x140001901, ours);
    EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_NONE}));
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errNum, int32_t(rv.apiCount()));
    EXPECT_EQ(mgr().findBkPt(0x140001901), nullptr);
    EXPECT_EQ(writes(), (std::vector<std::pair<uint64_t, uint8_t>>{{0x140001901, 0x01}}));
    EXPECT_EQ(thread(100)->contextRegs()->r64.rip, 0x140001901u);
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(HandlerTest, ReturnRefusedWhileTheThreadRunsOrWithoutAnInt3) {
    ASSERT_NE(started(), nullptr);
    stack.frames = {{0x5000E00, 0x140001900}, {0x5000F00, 0x140001A10}};
    EXPECT_EQ(uint32_t(thread(100)->returnFromFunction()), 0xE0000003u);
    stopHere();
    stack.frames = {{0x5000E00, 0x140001900}, {0x5000F00, 0x71000}};
    DbkRetVal rv(thread(100)->returnFromFunction());
    EXPECT_TRUE(rv.isErr());
    EXPECT_FALSE(hasLine("run"));
    EXPECT_TRUE(eventStates().empty());
    EXPECT_TRUE(asserts.messages.empty());
}

class FCallTest : public HandlerTest {
protected:
    // A call from thread 100 whose wrapper returns to 0x140002000 or, after a raise, arrives
    // at 0x140002100.
    W64FCallHndlr* call(uint64_t catchAddr = 0x140002100) {
        stopHere();
        auto* h = new W64FCallHndlr(*p, *thread(100), 0x140002000, catchAddr, nullptr);
        DbkRetVal rv = mgr().addHndlr(h);
        EXPECT_TRUE(rv.isOk());
        EXPECT_TRUE(p->fCallPending());
        EXPECT_FALSE(p->fCallAborted());
        p->applyStopOrContinue();
        clearLog();
        log.clear();
        return h;
    }
};

TEST_F(FCallTest, TheCallEndsAtTheCallSiteOrTheCatchAddress) {
    struct Case {
        uint64_t at;
        bool aborted;
        uint64_t rcx, rax, rdx;
    };
    const Case cases[] = {
        {0x140002000, false, 0, 0x55, 0x66},
        {0x140002100, true, 0xFFFFFFFF, 0, 0},
    };
    ASSERT_NE(started(), nullptr);
    for (const Case& c : cases) {
        W64FCallHndlr* h = call();
        EXPECT_EQ(h->getCallSiteAddr(), 0x140002000u);
        ASSERT_NE(mgr().findBkPt(0x140002000), nullptr);
        ASSERT_NE(mgr().findBkPt(0x140002100), nullptr);
        Regs r;
        r.rcx = 0x1234;
        r.rax = 0x55;
        r.rdx = 0x66;
        hitInt3(100, c.at, r);
        RegState* regs = thread(100)->contextRegs();
        ASSERT_NE(regs, nullptr);
        EXPECT_EQ(regs->r64.rcx, c.rcx) << std::hex << c.at;
        EXPECT_EQ(regs->r64.rax, c.rax) << std::hex << c.at;
        EXPECT_EQ(regs->r64.rdx, c.rdx) << std::hex << c.at;
        EXPECT_EQ(thread(100)->_stopMask, uint32_t(DbkTStop_FCALL_RETURN));
        EXPECT_EQ(p->fCallAborted(), c.aborted);
        EXPECT_FALSE(p->fCallPending());
        EXPECT_EQ(mgr().findHndlr(EvHndlrOp_WIN64_FCALL, thread(100)), nullptr);
        // Both int3s are gone with the call.
        EXPECT_EQ(mgr().findBkPt(0x140002000), nullptr);
        EXPECT_EQ(mgr().findBkPt(0x140002100), nullptr);
        // Waiting without a thread: no thread is let go; the waiting evaluation decides.
        EXPECT_TRUE(logged(PCntrlCmd_THREAD_SET_CONT_PARM).empty());
        EXPECT_EQ(eventStates(), (std::vector<uint32_t>{ProcEvent_ANY}));
    }
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(FCallTest, WithoutACatchAddressOnlyTheCallSiteIsPlanted) {
    ASSERT_NE(started(), nullptr);
    call(0);
    EXPECT_NE(mgr().findBkPt(0x140002000), nullptr);
    EXPECT_EQ(mgr().findBkPt(0), nullptr);
    hitInt3(100, 0x140002000);
    EXPECT_FALSE(p->fCallAborted());
    EXPECT_FALSE(p->fCallPending());
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(FCallTest, CancellingOrAFailedRunAbortsTheCall) {
    ASSERT_NE(started(), nullptr);
    W64FCallHndlr* h = call();
    thread(100)->contextRegs()->r64.rcx = 0x1234;
    mgr().cancelHndlr(h);
    EXPECT_EQ(h->state, EvHndlrState_COMPLETED);
    EXPECT_TRUE(p->fCallAborted());
    EXPECT_FALSE(p->fCallPending());
    EXPECT_EQ(thread(100)->contextRegs()->r64.rcx, 0u);
    mgr().dispatchEvents();
    EXPECT_EQ(mgr().findBkPt(0x140002000), nullptr);

    // No run can start: the call is over before it began.
    stopHere();
    makers.runAvailable = false;
    auto* failing = new W64FCallHndlr(*p, *thread(100), 0x140002000, 0x140002100, nullptr);
    DbkRetVal rv = mgr().addHndlr(failing);
    EXPECT_TRUE(rv.isErr());
    EXPECT_EQ(failing->state, EvHndlrState_COMPLETED);
    EXPECT_TRUE(p->fCallAborted());
    EXPECT_FALSE(p->fCallPending());
    EXPECT_TRUE(asserts.messages.empty());
}

}  // namespace
