// The Win64 kernel's build of the event handler manager: its own event codes and operations and
// the places where its manager behaves differently.
#include "EventFixtures.h"

namespace {

constexpr DbgEv_t CODE = DbgEv_WIN64_OS_EVENT;

class Win64Form : public EventTest {
protected:
    TestHndlr* completing(const std::string& name, bool callBack, bool deferred) {
        TestHndlr* h = hndlr(name, EvHndlrOp_WIN64_FCALL);
        h->doCallBack = callBack;
        h->onStart = [h, deferred, this](DbkRetVal& rv) {
            if (deferred) rv = h->deferredErrCond.setDeferred(s->deferredApiCounter);
            return EvHndlrState_COMPLETED;
        };
        return h;
    }
};

TEST_F(Win64Form, CodesAndOperations) {
    EXPECT_EQ(dbgEvCount, 15);
    EXPECT_EQ(mgr->registeredHndlrCalls.nElem(), 15);
    EXPECT_NE(mgr->callList(DbgEv_WIN64_OS_EVENT), nullptr);
    {
        AssertCapture asserts;
        EXPECT_EQ(mgr->callList(DbgEv_t(15)), nullptr);
        EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{"i < subVec->nUsed"}));
    }
    for (uint32_t op = 0; op <= 23; ++op)
        EXPECT_EQ(isThreadSpecificHndlr(EvHndlrOp_t(op)),
                  op == 8 || op == 9 || op == 10 || op == 11 || op == 13 || op == 19)
            << op;
}

TEST_F(Win64Form, CompletionOfANonDeferredCallIsNotReported) {
    TestHndlr* plain = completing("P", true, false);
    mgr->addHndlr(plain);
    setMark();
    mgr->dispatchEvents();
    EXPECT_TRUE(anyContains(linesSinceMark(), "apiComplete skipped for non-deferred api"));
    EXPECT_TRUE(client.completions.empty());
    EXPECT_EQ(s->lastErrInfo.errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(log.count("P deleted"), 1u);

    s->deferredApiCounter = 41;
    TestHndlr* deferred = completing("D", true, true);
    EXPECT_EQ(mgr->addHndlr(deferred).hr(), 0x6000002Au);
    mgr->dispatchEvents();
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errNum, 42);
    EXPECT_EQ(s->lastErrInfo.errNum, 42);
}

TEST_F(Win64Form, StartThatNeitherRunsNorCompletesIsReported) {
    AssertCapture asserts;
    TestHndlr* h = hndlr("A", EvHndlrOp_WIN64_RUN);
    h->onStart = [](DbkRetVal&) { return EvHndlrState_CANCELLED; };
    mgr->addHndlr(h);
    EXPECT_EQ(asserts.conditions().size(), 1u);
    EXPECT_FALSE(mgr->hndlrs.isOnList(h));
    EXPECT_FALSE(mgr->completedHndlrs.isOnList(h));
    mgr->dispatchEvents();
    EXPECT_EQ(log.count("A deleted"), 0u);
    delete h;
}

TEST_F(Win64Form, DispatchAndTraces) {
    TestHndlr* step = hndlr("S", EvHndlrOp_WIN64_INSTR_STEP_OVER, t1);
    TestHndlr* run = hndlr("R", EvHndlrOp_WIN64_RUN, t1);
    mgr->addHndlr(step);
    mgr->addHndlr(run);
    EXPECT_TRUE(mgr->registerHndlr(CODE, run, nullptr, nullptr, false));
    post(CODE, "e");
    setMark();
    mgr->dispatchEvents();
    auto lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "EvHndlrMgr::dispatchEvents(DbgEv_WIN64_OS_EVENT) dbkTid 0x0"));
    EXPECT_EQ(log.count("R advance e"), 1u);

    mgr->markThreadHndlrsComplete(t1);
    EXPECT_EQ(step->state, EvHndlrState_CANCELLED);
    EXPECT_EQ(run->state, EvHndlrState_ACTIVE);
    lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, " INSTR_STEP_OVER ACTIVE osTid 101"));
    EXPECT_TRUE(anyContains(lines, " RUN ACTIVE osTid 101"));

    FakeMemory mem;
    TestHndlr* bk = hndlr("B", EvHndlrOp_WIN64_EXEC_BKPT);
    mgr->addHndlr(bk);
    ASSERT_TRUE(mgr->registerHndlr(DbgEv_EXEC_BKPT, bk, nullptr, reinterpret_cast<void*>(0x1400010F0), false));
    ExecBkPt* bp = nullptr;
    bool isMemProt = false;
    setMark();
    EXPECT_TRUE(mgr->testBreakLoc(0x1400010F0, bp, isMemProt));
    EXPECT_TRUE(anyContains(linesSinceMark(), "testBreakLoc(0x400010f0) -> 1 bkPt 0x"));
    mgr->unregisterHndlr(DbgEv_EXEC_BKPT, bk, nullptr, reinterpret_cast<void*>(0x1400010F0));
    EXPECT_EQ(mem.at(0x1400010F0), FakeMemory::original(0x1400010F0));
}

}  // namespace
