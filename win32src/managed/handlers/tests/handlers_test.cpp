// The handlers of a managed process: the default handler's decision for each process event, log
// output, the run, stop and terminate commands and the breakpoint handler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ManagedEventFixtures.h"
#include "WMCExecBkPt.h"
#include "ExprEng.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCFCallHndlr.h"
#include "WMCProcCmdHndlrs.h"
#include "WMCProcDefaultHndlr.h"

namespace {

class HandlersTestBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* addr, IDbkThread* t, DbkShouldStop_t* stop) override {
        presets.push_back(int(*stop));
        hits.push_back(*addr);
        threads.push_back(t);
        *stop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    DbkShouldStop_t answer = DbkShouldStop_t(1);
    std::vector<int> presets;
    std::vector<DbkProcAddr_t> hits;
    std::vector<IDbkThread*> threads;
};

class ManagedHandlersTest : public ManagedEventsTest {
protected:
    void SetUp() override {
        ManagedEventsTest::SetUp();
        dflt = new WMCProcDefaultHndlr(p, p);
        mgr->addHndlr(dflt);
        mgr->procDefaultHndlr = dflt;
    }
    uint32_t stopMask() {
        int32_t m = 0;
        thread->whyStoppedMask(&m);
        return uint32_t(m);
    }
    WMCProcDefaultHndlr* dflt = nullptr;
    HandlersTestBkPtClient bkClient;
};

TEST_F(ManagedHandlersTest, TheDefaultHandlerDecidesEachProcessEvent) {
    struct Case {
        const char* name;
        uint32_t kind, tid, clientData, dom;
        const char* delta;  // what the process is told, "" for nothing
        size_t continues;
        DbkPState_t state;
        uint32_t stopMask;  // of thread 5 afterwards
    };
    const Case cases[] = {
        {"process start", WMCOsEv_CREATE_PROCESS, 5, 0, 1, "", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"domain created", WMCOsEv_CREATE_APP_DOMAIN, 5, 0, 2, "domain+ 2", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"domain exited", WMCOsEv_EXIT_APP_DOMAIN, 0, 0, 2, "domain- 2", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"module loaded", WMCOsEv_LOAD_MODULE, 0, 9, 1, "module+ 9 1", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"module unloaded", WMCOsEv_UNLOAD_MODULE, 0, 9, 1, "module- 9 1", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"class loaded", WMCOsEv_LOAD_CLASS, 3, 0x02000004, 1, "class+ 3 1 33554436", 1, DbkPState_MAPPED,
         DbkTStop_NOT_STOPPED},
        {"thread created", WMCOsEv_CREATE_THREAD, 6, 0x99, 1, "thread+ 153 6", 1, DbkPState_MAPPED,
         DbkTStop_NOT_STOPPED},
        {"thread exited", WMCOsEv_EXIT_THREAD, 5, 0x77, 1, "thread- 119 0", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"assembly loaded", WMCOsEv_LOAD_ASSEMBLY, 5, 0, 1, "", 1, DbkPState_MAPPED, DbkTStop_NOT_STOPPED},
        {"break instruction", WMCOsEv_BREAK, 5, 0, 1, "", 0, DbkPState_MAPPED, DbkTStop_SYS_BREAK},
        {"exception without exception breakpoint", WMCOsEv_EXCEPTION, 5, 1, 1, "", 0, DbkPState_MAPPED,
         DbkTStop_UNKNOWN},
        {"process end", WMCOsEv_EXIT_PROCESS, 5, 0, 1, "", 0, DbkPState_TERMINATING, DbkTStop_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->deltas.clear();
        freshStop();
        deliver(c.kind, c.tid, c.clientData, c.dom);
        EXPECT_EQ(p->deltas, c.delta[0] ? std::vector<std::string>{c.delta} : std::vector<std::string>{});
        EXPECT_EQ(sent(PCS_CONTINUE), c.continues);
        EXPECT_EQ(p->state, c.state);
        EXPECT_EQ(stopMask(), c.stopMask);
    }
}

TEST_F(ManagedHandlersTest, InitialAndILInterpretationBreakpointsDecideTheirHits) {
    struct Case {
        const char* name;
        bool ilInterp;  // the hit address is the IL-interpretation one, else the initial one
        bool runToFirstSource;
        size_t continues, interpreted;
        bool staysSet;  // the server breakpoint outlives the hit
    };
    const Case cases[] = {
        {"initial breakpoint", false, false, 1, 0, false},
        {"initial breakpoint, run to the first source", false, true, 0, 0, false},
        {"IL interpretation", true, false, 1, 1, true},
    };
    const DbkProcAddr_t at = managedAt(0x80000000u);
    // The hit address is compared in both forms: the function's details are loaded once here.
    p->client.replies.clear();
    scriptStandardMap();
    func->loadAuxInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->runToFirstSource = c.runToFirstSource;
        p->interpreted.clear();
        p->client.commands.clear();
        p->client.replies.clear();
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 17);
        if (c.ilInterp) {
            dflt->ilInterpBkPt = at;
            ASSERT_TRUE(mgr->registerHndlr(DbgEv_EXEC_BKPT, dflt, nullptr, &dflt->ilInterpBkPt, false));
        } else {
            dflt->setInitBkPt(at);
        }
        ASSERT_NE(cs->findExecBkPt(at), nullptr);
        p->client.commands.clear();
        if (!c.staysSet) p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
        p->client.scriptPlain(PCS_CONTINUE, 0);
        thread->threadState(DbkTState_STOPPED);
        deliver(WMCOsEv_BREAKPOINT, 5, 17);
        EXPECT_EQ(sent(PCS_CONTINUE), c.continues);
        EXPECT_EQ(p->interpreted, std::vector<WMCThread*>(c.interpreted, thread));
        EXPECT_EQ(cs->findExecBkPt(at) != nullptr, c.staysSet);
        if (c.ilInterp) {
            p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
            mgr->unregisterHndlr(DbgEv_EXEC_BKPT, dflt, nullptr, &dflt->ilInterpBkPt);
        }
        dflt->ilInterpBkPt = kEmptyWmcAddr;
        dflt->initBkPt = kEmptyWmcAddr;
    }
}

TEST_F(ManagedHandlersTest, ExceptionBreakpointAsksTheClient) {
    p->xevCallBacks = &bkClient;
    for (DbkShouldStop_t answer : {DbkShouldStop_t(1), DbkShouldStop_t(0)}) {
        SCOPED_TRACE(int(answer));
        bkClient.answer = answer;
        freshStop();
        deliver(WMCOsEv_EXCEPTION, 5, 1);
        EXPECT_EQ(sent(PCS_CONTINUE), answer == 1 ? 0u : 1u);
        EXPECT_EQ(bkClient.presets.back(), 1);
        EXPECT_EQ(bkClient.threads.back(), static_cast<IDbkThread*>(thread));
    }
    // An exception inside a call is the call's: the default handler leaves it alone.
    size_t asked = bkClient.presets.size();
    thread->funcCallsInProgress = 1;
    p->client.replies.clear();
    deliver(WMCOsEv_EXCEPTION, 5, 1);
    EXPECT_EQ(bkClient.presets.size(), asked);
    thread->funcCallsInProgress = 0;
}

TEST_F(ManagedHandlersTest, LogRecordsBecomeOutputStrings) {
    struct Case {
        const char* name;
        uint32_t osKind, kind, level, reason;
        const char *sw, *parent, *msg;
        const char* expected;
        size_t continues;
    };
    const Case cases[] = {
        {"message without switch", WMCOsEv_LOG_MESSAGE, 1, 2, 0, nullptr, nullptr, "hi",
         "level 2, msg=\"hi\", switch=\"\"", 1},
        {"switch", WMCOsEv_LOG_SWITCH, 2, 4, 1, "sw", "top", nullptr, "level 4, reason 1, switch=\"sw\" parent=\"top\"",
         1},
        {"assistant notice", WMCOsEv_MDA_NOTIFY, 3, 0, 0, "LoaderLock", nullptr, "held", "mda LoaderLock: held", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->outputStrings.clear();
        p->client.commands.clear();
        p->client.replies.clear();
        WMCLogReply r;
        r.level = c.level;
        r.word1 = c.kind;
        r.word2 = c.reason;
        r.switchName = c.sw;
        r.name2 = c.parent;
        r.message = c.msg;
        p->client.script(r);
        p->client.scriptPlain(PCS_CONTINUE, 0);
        thread->threadState(DbkTState_STOPPED);
        deliver(c.osKind, 5, 0);
        EXPECT_EQ(p->outputStrings, std::vector<std::string>{c.expected});
        EXPECT_EQ(sent(PCS_CONTINUE), c.continues);
    }
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_MDA_NOTIFY));
}

TEST_F(ManagedHandlersTest, StopWaitsForTheServerThenKeepsEveryThreadStopped) {
    p->client.scriptPlain(PCS_PROC_STOP, 0);
    auto* stop = new WMCProcStopHndlr(p, p, false);
    EXPECT_TRUE(mgr->addHndlr(stop).isOk());
    EXPECT_EQ(sent(PCS_PROC_STOP), 1u);
    threadClient.events.clear();
    p->client.scriptPlain(PCS_CONTINUE, 0);
    deliver(WMCOsEv_STOP_COMPLETED, 5, 0);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(threadClient.events, std::vector<DbkThreadEv_t>{DbkThreadEv_STOP});
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_PROC_STOP, nullptr), nullptr);

    // A refused stop waits for nothing.
    p->client.replies.clear();
    p->client.scriptPlain(PCS_PROC_STOP, 0xE0000009u);
    EXPECT_FALSE(mgr->addHndlr(new WMCProcStopHndlr(p, p, false)).isOk());
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_PROC_STOP, nullptr), nullptr);
    mgr->dispatchEvents();
}

TEST_F(ManagedHandlersTest, RunOnlyWhenEveryThreadIsStopped) {
    EXPECT_TRUE(mgr->addHndlr(new WMCProcRunHndlr(p, p, false)).isOk());
    EXPECT_EQ(decision->contVal, ContVal_CONTINUE);
    decision->setProcContinue(ContVal_NOT_SET, 0);
    auto* other = new WMCThread(p, p, 6, 0x78, nullptr);
    p->addThread(other);
    other->threadState(DbkTState_RUNNABLE);
    EXPECT_EQ(mgr->addHndlr(new WMCProcRunHndlr(p, p, false)).hr(), HRESULT(0xE0000003u));
    EXPECT_EQ(decision->contVal, ContVal_NOT_SET);
    mgr->dispatchEvents();
    p->delThread(other, false);
    other->DbkRelease();
}

TEST_F(ManagedHandlersTest, TerminateAndBrowserExitEndTheProcessThroughTheServer) {
    struct Case {
        const char* name;
        bool byBrowser;
    };
    for (const Case& c : {Case{"terminate", false}, Case{"browser exit", true}}) {
        SCOPED_TRACE(c.name);
        p->state = DbkPState_MAPPED;
        p->client.commands.clear();
        p->client.replies.clear();
        if (c.byBrowser) {
            p->client.scriptPlain(PCS_PROC_TERMINATE, 0);
            deliver(WMCOsEv_BROWSER_EXIT, 0, 0);
            EXPECT_EQ(sent(PCS_CONTINUE), 0u);  // waiting for the end
        } else {
            p->client.scriptPlain(PCS_PROC_TERMINATE, 0);
            EXPECT_TRUE(mgr->addHndlr(new WMCProcTerminateHndlr(p, p, false)).isOk());
        }
        EXPECT_EQ(sent(PCS_PROC_TERMINATE), 1u);
        ASSERT_NE(mgr->findHndlr(EvHndlrOp_PROC_TERMINATE, nullptr), nullptr);
        deliver(WMCOsEv_EXIT_PROCESS, 0, 0);
        EXPECT_EQ(mgr->findHndlr(EvHndlrOp_PROC_TERMINATE, nullptr), nullptr);
        EXPECT_EQ(p->state, DbkPState_TERMINATING);
    }
    // Only a mapped process is ended.
    p->client.commands.clear();
    EXPECT_TRUE(mgr->addHndlr(new WMCProcTerminateHndlr(p, p, false)).isOk());
    EXPECT_EQ(sent(PCS_PROC_TERMINATE), 0u);
    // A refused termination is the command's result, with nothing to wait for.
    p->state = DbkPState_MAPPED;
    p->client.replies.clear();
    p->client.scriptPlain(PCS_PROC_TERMINATE, 0xE0000009u);
    EXPECT_EQ(mgr->addHndlr(new WMCProcTerminateHndlr(p, p, false)).hr(), HRESULT(0xE0000009u));
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_PROC_TERMINATE, nullptr), nullptr);
    mgr->dispatchEvents();
}

TEST_F(ManagedHandlersTest, BreakpointHandlersShareTheServerBreakpointAndAskTheirClient) {
    DbkProcAddr_t at = managedAt(0x80000004u);
    auto* a = new WMCExecBkPtHndlr(p, p, nullptr, &bkClient, DbkTStop_AT_BP);
    auto* b = new WMCExecBkPtHndlr(p, p, nullptr, nullptr, DbkTStop_AT_BP);
    mgr->addHndlr(a);
    mgr->addHndlr(b);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 17);
    ASSERT_TRUE(a->addAddr(at));
    ASSERT_TRUE(b->addAddr(at));
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);

    for (DbkShouldStop_t answer : {DbkShouldStop_t(1), DbkShouldStop_t(0)}) {
        SCOPED_TRACE(int(answer));
        bkClient.answer = answer;
        freshStop();
        deliver(WMCOsEv_BREAKPOINT, 5, 17);
        // The client's handler registered first sees the hit after the other; its answer stands
        // unless the other already voted to continue.
        EXPECT_EQ(bkClient.presets.back(), 1);
        EXPECT_EQ(bkClient.hits.back().u.wmcil.off, 0x80000004u);
        EXPECT_EQ(sent(PCS_CONTINUE), 1u);  // the handler without client voted continue first
    }

    p->client.commands.clear();
    b->delAddr(at);
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 0u);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    a->delAddr(at);
    EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);
    EXPECT_EQ(a->nAddrs, 0);

    // Alone, the client's answer decides.
    p->client.replies.clear();
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 18);
    ASSERT_TRUE(a->addAddr(at));
    bkClient.answer = DbkShouldStop_t(1);
    p->client.commands.clear();
    thread->threadState(DbkTState_STOPPED);
    deliver(WMCOsEv_BREAKPOINT, 5, 18);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_AT_BP));
    mgr->cancelHndlr(a);
    mgr->cancelHndlr(b);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    mgr->dispatchEvents();
}

TEST_F(ManagedHandlersTest, AnExceptionInACallIsTracedWithItsMessageStackAndResult) {
    module->addClass(cls, cls->token);
    thread->threadState(DbkTState_STOPPED);
    ExprEngUnderTest eng(cs);
    auto* call = new WMCFCallHndlr(p, p, thread, &eng);
    ASSERT_TRUE(mgr->addHndlr(call).isDeferred());
    p->client.scriptPlain(PCS_CONTINUE, 0);
    decision->applyStopOrContinue();

    // The exception object: class Prog of module 1, value handle 9; its class details name the
    // three fields (a string, an int, a string) and the server answers each one's value.
    p->client.commands.clear();
    p->client.replies.clear();
    WMCValueReply xv(PCS_THREAD_GET_EXCEPT_VAL);
    xv.valHandle = 9;
    xv.words[0] = 1;
    xv.words[1] = cls->token;
    p->client.script(xv);
    static const uint8_t stringSig[] = {0x0E}, intSig[] = {0x08};
    WMCClassReply info;
    struct FieldCase {
        const char* name;
        uint32_t token, attrs;
        const uint8_t* sig;
        std::string value;
    };
    const uint32_t hr = 0x80131500u;
    const FieldCase fields[] = {
        {"_message", 0x04000001, 0x1, stringSig, std::string("boom", 5)},
        {"_HResult", 0x04000002, 0x1, intSig, std::string(reinterpret_cast<const char*>(&hr), 4)},
        {"_stackTraceString", 0x04000003, 0x1, stringSig, std::string("at Main", 8)},
    };
    for (const FieldCase& f : fields) {
        WMCFieldRec r;
        r.token = f.token;
        r.w[0] = f.attrs;
        r.name = PcBlock{int32_t(std::strlen(f.name) + 1), f.name};
        r.sig = PcBlock{1, f.sig};
        info.fields.push_back(r);
    }
    p->client.script(info);
    // The fields are read in the order message, stack text, result.
    for (int i : {0, 2, 1}) {
        WMCValueReply v(PCS_CLASS_GET_FIELD_VAL);
        v.valSize = int32_t(fields[i].value.size());
        v.value = PcBlock{v.valSize, fields[i].value.data()};
        p->client.script(v);
    }
    p->client.scriptPlain(PCS_CONTINUE, 0);
    setMark();
    deliver(WMCOsEv_EXCEPTION, 5, 0);
    std::vector<std::string> lines = linesSinceMark();
    EXPECT_TRUE(anyContains(lines, "_message <boom>"));
    EXPECT_TRUE(anyContains(lines, "_stackTraceString <at Main>"));
    EXPECT_TRUE(anyContains(lines, "_Hresult 0x80131500"));
    // Each field is asked for on the exception object with its token, type and attributes.
    std::vector<std::vector<uint32_t>> asked;
    for (const auto& cmd : p->client.commands)
        if (!cmd.empty() && cmd[0] == PCS_CLASS_GET_FIELD_VAL) asked.push_back(cmd);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(asked[1].end() - 7, asked[1].end()),
              (std::vector<uint32_t>{1, 9, cls->token, 0x04000003, 0x0E, 0x1, 0}));
    // A first-chance exception lets the call go on.
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_FCALL, thread), call);

    // An exception of a class the process does not know is only traced.
    p->client.commands.clear();
    p->client.replies.clear();
    xv.words[1] = 0x02000077;
    p->client.script(xv);
    p->client.scriptPlain(PCS_CONTINUE, 0);
    deliver(WMCOsEv_EXCEPTION, 5, 0);
    EXPECT_EQ(sent(PCS_CLASS_GET_FIELD_VAL), 0u);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
    mgr->cancelHndlr(call);
    mgr->dispatchEvents();
}

TEST_F(ManagedHandlersTest, ACallInTheDebuggeeHandsItsEndToTheEvaluatorThread) {
    TestClient sessionClient;
    IDbkSessionClntOps* savedClient = s->callBacks;
    s->callBacks = &sessionClient;
    struct Case {
        const char* name;
        uint32_t kind, clientData;
        bool evaluatorDone;  // else the evaluator thread went on to its next call
        int32_t resultValId, byException;
        bool aborted;
        size_t terminates;
        ContVal_t decided;
    };
    const Case cases[] = {
        {"completed", WMCOsEv_FEVAL_COMPLETED, 0x80030007u, true, 7, 1, false, 0, ContVal_NO_CONTINUE},
        {"completed, next call under way", WMCOsEv_FEVAL_COMPLETED, 0x00030002u, false, 2, 0, false, 0,
         ContVal_NOT_SET},
        {"unhandled exception", WMCOsEv_EXCEPTION, 1, true, -1, 1, true, 1, ContVal_NO_CONTINUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sessionClient.completions.clear();
        p->client.commands.clear();
        p->client.replies.clear();
        thread->threadState(DbkTState_STOPPED);
        ExprEngUnderTest eng(cs);
        auto* call = new WMCFCallHndlr(p, p, thread, &eng);
        DbkRetVal rv = mgr->addHndlr(call);
        EXPECT_TRUE(rv.isDeferred());
        EXPECT_EQ(thread->funcCallsInProgress, 1);
        EXPECT_EQ(decision->contVal, ContVal_CONTINUE);
        p->client.scriptPlain(PCS_CONTINUE, 0);
        decision->applyStopOrContinue();

        // A first-chance exception inside the call lets the call go on.
        p->client.scriptPlain(PCS_THREAD_GET_EXCEPT_VAL, 0xE0000009u);
        p->client.scriptPlain(PCS_CONTINUE, 0);
        deliver(WMCOsEv_EXCEPTION, 5, 0);
        EXPECT_EQ(sent(PCS_CONTINUE), 2u);
        EXPECT_EQ(mgr->findHndlr(EvHndlrOp_FCALL, thread), call);

        // The evaluator side: woken by the call's end, it reports done or deferred.
        bool sideRan = false;
        std::thread side([&] {
            cs->evalThread.waitCallEnded();
            sideRan = true;
            cs->evalThread.signalDoneOrDeferred(c.evaluatorDone);
        });
        p->client.commands.clear();
        if (c.kind == WMCOsEv_EXCEPTION) {
            p->client.scriptPlain(PCS_THREAD_GET_EXCEPT_VAL, 0xE0000009u);
            p->client.scriptPlain(PCS_PROC_TERMINATE, 0);
        }
        deliver(c.kind, 5, c.clientData);
        side.join();
        EXPECT_TRUE(sideRan);
        EXPECT_EQ(eng.resultValId, c.resultValId);
        EXPECT_EQ(eng.byException, c.byException);
        EXPECT_EQ(eng.callAborted, c.aborted);
        EXPECT_EQ(sent(PCS_PROC_TERMINATE), c.terminates);
        EXPECT_EQ(sent(PCS_CONTINUE), 0u);
        EXPECT_EQ(thread->funcCallsInProgress, 0);
        EXPECT_EQ(mgr->findHndlr(EvHndlrOp_FCALL, thread), nullptr);
        // Kept stopped and reported complete only when the evaluator finished.
        EXPECT_EQ(sessionClient.completions.size(), c.evaluatorDone ? 1u : 0u);
        EXPECT_EQ(threadClient.events.empty() ? DbkThreadEv_t(0) : threadClient.events.back(),
                  c.decided == ContVal_NO_CONTINUE ? DbkThreadEv_STOP : DbkThreadEv_RUNNABLE);
    }
    s->callBacks = savedClient;
}

}  // namespace
