// Event dispatch: the order in which registrations are offered events, the life of handlers and
// registrations around a dispatch, deferred completions and the initialisation handler.
#include <algorithm>
#include <cstdio>

#include "EventFixtures.h"

namespace {

constexpr DbgEv_t CODE = DbgEv_WMC_PROC_END;

using Calls = std::vector<std::string>;

class Dispatch : public EventTest {
protected:
    // A fresh manager with an empty log.
    void renew() {
        p->mgr = nullptr;
        mgr = std::make_unique<TestMgr>(p, log);
        p->mgr = mgr.get();
        take();
    }
    TestHndlr* started(const std::string& name, EvHndlrOp_t op = EvHndlrOp_RUN, IThread* thread = nullptr) {
        TestHndlr* h = hndlr(name, op, thread);
        mgr->addHndlr(h);
        return h;
    }
    void reg(TestHndlr* h, IThread* thread = nullptr, void* data = nullptr, bool defer = false) {
        EXPECT_TRUE(mgr->registerHndlr(CODE, h, thread, data, defer));
    }
};

TEST_F(Dispatch, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void()> run;  // sets up, takes the set-up calls away, acts
        Calls expected;
    };
    const Case cases[] = {
        {"newer registration is offered first; two consumers count two matches",
         [&] {
             reg(started("A"));
             reg(started("B"));
             post(CODE, "e");
             take();
             mgr->dispatchEvents();
         },
         {"B advance e", "A advance e", "deleted e matches 2"}},
        {"thread none and no client data match without an argument check",
         [&] {
             reg(started("A"));
             reg(started("B"), t1, reinterpret_cast<void*>(1));
             reg(started("C"), t2);
             post(CODE, "e", t1);
             take();
             mgr->dispatchEvents();
         },
         {"B checkCallArg", "B advance e", "A advance e", "deleted e matches 2"}},
        {"a refused argument check and another code do not match",
         [&] {
             TestHndlr* a = started("A");
             a->argAnswer = false;
             reg(a, nullptr, reinterpret_cast<void*>(1));
             EXPECT_TRUE(mgr->registerHndlr(DbgEv_WMC_EXCEPTION, started("B"), nullptr, nullptr, false));
             post(CODE, "e");
             take();
             mgr->dispatchEvents();
         },
         {"A checkCallArg", "unmatched e", "deleted e matches 0"}},
        {"an unconsumed event reaches handleUnmatchedEvent and is deleted",
         [&] {
             post(DbgEv_WMC_BREAK_OP, "e");
             mgr->dispatchEvents();
         },
         {"unmatched e", "deleted e matches 0"}},
        {"a completion event reaches the one-time hook",
         [&] {
             post(DbgEv_HNDLR_COMPLETION, "c");
             mgr->dispatchEvents();
         },
         {"oneTime c", "unmatched c", "deleted c matches 0"}},
        {"a handler that unregisters itself in advance sees no later event",
         [&] {
             TestHndlr* a = started("A");
             reg(a);
             a->onAdvance = [this, a](DbgEvent*) { mgr->unregisterHndlr(CODE, a, nullptr, nullptr); };
             post(CODE, "e1");
             post(CODE, "e2");
             take();
             mgr->dispatchEvents();
             EXPECT_TRUE(mgr->callList(CODE)->isEmpty());
             EXPECT_EQ(a->registeredCalls.nElem(), 0);
         },
         {"A advance e1", "deleted e1 matches 1", "unmatched e2", "deleted e2 matches 0"}},
        {"a deferred registration sees only the next event; an immediate one made in advance too",
         [&] {
             TestHndlr* a = started("A");
             TestHndlr* b = started("B");
             TestHndlr* c = started("C");
             reg(a);
             a->onAdvance = [this, b, c, first = true](DbgEvent*) mutable {
                 if (!first) return;
                 first = false;
                 reg(c);
                 reg(b, nullptr, nullptr, true);
             };
             post(CODE, "e1");
             post(CODE, "e2");
             take();
             mgr->dispatchEvents();
         },
         {"A advance e1", "deleted e1 matches 1", "B advance e2", "C advance e2", "A advance e2",
          "deleted e2 matches 3"}},
        {"a handler completed in advance is reported and deleted after the queue",
         [&] {
             TestHndlr* a = started("A");
             reg(a);
             reg(started("B"));
             a->onAdvance = [a](DbgEvent*) { a->state = EvHndlrState_COMPLETED; };
             post(CODE, "e1");
             post(CODE, "e2");
             take();
             mgr->dispatchEvents();
         },
         {"B advance e1", "A advance e1", "completion A", "deleted e1 matches 2", "B advance e2",
          "deleted e2 matches 1", "A deleted"}},
        {"a start answering COMPLETED is deleted by the next dispatch with an empty queue",
         [&] {
             TestHndlr* a = hndlr("A", EvHndlrOp_RUN);
             a->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
             mgr->addHndlr(a);
             EXPECT_EQ(take(), (Calls{"A start"}));
             EXPECT_EQ(mgr->findHndlr(EvHndlrOp_RUN, nullptr), nullptr);
             mgr->dispatchEvents();
         },
         {"A deleted"}},
        {"markThreadHndlrsComplete cancels a thread's INSTR_STEP and leaves its RUN",
         [&] {
             TestHndlr* step = started("S", EvHndlrOp_INSTR_STEP, t1);
             TestHndlr* run = started("R", EvHndlrOp_RUN, t1);
             started("O", EvHndlrOp_INSTR_STEP, t2);
             started("F", EvHndlrOp_RETURN_FROM_FUNC, t1);
             take();
             mgr->markThreadHndlrsComplete(t1);
             EXPECT_EQ(step->state, EvHndlrState_CANCELLED);
             EXPECT_EQ(mgr->findHndlr(EvHndlrOp_RUN, t1), run);
             EXPECT_EQ(mgr->findHndlr(EvHndlrOp_INSTR_STEP, t1), nullptr);
             EXPECT_NE(mgr->findHndlr(EvHndlrOp_INSTR_STEP, t2), nullptr);
         },
         {"S cancel", "completion S"}},
        {"cancelHndlr leaves a cancelled or completed handler alone",
         [&] {
             TestHndlr* a = started("A");
             TestHndlr* b = started("B");
             b->state = EvHndlrState_COMPLETED;
             take();
             mgr->cancelHndlr(a);
             mgr->cancelHndlr(a);
             mgr->cancelHndlr(b);
             EXPECT_EQ(a->state, EvHndlrState_CANCELLED);
             b->state = EvHndlrState_ACTIVE;
         },
         {"A cancel", "completion A"}},
        {"cancelHndlrs cancels every handler of the thread",
         [&] {
             started("A", EvHndlrOp_RUN, t1);
             started("B", EvHndlrOp_RUN, t2);
             started("C", EvHndlrOp_STMT_STEP, t1);
             take();
             mgr->cancelHndlrs(t1);
             EXPECT_EQ(mgr->findHndlr(EvHndlrOp_RUN, t2)->state, EvHndlrState_ACTIVE);
         },
         {"C cancel", "completion C", "A cancel", "completion A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        c.run();
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(Dispatch, ThreadSpecificOperations) {
    for (uint32_t op = 0; op <= 15; ++op)
        EXPECT_EQ(isThreadSpecificHndlr(EvHndlrOp_t(op)), op == 8 || op == 10 || op == 14) << op;
}

TEST_F(Dispatch, NewHandlerState) {
    EXPECT_TRUE(hndlr("A", EvHndlrOp_RUN)->doDelete);
    struct Case {
        EvHndlrState_t answer;
        bool active;
    } cases[] = {{EvHndlrState_ACTIVE, true},
                 {EvHndlrState_COMPLETED, false},
                 {EvHndlrState_CANCELLED, false},
                 {EvHndlrState_UNINITIALIZED, false}};
    for (const Case& c : cases) {
        TestHndlr* h = hndlr("A", EvHndlrOp_RUN);
        EXPECT_FALSE(h->doCallBack);
        EXPECT_EQ(h->state, EvHndlrState_UNINITIALIZED);
        h->onStart = [&c](DbkRetVal& rv) {
            rv = DbkRetVal(DbkErr_PROC_STOPPED, false);
            return c.answer;
        };
        EXPECT_EQ(mgr->addHndlr(h).hr(), 0xE000000Au);
        EXPECT_EQ(mgr->hndlrs.isOnList(h), c.active) << c.answer;
        EXPECT_EQ(mgr->completedHndlrs.isOnList(h), !c.active) << c.answer;
        EXPECT_EQ(h->state, c.active ? EvHndlrState_ACTIVE : EvHndlrState_UNINITIALIZED);
    }
}

// An evaluator that is busy until cleared.
class BusyEval : public BusyEvaluator {
public:
    bool isBusy() const override { return busy; }
    void clearBusy() override { busy = false; }
    const char* busyEvalTypeName() const override { return "OSTREL"; }
    bool busy = true;
};

TEST_F(Dispatch, DeferredCallCompletesOnce) {
    s->deferredApiCounter = 6;
    TestHndlr* a = hndlr("A", EvHndlrOp_FCALL);
    a->doCallBack = true;
    a->doDelete = false;
    BusyEval eval;
    a->onStart = [a, &eval, this](DbkRetVal& rv) {
        rv = a->deferredErrCond.setDeferred(s->deferredApiCounter);
        a->deferredErrCond.noteEvalBusy(&eval);
        return EvHndlrState_ACTIVE;
    };
    EXPECT_EQ(mgr->addHndlr(a).hr(), 0x60000007u);
    reg(a);
    a->onAdvance = [a](DbgEvent*) { a->state = EvHndlrState_COMPLETED; };

    mgr->dispatchEvents();
    EXPECT_TRUE(client.completions.empty());
    post(CODE, "e");
    mgr->dispatchEvents();
    mgr->dispatchEvents();

    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errNum, 7);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_DEFERRED));
    const DbkErrInfo& last = s->lastErrInfo;
    EXPECT_EQ(last.dbkErrInfoStructSize, client.completions[0].dbkErrInfoStructSize);
    EXPECT_EQ(last.errVal, client.completions[0].errVal);
    EXPECT_EQ(last.errCode, client.completions[0].errCode);
    EXPECT_EQ(last.errInfoTy, client.completions[0].errInfoTy);
    EXPECT_EQ(last.errNum, 7);
    EXPECT_FALSE(eval.busy);
    EXPECT_EQ(a->deferredErrCond.busyEval, nullptr);
    EXPECT_EQ(log.count("A deleted"), 0u);
    EXPECT_EQ(a->registeredCalls.nElem(), 0);
    EXPECT_TRUE(mgr->callList(CODE)->isEmpty());
    delete a;
}

TEST_F(Dispatch, CompletionWithoutCallBackOrClientIsSilent) {
    TestHndlr* quiet = hndlr("Q", EvHndlrOp_RUN);
    quiet->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
    mgr->addHndlr(quiet);
    mgr->dispatchEvents();
    EXPECT_TRUE(client.completions.empty());

    // A session without client callbacks gets no completion even for a call-back handler.
    IDbkSessionClntOps* saved = s->callBacks;
    s->callBacks = nullptr;
    TestHndlr* cb = hndlr("C", EvHndlrOp_RUN);
    cb->doCallBack = true;
    cb->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
    mgr->addHndlr(cb);
    mgr->dispatchEvents();
    s->callBacks = saved;
    EXPECT_TRUE(client.completions.empty());
    EXPECT_EQ(log.count("C deleted"), 1u);
}

// An initialisation handler that takes handlers over when told to.
class InitHndlr : public ProcInitEvHndlr {
public:
    InitHndlr(IProc* proc, CallLog& log) : ProcInitEvHndlr(proc, EvHndlrOp_PROC_DEFAULT), log(log) {}
    void cancel() override {}
    void advance(DbgEvent*) override {}
    EvHndlrState_t start(DbkRetVal&) override { return EvHndlrState_ACTIVE; }
    bool addHndlr(EvHndlr* h, DbkRetVal& rv) override {
        log.add("init addHndlr " + static_cast<TestHndlr*>(h)->name);
        if (takeOver) rv = DbkRetVal(DbkRet_DEFERRED, 3);
        return takeOver;
    }
    CallLog& log;
    bool takeOver = false;
};

TEST_F(Dispatch, InitialisationHandler) {
    InitHndlr init(p, log);
    TestHndlr* a = hndlr("A", EvHndlrOp_RUN);
    TestHndlr* b = hndlr("B", EvHndlrOp_RUN);
    DbkRetVal held = init.setDeferredHndlr(a);
    EXPECT_TRUE(held.isDeferred());
    EXPECT_EQ(held.apiCount(), uint32_t(a->deferredErrCond.errNum));
    EXPECT_EQ(init.setDeferredHndlr(b).hr(), 0xE0000003u);
    EXPECT_EQ(init.deferredHndlr, a);

    // While the initialisation handler takes handlers over, nothing else happens to them.
    mgr->procInitHndlr = &init;
    init.takeOver = true;
    EXPECT_EQ(mgr->addHndlr(b).hr(), 0x60000003u);
    EXPECT_EQ(take(), (Calls{"init addHndlr B"}));
    delete b;
    take();

    init.takeOver = false;
    init.execDeferredHndlr();
    EXPECT_EQ(take(), (Calls{"init addHndlr A", "A start"}));
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_RUN, nullptr), a);
    init.execDeferredHndlr();
    EXPECT_TRUE(take().empty());
    mgr->procInitHndlr = nullptr;
}

TEST_F(Dispatch, UnregistrationOfUnknownRecordChangesNothing) {
    TestHndlr* a = started("A");
    TestHndlr* b = started("B");
    reg(a);
    mgr->unregisterHndlr(CODE, b, nullptr, nullptr);
    mgr->unregisterHndlr(CODE, a, t1, nullptr);
    EXPECT_TRUE(mgr->inactiveCallParms.isEmpty());
    post(CODE, "e");
    take();
    mgr->dispatchEvents();
    EXPECT_EQ(take(), (Calls{"A advance e", "deleted e matches 1"}));
}

TEST_F(Dispatch, DestructionDeletesEverything) {
    TestHndlr* a = started("A");
    reg(a);
    reg(started("B"), nullptr, nullptr, true);
    mgr->unregisterHndlr(CODE, a, nullptr, nullptr);
    TestHndlr* c = hndlr("C", EvHndlrOp_RUN);
    c->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
    mgr->addHndlr(c);
    post(CODE, "e");
    take();
    p->mgr = nullptr;
    mgr.reset();
    Calls calls = take();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (Calls{"A deleted", "B deleted", "C deleted", "deleted e matches 0"}));
}

TEST_F(Dispatch, Traces) {
    TestHndlr* a = started("A");
    reg(a, t1);
    post(CODE, "e", t1);
    setMark();
    mgr->dispatchEvents();
    auto lines = linesSinceMark();
    char expected[64];
    std::snprintf(expected, sizeof expected, "EvHndlrMgr::dispatchEvents(DbgEv_WMC_PROC_END) dbkTid 0x%x",
                  unsigned(t1->dbkThreadIdValue()));
    EXPECT_TRUE(anyContains(lines, expected));
    EXPECT_TRUE(anyContains(lines, "HndlrCallParm::matches( DbgEv_WMC_PROC_END ) this 0x"));
    EXPECT_TRUE(anyContains(lines, "osTid 101 data 0x0"));
    EXPECT_TRUE(anyContains(lines, "HndlrCallParm::matches -> 1"));
    EXPECT_TRUE(anyContains(lines, "delCompletedHndlrs()"));

    mgr->unregisterHndlr(CODE, a, t1, nullptr);
    post(CODE, "e2");
    mgr->dispatchEvents();
    lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, " EvHndlrMgr::unregisterHndlr : op DbgEv_WMC_PROC_END  hndlr RUN(0x"));
    EXPECT_TRUE(anyContains(lines, "skipping inactive callParm "));
    EXPECT_TRUE(anyContains(lines, "cleanupCallParms: "));
    EXPECT_TRUE(anyContains(lines, "~HndlrCallParm() code DbgEv_WMC_PROC_END h "));

    TestHndlr* d = hndlr("D", EvHndlrOp_FCALL);
    d->onStart = [](DbkRetVal&) { return EvHndlrState_COMPLETED; };
    mgr->addHndlr(d);
    lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, " EvHndlrs::addHndlr( FCALL 0x"));
    EXPECT_TRUE(anyContains(lines, " ) -> COMPLETED, retval "));
    EXPECT_TRUE(anyContains(lines, "EvHndlrMgr::printHndlrs post addHndlr"));
    EXPECT_TRUE(anyContains(lines, " RUN ACTIVE osTid 0"));
}

}  // namespace
