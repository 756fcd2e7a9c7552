// Breakpoint hits in the fake debuggee's running threads: the address-break handler gets each
// breakpoint and each single step of its thread as the exception handling hands them on (a reduce
// event for the handler) and decides: the thread stops at the address, the event goes on to
// another handler, or the thread runs the covered instruction alone and goes on with the
// breakpoint back in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AddrBreakHndlr.h"
#include "ContinueParms.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "FakeW32Debuggee.h"
#include "NatEval32.h"
#include "NatProcFixtures.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifndef _WIN32
#include "FakeSceneProcTest.h"
#endif

namespace {

#ifndef _WIN32

// What a test's callbacks answer and how often they were called.
struct AbhHitCounter {
    int answer = 0;
    int calls = 0;
    // Set: the callback hands the event on to this handler with this data.
    kvn::AddrBreakHndlr* from = nullptr;
    kvn::EvHndlr* handOnTo = nullptr;
    uint32_t handOnData = 0;
};

int abhHitCallBack(uint32_t, void* context, kvn::NatProc*, kvn::NatThread*) {
    auto* c = static_cast<AbhHitCounter*>(context);
    ++c->calls;
    if (c->handOnTo) c->from->setReduceParm(c->handOnTo, c->handOnData);
    return c->answer;
}

// A handler that only receives what is handed on; it may name the address-break handler at which
// its function call returns.
class AbhHitTarget : public kvn::EvHndlr {
public:
    explicit AbhHitTarget(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_FCALL, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvHandled; }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return kvn::EvHndlrState_ACTIVE; }
    kvn::AddrBreakHndlr* returnBreak() override { return callReturn; }
    kvn::AddrBreakHndlr* callReturn = nullptr;
};

class AddrBreakHitTest : public FakeSceneProcTest {
protected:
    void TearDown() override {
        dropProc();
        // No assertion was reported on the way.
        for (const auto& box : client.boxes) ADD_FAILURE() << box.text;
        if (fake) kvn::setNatDebugApi(nullptr);
        FakeSceneProcTest::TearDown();
    }
    void dropProc() {
        if (eval) eval->DbkRelease();
        eval = nullptr;
        if (proc) proc->Release();
        proc = nullptr;
    }
    kvn::EvHndlrs& list() { return *proc->evHndlrs; }
    // The loop scene afresh with the counter's callback planted at its loop body, and the boundary
    // of the instruction behind it; null when the test cannot run.
    kvn::AddrBreakHndlr* freshLoop(AbhHitCounter& counter) {
        fake = std::make_unique<fakew32::FakeW32Debuggee>();
        dropProc();
        hooks.calls.clear();
        startAt(SCENE_LOOP);
        if (IsSkipped() || HasFatalFailure()) return nullptr;
        boundary = nextBoundary(addr(LOOP_BODY));
        if (!boundary) {
            skipWithoutObjdump();
            return nullptr;
        }
        return list().addAddrBreakHndlr(addr(LOOP_BODY), abhHitCallBack, &counter, nullptr, true);
    }
    void skipWithoutObjdump() { SKIP_OR_FAIL_MISSING("llvm-objdump"); }
    uint8_t byteAt(uint32_t a) {
        uint8_t b = 0;
        EXPECT_TRUE(fake->readProcessMemory(nullptr, a, &b, 1, nullptr));
        return b;
    }
    // The thread's next event, handed to h as the exception handling hands a breakpoint
    // (AT_BKPT) or the step over one (INSTR_STEP) to its handler.
    // The exception is a single step when osCode is 0 and the value is not AT_BKPT.
    int hit(kvn::AddrBreakHndlr* h, uint32_t reduceVal, uint32_t osCode = 0) {
        const kvn::W32DebugEvent os = next();
        EXPECT_EQ(os.dwDebugEventCode, kvn::kW32ExceptionEvent);
        if (!osCode) osCode = reduceVal == kvn::ReduceVal_AT_BKPT ? kvn::kW32Breakpoint : kvn::kW32SingleStep;
        EXPECT_EQ(os.u.Exception.ExceptionRecord.ExceptionCode, osCode);
        proc->pushBlockingThread(os.dwThreadId);
        proc->suspendedByEvent(os.dwThreadId);
        ev = std::make_unique<kvn::DbgEvent>();
        ev->iDbk = session;
        ev->reduce(nullptr, h, reduceVal, proc, thread);
        return h->advance(*ev);
    }
    // Takes the continue decisions queued for the process: how many let it run on.
    int takeContinues() {
        kvn::ContinueParms& cp = kvn::continueParmsOf(*session);
        kvn::ContinueParms::Pending p{};
        int n = 0;
        while (cp.popProcPendingApply(p)) n += p.contVal == kvn::ContVal_CONTINUE && p.proc == proc;
        return n;
    }
    // The event thread's apply of one continue: the debuggee runs on.
    void runOn() {
        EXPECT_EQ(takeContinues(), 1);
        proc->popBlockingThread();
        cont();
    }
    size_t stops() const { return hooks.named("holdNoContinue").size(); }
    // The second instruction boundary at or after from, as llvm-objdump lists the scene program.
    uint32_t nextBoundary(uint32_t from) {
        const std::string objdump = FAKE_W32_OBJDUMP;
        if (objdump.empty() || objdump.find("NOTFOUND") != std::string::npos) return 0;
        const std::vector<uint32_t> starts = fakeObjdumpStarts(from, from + 16);
        return starts.size() >= 2 ? starts[1] : 0;
    }
    // Steps the thread over h's breakpoint at a hit nobody stops at, and runs it on.
    void expectStepOver(kvn::AddrBreakHndlr* h) {
        EXPECT_EQ(byteAt(h->addr), h->savedByte) << "the byte pulled for the step";
        EXPECT_EQ(thread->stepOverInstrHndlr, h);
        EXPECT_TRUE(h->inStepOver);
        EXPECT_EQ(context(mainTid).EFlags & 0x100, 0x100u) << "the trap flag written back";
        EXPECT_EQ(context(mainTid).Eip, h->addr);
        runOn();
        EXPECT_EQ(hit(h, kvn::ReduceVal_INSTR_STEP), kvn::kEvHandled);
        EXPECT_EQ(thread->context->currIp(), boundary) << "one instruction ran";
        EXPECT_EQ(byteAt(h->addr), 0xCC) << "the breakpoint is back";
        EXPECT_EQ(thread->stepOverInstrHndlr, nullptr);
        EXPECT_FALSE(h->inStepOver);
        EXPECT_EQ(context(mainTid).EFlags & 0x100, 0u);
        runOn();
    }

    kvn::NatEval32* eval = nullptr;
    std::unique_ptr<kvn::DbgEvent> ev;
    uint32_t boundary = 0;
};

TEST_F(AddrBreakHitTest, ACallbackAnsweringNoStepsTheThreadOverTheInstructionAndItRunsOn) {
    AbhHitCounter counter;
    kvn::AddrBreakHndlr* h = freshLoop(counter);
    if (!h) return;
    ASSERT_TRUE(h->_isSet);
    cont();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
        EXPECT_EQ(counter.calls, round);
        expectStepOver(h);
    }
    expectExit(0x33);
    EXPECT_EQ(stops(), 0u);
}

TEST_F(AddrBreakHitTest, AStopLeavesTheThreadOnTheAddressWithTheBreakpointInPlace) {
    struct Case {
        const char* what;
        uint32_t maskBefore;  // 0: as the stop left it (unknown)
        uint32_t maskAfter;
    } const cases[] = {
        {"an unknown stop becomes a breakpoint stop", 0, DbkTStop_AT_BP},
        {"a known stop reason stays", DbkTStop_STEP_DONE, DbkTStop_STEP_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AbhHitCounter counter;
        counter.answer = 1;
        kvn::AddrBreakHndlr* h = freshLoop(counter);
        if (!h) return;
        const uint32_t at = h->addr;
        cont();
        if (c.maskBefore) {
            kvn::W32DebugEvent os = next();
            ASSERT_EQ(os.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
            proc->pushBlockingThread(os.dwThreadId);
            proc->suspendedByEvent(os.dwThreadId);
            thread->changeWhyStopped(c.maskBefore);
            ev = std::make_unique<kvn::DbgEvent>();
            ev->iDbk = session;
            ev->reduce(nullptr, h, kvn::ReduceVal_AT_BKPT, proc, thread);
            ASSERT_EQ(h->advance(*ev), kvn::kEvHandled);
        } else {
            ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
        }
        EXPECT_EQ(counter.calls, 1);
        EXPECT_EQ(thread->_stopMask, c.maskAfter);
        EXPECT_EQ(stops(), 1u) << "the process stays stopped";
        EXPECT_EQ(takeContinues(), 0);
        EXPECT_EQ(thread->context->currIp(), at) << "on the address, not behind the int3";
        EXPECT_EQ(byteAt(at), 0xCC);
        EXPECT_EQ(thread->stepOverInstrHndlr, nullptr);
    }
}

TEST_F(AddrBreakHitTest, AHandOnBeatsAStopInTheSameHit) {
    AbhHitCounter stopper, handOn;
    stopper.answer = 1;
    kvn::AddrBreakHndlr* h = freshLoop(stopper);
    if (!h) return;
    const uint32_t at = h->addr;
    AbhHitTarget target(proc);
    handOn.from = h;
    handOn.handOnTo = &target;
    handOn.handOnData = kvn::ReduceVal_STMT_FOUND;
    list().addAddrBreakHndlr(at, abhHitCallBack, &handOn, nullptr, true);
    cont();
    ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvReduced);
    EXPECT_EQ(stopper.calls, 1);
    EXPECT_EQ(handOn.calls, 1);
    ASSERT_EQ(ev->reduceEv.nInst, 2);
    const kvn::ReduceInstance* second = ev->reduceEv.first->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->fromHndlr, h);
    EXPECT_EQ(second->toHndlr, &target);
    EXPECT_EQ(second->reduceVal, uint32_t(kvn::ReduceVal_STMT_FOUND));
    EXPECT_EQ(stops(), 0u) << "the stop is dropped";
    EXPECT_EQ(takeContinues(), 0) << "the target decides";
    EXPECT_EQ(thread->context->currIp(), at);
    uint32_t data = 1;
    EXPECT_EQ(h->getReduceParm(&data), nullptr) << "used up by the hit";
}

TEST_F(AddrBreakHitTest, OnlyCallbacksForTheHittingThreadOrAnyThreadAreCalled) {
    AbhHitCounter forOther, forThis, forAny;
    forOther.answer = 1;
    kvn::AddrBreakHndlr* h = freshLoop(forAny);
    if (!h) return;
    auto* other = new NatTestThread(*session, proc, session->newDbkThreadId(), mainTid + 0x40);
    proc->addThread(other);
    list().addAddrBreakHndlr(h->addr, abhHitCallBack, &forOther, other, true);
    list().addAddrBreakHndlr(h->addr, abhHitCallBack, &forThis, thread, true);
    cont();
    ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
    EXPECT_EQ(forOther.calls, 0);
    EXPECT_EQ(forThis.calls, 1);
    EXPECT_EQ(forAny.calls, 1);
    EXPECT_EQ(stops(), 0u) << "the other thread's stop was not asked";
    expectStepOver(h);
}

TEST_F(AddrBreakHitTest, TheProgramsOwnInt3StopsItAsABreakpoint) {
    startAt(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    const uint32_t at = addr(SCENE_INT3);
    AbhHitCounter counter;
    kvn::AddrBreakHndlr* h = list().addAddrBreakHndlr(at, abhHitCallBack, &counter, nullptr, false);
    ASSERT_FALSE(h->_isSet);
    cont();
    ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
    EXPECT_EQ(counter.calls, 0);
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(stops(), 1u);
    EXPECT_EQ(takeContinues(), 0);
    EXPECT_EQ(thread->context->currIp(), at + 1) << "behind the program's own instruction";
    EXPECT_EQ(thread->stepOverInstrHndlr, nullptr);
}

TEST_F(AddrBreakHitTest, DuringAnEvaluatorsCallOnlyTheCallsReturnAddressReports) {
    struct Case {
        const char* what;
        bool callReturnsHere;
        int calls;
    } const cases[] = {
        {"a user breakpoint is stepped over silently", false, 0},
        {"the call's own return address reports", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AbhHitCounter counter;
        kvn::AddrBreakHndlr* h = freshLoop(counter);
        if (!h) return;
        const uint32_t at = h->addr;
        kvn::AddrBreakHndlr* elsewhere = list().addAddrBreakHndlr(at + 0x100, abhHitCallBack, &counter, nullptr, false);
        AbhHitTarget call(proc);
        call.callReturn = c.callReturnsHere ? h : elsewhere;
        eval = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        eval->fcallHndlr = &call;
        proc->fcallEval = eval;
        cont();
        ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
        EXPECT_EQ(counter.calls, c.calls);
        expectStepOver(h);
        proc->fcallEval = nullptr;
        eval->fcallHndlr = nullptr;
    }
}

TEST_F(AddrBreakHitTest, WaitingHandlersWakeOnePerStepOverOldestFirst) {
    AbhHitCounter counter;
    counter.answer = 1;
    kvn::AddrBreakHndlr* h = freshLoop(counter);
    if (!h) return;
    const uint32_t at = h->addr;
    AbhHitTarget older(proc), newer(proc);
    cont();
    ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
    ASSERT_EQ(stops(), 1u);
    counter.answer = 0;
    // A step handler drives the stopped thread on over the breakpoint; another waits as well.
    h->stepThreadOverBreak(thread, &older);
    h->pushStepOverHndlr(&newer);
    for (kvn::EvHndlr* woken : {static_cast<kvn::EvHndlr*>(&older), static_cast<kvn::EvHndlr*>(&newer)}) {
        EXPECT_EQ(byteAt(at), h->savedByte);
        runOn();
        ASSERT_EQ(hit(h, kvn::ReduceVal_INSTR_STEP), kvn::kEvReduced);
        ASSERT_EQ(ev->reduceEv.nInst, 2);
        EXPECT_EQ(ev->reduceEv.first->next->toHndlr, woken);
        EXPECT_EQ(ev->reduceEv.first->next->reduceVal, uint32_t(kvn::ReduceVal_INSTR_STEP));
        EXPECT_EQ(thread->context->currIp(), boundary);
        EXPECT_EQ(byteAt(at), 0xCC);
        EXPECT_EQ(takeContinues(), 0) << "the woken handler lets the thread go";
        thread->resume();
        runOn();
        ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
    }
    expectStepOver(h);
    expectExit(0x33);
    EXPECT_EQ(counter.calls, 3);
}

TEST_F(AddrBreakHitTest, AnyOtherEventOfTheSteppingThreadEndsItsStepOver) {
    struct Case {
        const char* what;
        uint32_t reduceVal;
        uint32_t ipBack;  // the instruction pointer moved back over an int3
    } const cases[] = {
        {"another reduce value", kvn::ReduceVal_STEP_OVER_ABH, 0},
        {"a breakpoint", kvn::ReduceVal_AT_BKPT, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AbhHitCounter counter;
        kvn::AddrBreakHndlr* h = freshLoop(counter);
        if (!h) return;
        const uint32_t at = h->addr;
        cont();
        ASSERT_EQ(hit(h, kvn::ReduceVal_AT_BKPT), kvn::kEvHandled);
        runOn();
        ASSERT_EQ(hit(h, c.reduceVal, kvn::kW32SingleStep), kvn::kEvHandled);
        EXPECT_EQ(counter.calls, 1) << "no callback for the step's end";
        EXPECT_FALSE(h->inStepOver);
        EXPECT_EQ(thread->stepOverInstrHndlr, nullptr);
        EXPECT_EQ(byteAt(at), 0xCC);
        EXPECT_EQ(thread->context->currIp(), boundary - c.ipBack);
        EXPECT_EQ(context(mainTid).EFlags & 0x100, 0u);
        EXPECT_EQ(takeContinues(), 1) << "the thread runs on";
    }
}

#endif

}  // namespace
