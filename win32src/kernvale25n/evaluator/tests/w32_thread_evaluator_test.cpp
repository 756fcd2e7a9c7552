// A Win32 thread's current evaluator (only a 32-bit evaluator, else the process's default one), the
// evaluators' reset when the thread runs on unless a function call of theirs is under way, the end
// and release of an interpreted thread hosted on it, and the path and text helpers of the thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EvHndlr.h"
#include "FakeW32Debuggee.h"
#include "NatEvalFixtures.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace {

// A handler that stands for an evaluator's running function call.
class W32EvalTestCallHndlr : public kvn::EvHndlr {
public:
    explicit W32EvalTestCallHndlr(kvn::NatProc* p) : EvHndlr(kvn::EvHndlrOp_DEFAULT, p, false) {}
    int advance(kvn::DbgEvent&) override { return kvn::kEvNotHandled; }
    void cancel() override {}
    kvn::EvHndlrState_t start(DbkRetVal*) override { return state; }
};

class W32ThreadEvaluatorTest : public NatEvalHostTest {
protected:
    void SetUp() override {
        NatEvalHostTest::SetUp();
        if (HasFatalFailure()) return;
        savedApi = kvn::setNatDebugApi(&fake);
        tid = fake.addThread(0x401000);
    }
    void TearDown() override {
        kvn::setNatDebugApi(savedApi);
        NatEvalHostTest::TearDown();
    }
    kvn::W32Thread* newThread() {
        auto* t = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake.threadHandle(tid), tid, nullptr);
        proc->addThread(t);
        return t;
    }
    // A 32-bit evaluator of the process.
    kvn::NatEval32* processHost(DbkEvalTy_t ty) {
        kvn::NatEval32* e = boundHost(ty);
        proc->evaluators.append(e);  // the process's reference
        return e;
    }

    fakew32::FakeW32Debuggee fake;
    kvn::NatDebugApi* savedApi = nullptr;
    uint32_t tid = 0;
};

TEST_F(W32ThreadEvaluatorTest, TheCurrentEvaluatorIsA32BitOneOrTheProcessDefault) {
    proc->_initEvalTy = DbkEval_OSTREL;
    kvn::NatEval32* byDefault = processHost(DbkEval_OSTREL);
    kvn::NatEval32* other = processHost(DbkEval_KVC);
    auto* notA32BitOne = new TestEvaluator(proc, DbkEval_MS_C);
    proc->evaluators.append(notA32BitOne);
    kvn::W32Thread* t = newThread();
    EXPECT_EQ(t->getCurrEvaluator(), byDefault) << "a new thread takes the default";

    struct Row {
        const char* what;
        IEvaluator* asked;
        IEvaluator* current;
    };
    const Row rows[] = {
        {"another 32-bit evaluator", other, other},
        {"the same again", other, other},
        {"none", nullptr, byDefault},
        {"not a 32-bit evaluator", notA32BitOne, byDefault},
    };
    for (const Row& r : rows) {
        t->setCurrEvaluator(r.asked);
        EXPECT_EQ(t->getCurrEvaluator(), r.current) << r.what;
    }
    // A process whose default evaluator is not a 32-bit one gives none.
    proc->_initEvalTy = DbkEval_MS_C;
    t->setCurrEvaluator(nullptr);
    EXPECT_EQ(t->getCurrEvaluator(), nullptr);
    t->setCurrEvaluator(notA32BitOne);
    EXPECT_EQ(t->getCurrEvaluator(), nullptr);
}

TEST_F(W32ThreadEvaluatorTest, RunningOnResetsTheEvaluatorsUnlessAFunctionCallIsUnderWay) {
    kvn::NatEval32* e = processHost(DbkEval_OSTREL);
    kvn::W32Thread* t = newThread();
    W32EvalTestCallHndlr call(proc);
    struct Row {
        const char* what;
        kvn::EvHndlr* pending;
        long resets;
    };
    const Row rows[] = {
        {"no call", nullptr, 1},
        {"a call under way", &call, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        e->fcallHndlr = r.pending;
        t->markSuspended(DbkTSuspend_EVENT_REPORTED);
        t->callStack.collected = true;
        fakeCalls();
        t->markSuspended(DbkTSuspend_NOT_SUSPENDED);
        const std::vector<std::string> calls = fakeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "resetEvalInit"), r.resets);
        EXPECT_EQ(t->callStack.collected, r.pending != nullptr) << "the stack is collected anew";
    }
    e->fcallHndlr = nullptr;
}

TEST_F(W32ThreadEvaluatorTest, AnInterpretedThreadsEndIsToldAndWithReleaseItIsLetGo) {
    kvn::W32Thread* t = newThread();
    for (bool release : {false, true}) {
        SCOPED_TRACE(release);
        procClient.threadsGone.clear();
        auto* interp = new NatTestThread(*session, proc, session->newDbkThreadId(), tid);
        interp->threadState(DbkTState_STOPPED);
        interp->AddRef();  // the test's look after the end
        if (t->interpretedThread) t->interpretedThread->DbkRelease();
        t->interpretedThread = interp;
        t->interpThreadExit(release);
        EXPECT_EQ(interp->threadState(), DbkTState_NONE);
        EXPECT_EQ(procClient.threadsGone, std::vector<DbkThreadId_t>{interp->_dbkThreadId});
        EXPECT_EQ(t->interpretedThread, release ? nullptr : interp);
        EXPECT_EQ(interp->orphaned(), release);
        interp->Release();
    }
    EXPECT_TRUE(client.boxes.empty());
    t->interpThreadExit(true);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("interpretedThread"), std::string::npos);
    session->sessionAbort = false;
}

TEST_F(W32ThreadEvaluatorTest, ReleasingTheThreadLetsItsInterpretedThreadAndContextGo) {
    kvn::W32Thread* t = newThread();
    auto* interp = new NatTestThread(*session, proc, session->newDbkThreadId(), tid);
    interp->AddRef();
    t->interpretedThread = interp;
    kvn::W32TContext* ctx = t->context;
    ctx->AddRef();
    t->AddRef();
    proc->delThread(t, false);
    EXPECT_TRUE(interp->orphaned());
    EXPECT_EQ(t->interpretedThread, nullptr);
    EXPECT_EQ(t->context, nullptr);
    EXPECT_EQ(t->iGetContext(), nullptr);
    EXPECT_EQ(ctx->Release(), 0u) << "the thread's reference was given back";
    interp->Release();
    t->Release();
}

TEST(W32ThreadText, BaseNameAndCopy) {
    struct Row {
        const char* path;
        const char* base;
    };
    const Row rows[] = {
        {"C:\\app\\bin\\host.exe", "host.exe"},
        {"/usr/lib/x.so", "x.so"},
        {"dir/sub\\mixed.dll", "mixed.dll"},
        {"plain.exe", "plain.exe"},
        {"ends\\", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_STREQ(kvn::baseName(r.path), r.base) << r.path;
    const char* path = "dir\\name";
    EXPECT_EQ(kvn::baseName(path), path + 4) << "a pointer into the path itself";

    EXPECT_EQ(kvn::newStrCopy(nullptr), nullptr);
    const char text[] = "wait chain";
    char* copy = kvn::newStrCopy(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, text);
    EXPECT_STREQ(copy, text);
    delete[] copy;
}

}  // namespace
