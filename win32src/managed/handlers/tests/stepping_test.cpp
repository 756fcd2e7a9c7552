// The stepping handlers of a managed thread over a scripted server: statement steps, instruction
// steps and return from function, the server commands they send and how each ends (the thread's
// stop reason, the process continued or not, the deferred call completed once).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "ManagedEventFixtures.h"
#include "WMCExecBkPtHndlr.h"
#include "WMCProcDefaultHndlr.h"

namespace {

constexpr uint32_t stepTestOtherTok = 0x06000002;
constexpr uint32_t stepTestCctorTok = 0x06000003;
constexpr uint32_t stepTestStepper = 7;

DbkProcAddr_t stepTestAt(uint32_t tok, uint32_t off) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {1, tok, off};
    return a;
}

// IL offsets of Main (lines 10 at IL 0, 11 at IL 4, 13 at IL 9).
DbkProcAddr_t stepTestMainIL(uint32_t il) { return stepTestAt(managedCodeTok, il | 0x80000000u); }

class ManagedSteppingTest : public ManagedEventsTest {
protected:
    void SetUp() override {
        ManagedEventsTest::SetUp();
        dflt = new WMCProcDefaultHndlr(p, p);
        mgr->addHndlr(dflt);
        mgr->procDefaultHndlr = dflt;
        s->callBacks = &sessionClient;
        // A method without line information and a static class constructor without it either.
        WMCMethodRec rec;
        rec.w[0] = stepTestOtherTok;
        module->newFunction(cls, rec, "Helper");
        rec.w[0] = stepTestCctorTok;
        module->newFunction(cls, rec, ".cctor");
        p->decodeAt = [this](const DbkProcAddr_t& a, uint32_t* size, uint32_t* flags) {
            for (const auto& c : calls)
                if (c.first.u.wmcil.funcTok == a.u.wmcil.funcTok && c.first.u.wmcil.off == a.u.wmcil.off) {
                    *size = c.second;
                    *flags = 1;
                }
        };
    }
    void TearDown() override {
        s->callBacks = nullptr;
        ManagedEventsTest::TearDown();
    }
    // The next context fetch finds the thread at the address.
    void scriptContextAt(const DbkProcAddr_t& a) {
        WMCContextReply r;
        r.cacheSerial = 1;
        r.chainPresent = true;
        r.frameCount = 1;
        r.frame.w[1] = a.u.wmcil.modId;
        r.frame.w[2] = a.u.wmcil.funcTok;
        r.frame.w[3] = 1;
        if (a.u.wmcil.off & 0x80000000u) {
            r.frame.w[4] = a.u.wmcil.off & 0x7FFFFFFFu;
        } else {
            r.frame.w[6] = 1;
            r.frame.w[7] = a.u.wmcil.off;
        }
        p->client.script(r);
    }
    // The thread stands at the address, stopped, with a fresh context; nothing sent yet.
    void standAt(const DbkProcAddr_t& a) {
        p->client.commands.clear();
        p->client.replies.clear();
        thread->threadState(DbkTState_STOPPED);
        thread->context->setValid(false);
        scriptContextAt(a);
    }
    // An OS event of the test thread that finds it at the address, the replies already scripted
    // answering what the handlers send after the context fetch.
    void deliverAt(uint32_t kind, uint32_t clientData, const DbkProcAddr_t& a) {
        std::deque<Wire> rest;
        rest.swap(p->client.replies);
        scriptContextAt(a);
        for (Wire& w : rest) p->client.replies.push_back(w);
        p->client.commands.clear();
        decision->handleOsEvent(WMCOSEvent(p->_dbkProcId, 1, 5, kind, clientData));
    }
    // The step of the test stepper ended at the address with the server's reason.
    void stepEndsAt(const DbkProcAddr_t& a, uint32_t reason = 0, bool answerNextStep = true) {
        if (answerNextStep) p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0);
        deliverAt(WMCOsEv_THREAD_INSTR_STEP_COMPLETED, stepTestStepper | (reason << 16), a);
    }
    // The last THREAD_INSTR_STEP's thread, step into, stepper and IL range.
    std::vector<uint32_t> lastStep() const {
        for (auto it = p->client.commands.rbegin(); it != p->client.commands.rend(); ++it)
            if (!it->empty() && (*it)[0] == PCS_THREAD_INSTR_STEP)
                return std::vector<uint32_t>(it->end() - 5, it->end());
        return {};
    }
    uint32_t stopMask() {
        int32_t m = 0;
        thread->whyStoppedMask(&m);
        return uint32_t(m);
    }
    // Starts a step from the address: the server makes the stepper and takes the first step.
    HRESULT startAt(const DbkProcAddr_t& a, const std::function<HRESULT()>& step, bool stepperMade = false) {
        standAt(a);
        if (!stepperMade) p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, stepTestStepper);
        p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0);
        return step();
    }

    WMCProcDefaultHndlr* dflt = nullptr;
    TestClient sessionClient;
    std::vector<std::pair<DbkProcAddr_t, uint32_t>> calls;  // call instructions and their sizes
};

// A breakpoint's client that asks to stop, or to run on.
class StepTestBkPtClient : public IDbkBkPtClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* answer) override {
        ++hits;
        *answer = DbkShouldStop_t(stop ? 1 : 0);
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL, BOOL) override { return S_OK; }
    int hits = 0;
    bool stop = true;
};

bool stepTestDeferred(HRESULT hr) { return DbkRetVal(DbkResult(hr)).isDeferred(); }

TEST_F(ManagedSteppingTest, StatementStepStopsAtTheStartOfAnotherLine) {
    // Where each server step lands (IL offsets of Main, starting on line 10 at IL 0): a stop on
    // the start line or inside another line's IL range steps on; the start of another line, or
    // the start line again once left, ends the step.
    struct Case {
        const char* what;
        std::vector<uint32_t> landings;
    };
    const Case cases[] = {
        {"next line", {4}},
        {"same line first", {2, 4}},
        {"inside line 11's range, then line 13", {6, 9}},
        {"inside line 11's range, then back on line 10", {6, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sessionClient.completions.clear();
        thread->steppers.clear();
        HRESULT hr = startAt(stepTestMainIL(0), [&] { return thread->stmtStepOver(0); });
        ASSERT_TRUE(stepTestDeferred(hr)) << std::hex << hr;
        EXPECT_EQ(lastStep(), (std::vector<uint32_t>{0x77, 0, stepTestStepper, 0, 0}));
        EXPECT_EQ(sent(PCS_THREAD_CREATE_STEPPER), 1u);
        EXPECT_EQ(p->client.commands[1][3], 1u) << "a source stepper";
        for (size_t i = 0; i < c.landings.size(); ++i) {
            bool last = i + 1 == c.landings.size();
            stepEndsAt(stepTestMainIL(c.landings[i]), 0, !last);
            EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), last ? 0u : 1u) << "landing " << i;
            EXPECT_EQ(sent(PCS_THREAD_CREATE_STEPPER), 0u) << "the stepper is reused";
            EXPECT_EQ(sent(PCS_CONTINUE), 0u);
        }
        EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
        ASSERT_EQ(sessionClient.completions.size(), 1u);
        EXPECT_EQ(sessionClient.completions[0].errNum, int32_t(DbkRetVal(DbkResult(hr)).apiCount()));
        EXPECT_EQ(mgr->findHndlr(EvHndlrOp_STMT_STEP, thread), nullptr);
        EXPECT_EQ(thread->waitingForThreadInstrStep, 0);
    }
}

TEST_F(ManagedSteppingTest, SourceLessStopsRunToTheCallSiteOrStop) {
    // The step starts on line 11 (IL 4); with a call there of 2 bytes its call site is IL 6.
    for (bool withCall : {true, false}) {
        SCOPED_TRACE(withCall ? "call site" : "no call site");
        sessionClient.completions.clear();
        thread->steppers.clear();
        calls.clear();
        if (withCall) calls.push_back({stepTestMainIL(4), 2});
        ASSERT_TRUE(stepTestDeferred(startAt(stepTestMainIL(4), [&] { return thread->stmtStep(0); })));
        ASSERT_EQ(lastStep().size(), 5u);
        EXPECT_EQ(lastStep()[1], 1u) << "step into";
        // 49 stops without source outside Main step on.
        for (int i = 1; i < 50; ++i) {
            stepEndsAt(stepTestAt(stepTestOtherTok, 0x80000000u | uint32_t(i)));
            ASSERT_EQ(sent(PCS_THREAD_INSTR_STEP), 1u) << "stop " << i;
        }
        EXPECT_TRUE(sessionClient.completions.empty());
        // The 50th runs to the call site, or ends the step where it is.
        if (withCall) {
            p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 44);
            p->client.scriptPlain(PCS_CONTINUE, 0);
        }
        stepEndsAt(stepTestAt(stepTestOtherTok, 0x80000000u | 50u), 0, false);
        if (!withCall) {
            EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 0u);
            EXPECT_EQ(sent(PCS_CONTINUE), 0u);
            EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
            EXPECT_EQ(sessionClient.completions.size(), 1u);
            continue;
        }
        ASSERT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u);
        EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
        EXPECT_EQ(sent(PCS_CONTINUE), 1u);
        // Back at the call site, still inside line 11: the breakpoint goes and stepping goes on.
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
        p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0);
        deliverAt(WMCOsEv_BREAKPOINT, 44, stepTestMainIL(6));
        EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u) << "the call-site breakpoint is cleared";
        EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 1u);
        EXPECT_EQ(cs->findExecBkPt(int32_t(44)), nullptr);
        stepEndsAt(stepTestMainIL(9), 0, false);
        EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(sessionClient.completions.size(), 1u);
    }
}

TEST_F(ManagedSteppingTest, ABreakpointOnTheWayStopsTheStepOrSendsItToTheCallSite) {
    // A breakpoint is hit before the step over line 10's call (IL 0, 2 bytes) ends: on line 13,
    // whose client stops there, and the statement step ends there; or inside the called Helper,
    // whose client runs on, and the step, interrupted, runs to its call site and steps on from there.
    calls.push_back({stepTestMainIL(0), 2});
    for (bool clientStops : {true, false}) {
        DbkProcAddr_t bkAt = clientStops ? stepTestMainIL(9) : stepTestAt(stepTestOtherTok, 0x80000001u);
        SCOPED_TRACE(clientStops ? "client stops" : "client runs on");
        sessionClient.completions.clear();
        thread->steppers.clear();
        StepTestBkPtClient bk;
        bk.stop = clientStops;
        auto* bkHndlr = new WMCExecBkPtHndlr(p, p, nullptr, &bk, DbkTStop_AT_BP);
        mgr->addHndlr(bkHndlr);
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 21);
        ASSERT_TRUE(bkHndlr->addAddr(bkAt));
        ASSERT_TRUE(stepTestDeferred(startAt(stepTestMainIL(0), [&] { return thread->stmtStepOver(0); })));

        if (!clientStops) {
            p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 44);
            p->client.scriptPlain(PCS_CONTINUE, 0);
        }
        deliverAt(WMCOsEv_BREAKPOINT, 21, bkAt);
        EXPECT_EQ(bk.hits, 1);
        EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
        if (clientStops) {
            EXPECT_EQ(sent(PCS_CONTINUE), 0u);
            EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
            EXPECT_EQ(sessionClient.completions.size(), 1u);
        } else {
            EXPECT_EQ(sent(PCS_PROC_FUNC_BKPT), 1u) << "the call-site breakpoint";
            EXPECT_EQ(sent(PCS_CONTINUE), 1u);
            EXPECT_TRUE(sessionClient.completions.empty());
        }
        // The step's own completion comes later to nobody: its stepper is freed, the process goes on.
        p->client.scriptPlain(PCS_CONTINUE, 0);
        stepEndsAt(bkAt, 0, false);
        EXPECT_EQ(thread->waitingForThreadInstrStep, 0);
        if (!clientStops) {
            // At the call site, still on line 10: the breakpoint goes, the step goes on to line 11.
            p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
            p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0);
            deliverAt(WMCOsEv_BREAKPOINT, 44, stepTestMainIL(2));
            EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 1u);
            stepEndsAt(stepTestMainIL(4), 0, false);
            EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
            EXPECT_EQ(sessionClient.completions.size(), 1u);
        }
        mgr->cancelHndlr(bkHndlr);
        p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
        mgr->dispatchEvents();
    }
}

TEST_F(ManagedSteppingTest, AStaticClassConstructorIsSteppedOutOf) {
    ASSERT_TRUE(stepTestDeferred(startAt(stepTestMainIL(4), [&] { return thread->stmtStep(0); })));
    // The constructor's details: static (0x10); no IL listing.
    WMCFuncReply info;
    info.word = 0x10;
    info.nativeSize = 8;
    info.ilSize = 4;
    p->client.script(info);
    p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    stepEndsAt(stepTestAt(stepTestCctorTok, 0x80000000u));
    EXPECT_EQ(lastStep(), (std::vector<uint32_t>{0x77, 1, stepTestStepper, 1, 2}));
    // Out of it, back in Main on line 13, the step ends.
    stepEndsAt(stepTestMainIL(9), 0, false);
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(sessionClient.completions.size(), 1u);
}

TEST_F(ManagedSteppingTest, StepsTheServerRefusesOrEndsEndTheStep) {
    // No server stepper: each kind of step fails with the server's refusal at once, nothing is
    // issued and no completion follows.
    const std::pair<const char*, std::function<HRESULT()>> refused[] = {
        {"statement", [&] { return thread->stmtStepOver(0); }},
        {"instruction", [&] { return thread->instrStep(); }},
    };
    for (const auto& [what, step] : refused) {
        SCOPED_TRACE(what);
        standAt(stepTestMainIL(0));
        p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0xE0000009u);
        EXPECT_EQ(step(), HRESULT(0xE0000015u));
        EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
        EXPECT_EQ(sent(PCS_CONTINUE), 0u);
        mgr->dispatchEvents();
        EXPECT_TRUE(sessionClient.completions.empty());
        EXPECT_EQ(thread->waitingForThreadInstrStep, 0);
    }

    // A step the server refuses comes back as its completion with reason 6: the statement step
    // takes no further step and stops where it is.
    standAt(stepTestMainIL(0));
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, stepTestStepper);
    p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0xE0000009u);
    ASSERT_TRUE(stepTestDeferred(thread->stmtStepOver(0)));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].first, 0x60000u | stepTestStepper);
    deliverAt(WMCOsEv_THREAD_INSTR_STEP_COMPLETED, posts[0].first, stepTestMainIL(0));
    EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(sessionClient.completions.size(), 1u);
    EXPECT_EQ(thread->waitingForThreadInstrStep, 0);

    // No source where the step starts: refused at once, nothing sent.
    standAt(stepTestAt(stepTestOtherTok, 0x80000000u));
    EXPECT_EQ(thread->stmtStep(0), HRESULT(0xE000000Fu));
    EXPECT_TRUE(p->client.commands.size() <= 1u) << "only the context fetch";
    EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
    // Answered at once, the call has no completion to come.
    mgr->dispatchEvents();
    EXPECT_EQ(sessionClient.completions.size(), 1u);

    // A running thread steps nowhere.
    thread->threadState(DbkTState_RUNNABLE);
    EXPECT_EQ(thread->stmtStepOver(0), HRESULT(0xE0000003u));
    EXPECT_EQ(thread->instrStep(), HRESULT(0xE0000003u));
}

TEST_F(ManagedSteppingTest, InstructionStepsCompleteThroughTheClient) {
    struct Case {
        const char* what;
        bool into;
        uint32_t reason;
    };
    const Case cases[] = {{"into", true, 0}, {"over", false, 0}, {"left managed code", true, 6}};
    bool stepperMade = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sessionClient.completions.clear();
        HRESULT hr = startAt(
            stepTestMainIL(4), [&] { return c.into ? thread->instrStep() : thread->instrStepOver(); }, stepperMade);
        stepperMade = true;
        ASSERT_TRUE(stepTestDeferred(hr));
        EXPECT_EQ(lastStep(), (std::vector<uint32_t>{0x77, c.into ? 1u : 0u, stepTestStepper, 0, 0}));
        stepEndsAt(stepTestMainIL(5), c.reason, false);
        EXPECT_EQ(sent(PCS_CONTINUE), 0u);
        EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(sessionClient.completions.size(), 1u);
        EXPECT_EQ(thread->steppers.size(), 1u);
        EXPECT_FALSE(thread->steppers[0].inUse);
        EXPECT_EQ(thread->steppers[0].kind, 0) << "an instruction stepper";
    }
}

TEST_F(ManagedSteppingTest, ABreakpointAtTheStepsOwnStartContinuesAndCompletes) {
    StepTestBkPtClient bk;
    auto* bkHndlr = new WMCExecBkPtHndlr(p, p, nullptr, &bk, DbkTStop_AT_BP);
    mgr->addHndlr(bkHndlr);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 21);
    ASSERT_TRUE(bkHndlr->addAddr(stepTestMainIL(4)));

    ASSERT_TRUE(stepTestDeferred(startAt(stepTestMainIL(4), [&] { return thread->instrStep(); })));
    p->client.scriptPlain(PCS_CONTINUE, 0);
    deliverAt(WMCOsEv_BREAKPOINT, 21, stepTestMainIL(4));
    EXPECT_EQ(sent(PCS_CONTINUE), 1u) << "the thread goes on";
    EXPECT_EQ(sessionClient.completions.size(), 1u);
    EXPECT_EQ(stopMask() & DbkTStop_STEP_DONE, 0u);
    EXPECT_EQ(mgr->findHndlr(EvHndlrOp_INSTR_STEP, thread), nullptr);
    // The step's own completion arrives later, waited for by nobody: its stepper is freed.
    p->client.scriptPlain(PCS_CONTINUE, 0);
    stepEndsAt(stepTestMainIL(5), 0, false);
    EXPECT_EQ(sent(PCS_CONTINUE), 1u);
    EXPECT_FALSE(thread->steppers[0].inUse);
    EXPECT_EQ(thread->waitingForThreadInstrStep, 0);

    mgr->cancelHndlr(bkHndlr);
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    mgr->dispatchEvents();
}

TEST_F(ManagedSteppingTest, ReturnFromFunctionStepsOutOfTheILRange) {
    standAt(stepTestMainIL(4));
    scriptStandardMap();  // native code of 36 bytes, 10 bytes of IL
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, stepTestStepper);
    p->client.scriptPlain(PCS_THREAD_INSTR_STEP, 0);
    ASSERT_TRUE(stepTestDeferred(thread->returnFromFunction()));
    EXPECT_EQ(lastStep(), (std::vector<uint32_t>{0x77, 0, stepTestStepper, 0, 10}));
    stepEndsAt(stepTestAt(stepTestOtherTok, 0x80000002u), 0, false);
    EXPECT_EQ(sent(PCS_CONTINUE), 0u);
    EXPECT_EQ(stopMask(), uint32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(sessionClient.completions.size(), 1u);

    // Without the function's details there is no IL range to leave.
    standAt(stepTestAt(stepTestOtherTok, 0x80000000u));
    p->client.scriptPlain(PCS_FUNC_INFO, 0xE0000009u);
    EXPECT_EQ(thread->returnFromFunction(), HRESULT(0xE000000Fu));
    EXPECT_EQ(sent(PCS_THREAD_INSTR_STEP), 0u);
    mgr->dispatchEvents();
    EXPECT_EQ(sessionClient.completions.size(), 1u);
}

}  // namespace
