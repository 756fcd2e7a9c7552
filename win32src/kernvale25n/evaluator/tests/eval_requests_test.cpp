// A stopped thread's evaluations through its evaluator's own thread: evaluate, modify and
// evalCondition, the choice of evaluator, the answers without one or without a debuggee, and the
// function-call sessions a calling evaluation opens, resumed by a stand-in for the handler that
// runs the calls.
#include "NatEvalRequestFixtures.h"

namespace {

TEST_F(EvalRequestsTest, EvaluateRunsOnTheEvaluatorThreadAndCutsItsTexts) {
    struct Case {
        uint32_t resultSize, typeSize;
        const char *result, *type;
    } cases[] = {
        {64, 64, "12345", "integer"},
        {3, 5, "12", "inte"},
        {1, 1, "", ""},
    };
    fakeScript().resultText = "12345";
    fakeScript().typeText = "integer";
    fakeScript().returnCode = 5;
    fakeScript().resultAddr = 0x00401234;
    for (const Case& c : cases) {
        Outputs o;
        EXPECT_EQ(evaluate(o, c.resultSize, c.typeSize), 0u) << c.resultSize;
        EXPECT_STREQ(o.result, c.result);
        EXPECT_STREQ(o.type, c.type);
        EXPECT_EQ(o.rc, 5);
        EXPECT_EQ(o.canModify, 1);
        EXPECT_EQ(o.size, 4);
        EXPECT_EQ(o.addr.form, DAF_32);
        EXPECT_EQ(o.addr.u.a32.off, 0x00401234u);
        EXPECT_EQ(host->args.busy, 0u);
    }
    EXPECT_NE(reqScript.ranOn, std::this_thread::get_id());
    EXPECT_NE(reqScript.ranOn, std::thread::id{});
    EXPECT_EQ(reqScript.table, static_cast<dbeval32::DbEval32ClntOps*>(host));
}

TEST_F(EvalRequestsTest, APositionInALinkUnitUsesThatUnitsEvaluator) {
    ReqCallingHost* other = newHost();
    proc->codePosMap.addLinkUnitMapping(other, 2, 77);
    struct Case {
        CodePos pos;
        dbeval32::DbEval32ClntOps* expected;
    } cases[] = {
        {{0, 0, 77}, host},
        {{3, 10, 77}, other},
        {{0, 12, 77}, other},
    };
    for (const Case& c : cases) {
        Outputs o;
        reqScript.table = nullptr;
        EXPECT_EQ(evaluate(o, 64, 64, c.pos), 0u);
        EXPECT_EQ(reqScript.table, c.expected) << c.pos.file_index << "," << c.pos.line_no;
    }
    proc->codePosMap.delLinkUnitMapping(other, 2);
    other->DbkRelease();
}

TEST_F(EvalRequestsTest, WithoutEvaluatorOrDebuggeeNothingReachesTheEvaluator) {
    NatTraceCapture trace;
    // No debuggee: the outputs say so.
    proc->_procState = DbkPState_NONE;
    Outputs o;
    EXPECT_EQ(evaluate(o, 3), reqEvalFailed);
    EXPECT_STREQ(o.result, "??");
    EXPECT_EQ(o.canModify, 0);
    EXPECT_EQ(o.size, 0);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.addr.form, DAF_32);
    EXPECT_EQ(o.addr.u.a32.off, 0u);
    EXPECT_TRUE(reqTraceHas(trace.lines(), "Eval while no process"));
    EXPECT_TRUE(client.boxes.empty());
    proc->_procState = DbkPState_MAPPED;
    // modify and evalCondition without an evaluator.
    thread->setCurrEvaluator(nullptr);
    char text[] = "3";
    char out[16] = "unset";
    int32_t rc = -1;
    EXPECT_EQ(uint32_t(thread->modify(text, out, sizeof out, &rc)), reqEvalFailed);
    EXPECT_EQ(uint32_t(thread->evalCondition(text, out, sizeof out, &rc)), reqEvalFailed);
    EXPECT_STREQ(out, "unset");
    EXPECT_TRUE(reqTraceHas(trace.lines(), " ERROR: appropriate evaluator not available"));
    // No evaluator at all: traced, the same answer, and nothing asserts (the session goes on).
    Outputs none;
    EXPECT_EQ(evaluate(none, 64), reqEvalFailed);
    EXPECT_STREQ(none.result, "????");
    EXPECT_EQ(none.size, 0);
    EXPECT_EQ(none.addr.form, DAF_32);
    EXPECT_TRUE(client.boxes.empty());
    EXPECT_TRUE(reqTraceHas(trace.lines(), "primary evaluator failed to load"));
    EXPECT_EQ(reqScript.ranOn, std::thread::id{}) << "the evaluator was called";
}

TEST_F(EvalRequestsTest, ModifyAndConditionAnswerTheirTextAndResult) {
    fakeScript().modifyText = "seven";
    fakeScript().modifyCode = 2;
    fakeScript().conditionErr = "bad condition";
    fakeScript().conditionCode = 1;
    struct Case {
        bool isModify;
        uint32_t size;
        const char* text;
        int32_t rc;
        const char* logged;
    } cases[] = {
        {true, 16, "seven", 2, "modify 7"},
        {true, 4, "sev", 2, "modify 7"},
        {false, 16, "bad condition", 1, "evalCondition 7"},
        {false, 4, "bad", 1, "evalCondition 7"},
    };
    for (const Case& c : cases) {
        char text[] = "7";
        char out[16] = "unset";
        int32_t rc = -1;
        fakeCalls();
        uint32_t hr = reqGuarded([&] {
            return uint32_t(c.isModify ? thread->modify(text, out, c.size, &rc)
                                       : thread->evalCondition(text, out, c.size, &rc));
        });
        EXPECT_EQ(hr, 0u) << c.logged;
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(rc, c.rc);
        bool logged = false;
        for (const std::string& l : fakeCalls()) logged = logged || l == c.logged;
        EXPECT_TRUE(logged) << c.logged;
        EXPECT_EQ(host->args.busy, 0u);
    }
}

TEST_F(EvalRequestsTest, ACallingEvaluationIsDeferredUntilTheCallReturns) {
    struct Case {
        bool callReturnMark;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        reqScript = ReqCallScript{};
        reqScript.thread = thread;
        reqScript.nStarts = 1;
        reqScript.call = true;
        thread->_stopMask = DbkTStop_STEP_DONE;
        thread->_threadState = DbkTState_STOPPED;
        Outputs o;
        uint32_t hr = evaluate(o);
        EXPECT_EQ(hr & 0xF0000000u, 0x60000000u) << std::hex << hr;
        EXPECT_EQ(hr, host->args.deferredRet.hr());
        EXPECT_EQ(host->handlerRuns, 1);
        EXPECT_EQ(reqScript.starts[0], reqLoaderBreak);
        EXPECT_EQ(host->returnsTo, reqLoaderBreak);
        EXPECT_EQ(host->args.callAddr, reqSafeCallPage) << "a call of address 0 runs the safe-call routine";
        EXPECT_EQ(reqScript.stopMaskInCall, uint32_t(DbkTStop_AT_BP));
        EXPECT_EQ(proc->fcallEval, host);
        EXPECT_TRUE(procHandlers().isHndlr(host->fcallHndlr));
        // A second request while the first waits is nested and leaves it alone.
        fakeCalls();
        Outputs second;
        EXPECT_EQ(evaluate(second), reqNested);
        EXPECT_STREQ(second.result, "unset");
        EXPECT_TRUE(fakeCalls().empty());
        EXPECT_FALSE(host->args.done);
        // The call returned: the evaluation completes and the thread is as it was.
        if (c.callReturnMark) thread->_stopMask |= DbkTStop_FCALL_RETURN;
        thread->_threadState = DbkTState_RUNNABLE;
        resumeCall();
        EXPECT_TRUE(host->args.done);
        EXPECT_EQ(reqScript.callRc, 1);
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_STEP_DONE) | (c.callReturnMark ? DbkTStop_FCALL_RETURN : 0u));
        EXPECT_EQ(thread->_threadState, DbkTState_STOPPED);
        EXPECT_EQ(host->args.busy, 1u) << "the open session keeps it until the handler goes";
        // The handler is destroyed after the completion and clears it.
        procHandlers().delHndlr(host->fcallHndlr, false);
        host->fcallHndlr = nullptr;
        proc->fcallEval = nullptr;
        host->args.busy = 0;
        host->handlerRuns = 0;
    }
}

TEST_F(EvalRequestsTest, CallFunctionOnlyFromTheEvaluatorThread) {
    NatTraceCapture trace;
    Outputs o;
    ASSERT_EQ(evaluate(o), 0u);
    EXPECT_EQ(host->callFunction(0x401000), 0);
    EXPECT_TRUE(host->args.callAborted);
    EXPECT_EQ(host->args.ncallFuncs, 0);
    EXPECT_TRUE(reqTraceHas(trace.lines(), "Eval32::callFunction: wrong thread: expecting id "));
}

TEST_F(EvalRequestsTest, DoneFuncCallWithoutACallRemovesTheHandlerAtOnce) {
    reqScript.nStarts = 1;
    reqScript.done = true;
    Outputs o;
    EXPECT_EQ(evaluate(o), 0u);
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_TRUE(handlers[0]->cancelled);
    EXPECT_FALSE(procHandlers().isHndlr(handlers[0].get()));
    EXPECT_EQ(host->fcallHndlr, nullptr);
    EXPECT_EQ(proc->fcallEval, nullptr);
    EXPECT_EQ(host->args.busy, 0u);
    EXPECT_EQ(host->handlerRuns, 0);
}

TEST_F(EvalRequestsTest, DestroyingTheHostAbortsAWaitingCall) {
    reqScript.nStarts = 1;
    reqScript.call = true;
    Outputs o;
    EXPECT_EQ(evaluate(o) & 0xF0000000u, 0x60000000u);
    procHandlers().delHndlr(host->fcallHndlr, false);
    ReqCallingHost* h = host;
    host = nullptr;
    thread->setCurrEvaluator(nullptr);
    reqGuarded([h] {
        h->DbkRelease();
        return 0;
    });
    EXPECT_EQ(reqScript.callRc, 0);
    EXPECT_TRUE(reqScript.abortedAfterCall);
}

TEST_F(EvalRequestsTest, StartFuncCallRefusesWhatCannotCall) {
    struct Case {
        const char* what;
        bool byApp;
        uint32_t frozen;
        uint32_t step;
        const char* trace;
    } cases[] = {
        {"suspended by the debuggee", true, 0, 4, " trying to execute  a function call in thread suspended by app"},
        {"frozen", false, 1, 4, " trying to execute  a function call in ide-frozen thread"},
        {"page not ready", false, 0, 3, "safeCall information not available"},
    };
    for (const Case& c : cases) {
        NatTraceCapture trace;
        reqScript = ReqCallScript{};
        reqScript.nStarts = 1;
        thread->byApp = c.byApp;
        thread->frozen = c.frozen;
        proc->safeCall.step = c.step;
        thread->_stopMask = DbkTStop_STEP_DONE;
        Outputs o;
        EXPECT_EQ(evaluate(o), 0u) << c.what;
        EXPECT_EQ(reqScript.starts[0], 0u) << c.what;
        EXPECT_TRUE(reqTraceHas(trace.lines(), c.trace)) << c.what;
        EXPECT_TRUE(handlers.empty()) << c.what;
        EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_STEP_DONE)) << c.what;
        EXPECT_EQ(host->args.busy, 0u) << c.what;
    }
}

TEST_F(EvalRequestsTest, ANestedSessionGivesTheReturnAddressWithoutASecondHandler) {
    reqScript.nStarts = 2;
    reqScript.done = true;
    Outputs o;
    EXPECT_EQ(evaluate(o), 0u);
    EXPECT_EQ(reqScript.starts[0], reqLoaderBreak);
    EXPECT_EQ(reqScript.starts[1], reqLoaderBreak);
    EXPECT_EQ(handlers.size(), 1u);
}

TEST_F(EvalRequestsTest, AnExceptionInTheEvaluatorIsReportedAndTheRequestReturns) {
    reqScript.raise = true;
    Outputs o;
    EXPECT_EQ(evaluate(o), 0u);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("unhandled exception in Eval32::evThreadMain"), std::string::npos);
    EXPECT_EQ(host->args.busy, 0u);
    // The evaluator thread goes on with the next request (the report aborted the session).
    EXPECT_TRUE(session->isSessionAborted());
    session->sessionAbort = false;
    reqScript.raise = false;
    fakeScript().resultText = "after";
    Outputs next;
    EXPECT_EQ(evaluate(next), 0u);
    EXPECT_STREQ(next.result, "after");
}

}  // namespace
