// Runtime callbacks reach the server's thread and the client as the runtime makes them: on a
// thread of their own, each waiting until it is released.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "DebuggerCallback.h"
#include "PCSFuncBkPt.h"
#include "PCSThread.h"
#include "PCntrlCodes.h"
#include "StandInValues.h"
#include "TraceCapture.h"
#include "ValIRule.h"
#include "WMCPcntrlSrvSock.h"

namespace {

class EventDelivery : public CoreWithDebuggee {
protected:
    void SetUp() override {
        CoreWithDebuggee::SetUp();
        cb = new DebuggerCallback(srv);
        cb->AddRef();
        srv.corCallback = cb->primary();
    }

    struct Fired {
        bool handedOver = false;
        bool released = false;  // by the server itself
    };
    // Runs one callback on a thread of its own and handles what it hands over as the transport's
    // wait loop does; a callback still waiting afterwards is released as the client would.
    template <class Call>
    Fired fire(Call call) {
        ResetEvent(srv.corEventPending);
        std::atomic<bool> done{false};
        std::thread runtimeThread([&] {
            call(*cb);
            done = true;
        });
        Fired f;
        while (!done) {
            if (WaitForSingleObject(srv.corEventPending, 10) != WAIT_OBJECT_0) continue;
            ResetEvent(srv.corEventPending);
            srv.handleOSEv();
            f.handedOver = true;
            f.released = WaitForSingleObject(srv.corEventHandled, 0) == WAIT_OBJECT_0;
            break;
        }
        SetEvent(srv.corEventHandled);
        runtimeThread.join();
        return f;
    }

    PCSThread* addThread(DWORD id) { return state->addThread(&thread(4242, id)); }
    size_t continues() const {
        size_t n = 0;
        for (auto& c : log.calls) n += c == "Continue";
        return n;
    }

    DebuggerCallback* cb = nullptr;
    FakeAppDomain& dom1 = rt.domain(4242, 1);
};

struct PostedWords {
    uint32_t kind, appDomId, dbkTId;
    uintptr_t clientData;
};

void expectPosted(const std::vector<PostedEvent>& posted, const PostedWords& want) {
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, want.kind);
    EXPECT_EQ(posted[0].dbkPId, 7u);
    EXPECT_EQ(posted[0].appDomId, want.appDomId);
    EXPECT_EQ(posted[0].dbkTId, want.dbkTId);
    EXPECT_EQ(posted[0].clientData, want.clientData);
}

TEST_F(EventDelivery, EventsOfTheDebuggeeArePostedOnceWithTheirWordsAndWaitForTheClient) {
    FakeModule& unknownModule = rt.module(4242, L"<unknown>");
    FakeClass cls(&calcModule, 0x02000002);
    struct Case {
        const char* name;
        std::function<void(DebuggerCallback&)> call;
        PostedWords want;
    };
    PCSThread* t11 = addThread(11);
    const Case cases[] = {
        {"new thread gets the lowest free number",
         [&](DebuggerCallback& c) { c.CreateThread(&dom1, &rt.thread(4242, 21)); },
         {WMCOsEv_CREATE_THREAD, 1, 2, 21}},
        {"module load answers the module's new id",
         [&](DebuggerCallback& c) { c.LoadModule(&dom1, &unknownModule); },
         {WMCOsEv_LOAD_MODULE, 1, 0, 3}},
        {"break names the thread by number and OS id",
         [&](DebuggerCallback& c) { c.Break(&dom1, &rt.thread(4242, 11)); },
         {WMCOsEv_BREAK, 1, uint32_t(t11->dbkTid), 11}},
        {"class load carries the module id where others carry the thread",
         [&](DebuggerCallback& c) { c.LoadClass(&dom1, &cls); },
         {WMCOsEv_LOAD_CLASS, 1, uint32_t(calc->modId), 0x02000002}},
        {"an unhandled exception has client data 1",
         [&](DebuggerCallback& c) {
             c.Exception(&dom1, &rt.thread(4242, 11), nullptr, 0, DEBUG_EXCEPTION_UNHANDLED, 0);
         },
         {WMCOsEv_EXCEPTION, 1, uint32_t(t11->dbkTid), 1}},
        {"a first-chance exception has client data 0",
         [&](DebuggerCallback& c) {
             c.Exception(&dom1, &rt.thread(4242, 11), nullptr, 0, DEBUG_EXCEPTION_FIRST_CHANCE, 0);
         },
         {WMCOsEv_EXCEPTION, 1, uint32_t(t11->dbkTid), 0}},
        {"assembly load",
         [&](DebuggerCallback& c) { c.LoadAssembly(&dom1, nullptr); },
         {WMCOsEv_LOAD_ASSEMBLY, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        srv.posted.clear();
        Fired f = fire(c.call);
        EXPECT_TRUE(f.handedOver);
        EXPECT_FALSE(f.released);
        expectPosted(srv.posted, c.want);
    }
    EXPECT_EQ(state->findThread(21)->dbkTid, 2);
    EXPECT_TRUE(state->findModule(3));
}

TEST_F(EventDelivery, StepsAndEvaluationsPackTheirIdsIntoTheClientData) {
    PCSThread* t = addThread(41);
    srv.lastStepperId = 4;
    PCSThreadStepper* stepper = t->newStepper(false);
    ASSERT_TRUE(stepper);
    ASSERT_EQ(stepper->id, 5);
    Fired f = fire([&](DebuggerCallback& c) {
        c.StepComplete(&dom1, &rt.thread(4242, 41), stepper->iCorStepper, CorDebugStepReason(6));
    });
    EXPECT_TRUE(f.handedOver);
    expectPosted(srv.posted, {WMCOsEv_THREAD_INSTR_STEP_COMPLETED, 1, uint32_t(t->dbkTid), 0x60005});

    FakeValue& result = keep<FakeValue>(log);
    for (bool byException : {false, true}) {
        SCOPED_TRACE(byException);
        srv.posted.clear();
        srv.lastFEvalId = 2;
        PCSThreadFEval* fEval = t->newFEval();
        ASSERT_TRUE(fEval);
        ASSERT_EQ(fEval->id, 3);
        static_cast<FakeEval*>(fEval->iCorEval)->result = &result;
        state->valICache.lastValI = 4;
        t->inFCall = true;
        fire([&](DebuggerCallback& c) {
            if (byException)
                c.EvalException(&dom1, &rt.thread(4242, 41), fEval->iCorEval);
            else
                c.EvalComplete(&dom1, &rt.thread(4242, 41), fEval->iCorEval);
        });
        expectPosted(srv.posted, {byException ? WMCOsEv_FEVAL_EXCEPTION : WMCOsEv_FEVAL_COMPLETED, 1,
                                  uint32_t(t->dbkTid), byException ? 0x80030000u : 0x00030005u});
        EXPECT_FALSE(t->inFCall);
        // Only a completed evaluation's value is cached.
        EXPECT_EQ(state->valICache.lastValI, byException ? 4 : 5);
    }
    EXPECT_TRUE(log.has("ClearCurrentException"));
}

TEST_F(EventDelivery, AssistantTextsAreCutAt1023Characters) {
    PCSThread* t = addThread(12);
    FakeMDA mda(std::wstring(2000, L'n'), std::wstring(2000, L'd'));
    Fired f = fire([&](DebuggerCallback& c) { c.MDANotification(&rt.process(4242), &rt.thread(4242, 12), &mda); });
    EXPECT_TRUE(f.handedOver);
    expectPosted(srv.posted, {WMCOsEv_MDA_NOTIFY, 0, uint32_t(t->dbkTid), 12});
    EXPECT_EQ(t->logData.kind, PCSLogData::mda);
    EXPECT_EQ(t->logData.name, std::string(1023, 'n'));
    EXPECT_EQ(t->logData.text, std::string(1023, 'd'));
    // The assistant's callback continues the debuggee itself.
    EXPECT_EQ(continues(), 1u);
}

// Events answered at once: the debuggee goes on, the client hears nothing.
TEST_F(EventDelivery, EventsTheClientNeverSeesContinueTheDebuggee) {
    PCSThread* t11 = addThread(11);
    ASSERT_TRUE(t11);
    FakeBreakpoint& chainless = keep<FakeBreakpoint>(log);
    ICorDebugFunctionBreakpoint* iBp = &chainless;
    iBp->AddRef();
    state->funcBkPts.append(pcsNew<PCSFuncBkPt>(*state, calc, 0x06000001u, 0, true, iBp));
    FakeProcess threadless(log);
    FakeMDA mda(L"name", L"text");
    FakeClass cls(&calcModule, 0x02000002);
    struct Case {
        const char* name;
        std::function<void(DebuggerCallback&)> call;
        bool handedOver;
    };
    const Case cases[] = {
        {"breakpoint on a thread without managed chains",
         [&](DebuggerCallback& c) { c.Breakpoint(&dom1, &rt.thread(4242, 11), &chainless); }, true},
        {"second creation of a known thread", [&](DebuggerCallback& c) { c.CreateThread(&dom1, &rt.thread(4242, 11)); },
         true},
        {"first-interface exception", [&](DebuggerCallback& c) { c.Exception(&dom1, &rt.thread(4242, 11), TRUE); },
         false},
        {"exception unwind",
         [&](DebuggerCallback& c) { c.ExceptionUnwind(&dom1, &rt.thread(4242, 11), DEBUG_EXCEPTION_UNWIND_BEGIN, 0); },
         false},
        {"class unload", [&](DebuggerCallback& c) { c.UnloadClass(&dom1, &cls); }, false},
        {"runtime error", [&](DebuggerCallback& c) { c.DebuggerError(&rt.process(4242), E_FAIL, 0); }, false},
        {"module symbols", [&](DebuggerCallback& c) { c.UpdateModuleSymbols(&dom1, &calcModule, nullptr); }, false},
        {"assistant without a thread on a process without threads",
         [&](DebuggerCallback& c) { c.MDANotification(&threadless, nullptr, &mda); }, false},
        {"console interrupt", [&](DebuggerCallback& c) { c.ControlCTrap(&rt.process(4242)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = continues();
        Fired f = fire(c.call);
        EXPECT_EQ(f.handedOver, c.handedOver);
        EXPECT_EQ(f.released, c.handedOver);
        EXPECT_EQ(continues(), before + 1);
        EXPECT_TRUE(srv.posted.empty());
    }
    EXPECT_EQ(state->threadCount, 1);
}

// A runtime method the handling of an event calls fails once: the event is handled without it,
// traced and without an assertion. One the client cannot be told of is released with the debuggee
// continued (through its domain when the runtime does not hand out the process); a completed step
// is reported all the same.
TEST_F(EventDelivery, AnEventWhoseRuntimeLookupFailsIsHandledWithoutIt) {
    PCSThread* t41 = addThread(41);
    PCSThreadStepper* stepper = t41->newStepper(false);
    ASSERT_TRUE(stepper);
    FakeClass cls(&calcModule, 0x02000002);
    FakeBreakpoint& bp = keep<FakeBreakpoint>(log);
    ICorDebugFunctionBreakpoint* iBp = &bp;
    iBp->AddRef();
    state->funcBkPts.append(pcsNew<PCSFuncBkPt>(*state, calc, 0x06000001u, 0, true, iBp));
    struct Case {
        const char* failing;
        const char* event;
        std::function<void(DebuggerCallback&)> call;
        bool posted;
        bool handedOver = true;
    };
    const Case cases[] = {
        {"GetProcess", "Exception", [&](DebuggerCallback& c) { c.Exception(&dom1, &rt.thread(4242, 41), TRUE); }, false,
         false},
        {"GetProcess", "UpdateModuleSymbols",
         [&](DebuggerCallback& c) { c.UpdateModuleSymbols(&dom1, &calcModule, nullptr); }, false, false},
        {"GetThread", "CreateThread", [&](DebuggerCallback& c) { c.CreateThread(&dom1, &rt.thread(4242, 12)); }, false},
        {"GetModule", "LoadClass", [&](DebuggerCallback& c) { c.LoadClass(&dom1, &cls); }, false},
        {"GetID", "Breakpoint", [&](DebuggerCallback& c) { c.Breakpoint(&dom1, &rt.thread(4242, 41), &bp); }, false},
        {"GetProcess", "LoadModule", [&](DebuggerCallback& c) { c.LoadModule(&dom1, &rt.module(4242, L"<unknown>")); },
         false},
        {"IsActive", "StepComplete",
         [&](DebuggerCallback& c) {
             c.StepComplete(&dom1, &rt.thread(4242, 41), stepper->iCorStepper, CorDebugStepReason(1));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " in " + c.event);
        AssertCapture capture;
        srv.posted.clear();
        size_t before = continues();
        log.failing = {c.failing};
        log.refused = 0;
        Fired f = fire(c.call);
        log.failing.clear();
        EXPECT_GT(log.refused, 0u) << "the failing method was reached";
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_EQ(f.handedOver, c.handedOver);
        EXPECT_EQ(srv.posted.size(), c.posted ? 1u : 0u);
        EXPECT_EQ(f.released, c.handedOver && !c.posted);
        EXPECT_EQ(continues(), before + (c.posted ? 0 : 1));
    }
    EXPECT_EQ(state->findThread(12), nullptr);
}

// An event naming a thread, breakpoint, stepper, evaluation, class or module the server does not
// hold cannot be told to the client: it is traced, the debuggee continued and the callback
// released, without an assertion.
TEST_F(EventDelivery, AnEventNamingWhatTheServerDoesNotHoldIsReleasedWithTheDebuggeeContinued) {
    PCSThread* t41 = addThread(41);
    PCSThread* t11 = addThread(11);
    PCSThreadStepper* otherStepper = t11->newStepper(false);
    PCSThreadFEval* otherEval = t11->newFEval();
    ASSERT_TRUE(otherStepper && otherEval);
    ASSERT_TRUE(t41);
    // A function breakpoint the server never set, and one on a thread it does not hold.
    FakeBreakpoint& foreign = keep<FakeBreakpoint>(log);
    FakeBreakpoint& ours = keep<FakeBreakpoint>(log);
    ICorDebugFunctionBreakpoint* iBp = &ours;
    iBp->AddRef();
    state->funcBkPts.append(pcsNew<PCSFuncBkPt>(*state, calc, 0x06000001u, 0, true, iBp));
    FakeScalar notABreakpoint(log, 8, {0, 0, 0, 0});
    // A class and a module of a module the server was not told of.
    FakeModule& unknown = rt.module(4242, L"<unknown>");
    FakeClass unknownClass(&unknown, 0x02000003);
    // A domain the runtime never reported, with a module of its own.
    FakeAppDomain& otherDomain = keep<FakeAppDomain>(5u, std::wstring(L"other"));
    otherDomain.process = &rt.process(4242);
    FakeModule& otherModule = keep<FakeModule>(log, otherDomain, std::wstring(L"C:\\app\\Other.dll"), 0x50000000u);
    struct Case {
        const char* name;
        std::function<void(DebuggerCallback&)> call;
    };
    const Case cases[] = {
        {"a breakpoint the server never set",
         [&](DebuggerCallback& c) { c.Breakpoint(&dom1, &rt.thread(4242, 41), &foreign); }},
        {"a breakpoint that is no function breakpoint",
         [&](DebuggerCallback& c) {
             c.Breakpoint(&dom1, &rt.thread(4242, 41), reinterpret_cast<ICorDebugBreakpoint*>(&notABreakpoint));
         }},
        {"a breakpoint on a thread not held",
         [&](DebuggerCallback& c) { c.Breakpoint(&dom1, &rt.thread(4242, 12), &ours); }},
        {"a step of another thread's stepper",
         [&](DebuggerCallback& c) {
             c.StepComplete(&dom1, &rt.thread(4242, 41), otherStepper->iCorStepper, CorDebugStepReason(1));
         }},
        {"an evaluation of another thread",
         [&](DebuggerCallback& c) { c.EvalComplete(&dom1, &rt.thread(4242, 41), otherEval->iCorEval); }},
        {"a class of a module not held", [&](DebuggerCallback& c) { c.LoadClass(&dom1, &unknownClass); }},
        {"the unload of a module not held", [&](DebuggerCallback& c) { c.UnloadModule(&dom1, &unknown); }},
        {"a log message on a thread not held",
         [&](DebuggerCallback& c) { c.LogMessage(&dom1, &rt.thread(4242, 12), 0, nullptr, nullptr); }},
        // The runtime reports again what it reported before, or a module of a domain it never did:
        // the records the server holds stay as they are.
        {"a domain reported twice", [&](DebuggerCallback& c) { c.CreateAppDomain(&rt.process(4242), &dom1); }},
        {"a module reported twice", [&](DebuggerCallback& c) { c.LoadModule(&dom1, &calcModule); }},
        {"a module of a domain not held", [&](DebuggerCallback& c) { c.LoadModule(&otherDomain, &otherModule); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        srv.posted.clear();
        size_t before = continues();
        Fired f = fire(c.call);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_TRUE(f.handedOver);
        EXPECT_TRUE(f.released);
        EXPECT_TRUE(srv.posted.empty());
        EXPECT_EQ(continues(), before + 1);
    }
    EXPECT_EQ(state->appDomCount, 1);
    EXPECT_EQ(state->findModuleByInterface(&calcModule, 1), calc);
    EXPECT_EQ(state->findModuleByInterface(&otherModule, 5), nullptr);
}

// The runtime reports an event it answers itself without its application domain: the debuggee
// goes on through the process of the event's thread or module, without an assertion; an event
// that names no process at all is left to the runtime.
TEST_F(EventDelivery, AnEventWithoutADomainGoesOnThroughItsThreadOrModule) {
    FakeClass cls(&calcModule, 0x02000002);
    struct Case {
        const char* name;
        std::function<void(DebuggerCallback&)> call;
        size_t continued;
    };
    const Case cases[] = {
        {"exception", [&](DebuggerCallback& c) { c.Exception(nullptr, &rt.thread(4242, 41), TRUE); }, 1},
        {"exception unwind",
         [&](DebuggerCallback& c) {
             c.ExceptionUnwind(nullptr, &rt.thread(4242, 41), DEBUG_EXCEPTION_UNWIND_BEGIN, 0);
         },
         1},
        {"class unload", [&](DebuggerCallback& c) { c.UnloadClass(nullptr, &cls); }, 1},
        {"module symbols", [&](DebuggerCallback& c) { c.UpdateModuleSymbols(nullptr, &calcModule, nullptr); }, 1},
        {"exception of no thread", [&](DebuggerCallback& c) { c.Exception(nullptr, nullptr, TRUE); }, 0},
        {"class unload of no class", [&](DebuggerCallback& c) { c.UnloadClass(nullptr, nullptr); }, 0},
        {"module symbols of no module", [&](DebuggerCallback& c) { c.UpdateModuleSymbols(nullptr, nullptr, nullptr); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        size_t before = continues();
        Fired f = fire(c.call);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_FALSE(f.handedOver);
        EXPECT_EQ(continues(), before + c.continued);
        EXPECT_TRUE(srv.posted.empty());
    }
}

// The client's event connection is gone: an event that would wait for the client's release is
// released at once, the debuggee continued, without an assertion; the worker goes on.
TEST_F(EventDelivery, AnEventTheClientCannotBeSentIsReleasedWithTheDebuggeeContinued) {
    PCSThread* t11 = addThread(11);
    ASSERT_TRUE(t11);
    FakeClass cls(&calcModule, 0x02000002);
    struct Case {
        const char* name;
        std::function<void(DebuggerCallback&)> call;
    };
    const Case cases[] = {
        {"break", [&](DebuggerCallback& c) { c.Break(&dom1, &rt.thread(4242, 11)); }},
        {"thread creation", [&](DebuggerCallback& c) { c.CreateThread(&dom1, &rt.thread(4242, 21)); }},
        {"module load", [&](DebuggerCallback& c) { c.LoadModule(&dom1, &rt.module(4242, L"<unknown>")); }},
        {"class load", [&](DebuggerCallback& c) { c.LoadClass(&dom1, &cls); }},
        {"exception",
         [&](DebuggerCallback& c) {
             c.Exception(&dom1, &rt.thread(4242, 11), nullptr, 0, DEBUG_EXCEPTION_UNHANDLED, 0);
         }},
        {"assembly load", [&](DebuggerCallback& c) { c.LoadAssembly(&dom1, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        srv.postFails = true;
        size_t before = continues();
        Fired f = fire(c.call);
        srv.postFails = false;
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
        EXPECT_TRUE(f.handedOver);
        EXPECT_TRUE(f.released);
        EXPECT_EQ(continues(), before + 1);
    }
    // The next event reaches the client again and waits for it.
    srv.posted.clear();
    Fired f = fire([&](DebuggerCallback& c) { c.Break(&dom1, &rt.thread(4242, 11)); });
    EXPECT_FALSE(f.released);
    EXPECT_EQ(srv.posted.size(), 1u);

    // The debuggee's end: its records go first, then the callback is released.
    AssertCapture capture;
    srv.postFails = true;
    Fired end = fire([&](DebuggerCallback& c) { c.ExitProcess(&rt.process(4242)); });
    srv.postFails = false;
    EXPECT_TRUE(end.released);
    EXPECT_TRUE(srv.procList.isEmpty());
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
}

// The socket transport without its event connection, or with one that fails: the event is not
// sent and the caller is told, without an assertion.
TEST(SocketEventPost, AnEventConnectionThatIsGoneIsToldToTheCaller) {
    struct Case {
        const char* name;
        bool withStream;
    };
    const Case cases[] = {{"no event connection", false}, {"an event connection that fails", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        WMCPcntrlSrvSock sock(new DbkSocketStream());
        if (c.withStream) sock.eventStream = new DbkSocketStream();
        EXPECT_FALSE(sock.postMsg(WMCOsEv_BREAK, 7, 1, 2, nullptr));
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    }
}

TEST_F(EventDelivery, TheDomainWhoseIdDoesNotFitEndsTheDebuggeeAndStaysWaiting) {
    FakeAppDomain big(256, L"big");
    big.process = &rt.process(4242);
    Fired f = fire([&](DebuggerCallback& c) { c.CreateAppDomain(&rt.process(4242), &big); });
    EXPECT_TRUE(f.handedOver);
    EXPECT_FALSE(f.released);
    EXPECT_TRUE(log.has("Terminate(0xABADCAFE)"));
    EXPECT_TRUE(srv.posted.empty());
    EXPECT_FALSE(state->findAppDom(256));
}

TEST_F(EventDelivery, ClassesOfModulesWhoseIdDoesNotFitAreNotReported) {
    state->lastModId = 1023;
    PCSModule* late = state->addModule(&rt.module(4242, L"<unknown>"), 1);
    ASSERT_EQ(late->modId, 1024);
    FakeClass cls(&rt.module(4242, L"<unknown>"), 0x02000003);
    Fired f = fire([&](DebuggerCallback& c) { c.LoadClass(&dom1, &cls); });
    EXPECT_TRUE(f.handedOver);
    EXPECT_TRUE(f.released);
    EXPECT_TRUE(srv.posted.empty());
    EXPECT_EQ(continues(), 1u);
}

TEST_F(EventDelivery, AnEndedDebuggeeIsReportedOnceAndTheRuntimesLaterReportDropped) {
    HANDLE ended = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    state->processHandle = ended;
    srv.handleProcExit(ended);
    expectPosted(srv.posted, {WMCOsEv_EXIT_PROCESS, 0, 0, 0});
    EXPECT_TRUE(srv.procList.isEmpty());
    EXPECT_FALSE(srv.exitingProc);
    srv.posted.clear();
    Fired f = fire([&](DebuggerCallback& c) { c.ExitProcess(&rt.process(4242)); });
    EXPECT_TRUE(f.handedOver);
    EXPECT_TRUE(f.released);
    EXPECT_TRUE(srv.posted.empty());
    CloseHandle(ended);
}

TEST_F(EventDelivery, ExitProcessIsPostedThenTheStateGoes) {
    Fired f = fire([&](DebuggerCallback& c) { c.ExitProcess(&rt.process(4242)); });
    EXPECT_TRUE(f.handedOver);
    expectPosted(srv.posted, {WMCOsEv_EXIT_PROCESS, 0, 0, 0});
    EXPECT_TRUE(srv.procList.isEmpty());
    // Continued by the server and once more by the callback after its release.
    EXPECT_EQ(continues(), 2u);
}

// A debuggee of the native launcher that the runtime never reported.
TEST_F(EventDelivery, ALaunchedDebuggeeEndingBeforeTheRuntimeKnowsItIsReportedOnce) {
    HANDLE ended = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    auto* launched = pcsNew<PCSProcState>(5151u, ended, 9u, nullptr, nullptr);
    srv.procList.append(launched);
    srv.handleProcExit(ended);
    ASSERT_EQ(srv.posted.size(), 1u);
    EXPECT_EQ(srv.posted[0].kind, uint32_t(WMCOsEv_EXIT_PROCESS));
    EXPECT_EQ(srv.posted[0].dbkPId, 9u);
    EXPECT_EQ(srv.posted[0].appDomId, 0u);
    EXPECT_EQ(srv.posted[0].dbkTId, 0u);
    EXPECT_FALSE(srv.findProc(9));
    srv.handleProcExit(ended);
    EXPECT_EQ(srv.posted.size(), 1u);
    CloseHandle(ended);
}

TEST_F(EventDelivery, ALaunchedDebuggeeIsAdoptedWhenTheRuntimeReportsIt) {
    HANDLE launchedHandle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    FakeProcess& p = rt.process(4343);
    p.handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* launched = pcsNew<PCSProcState>(4343u, launchedHandle, 9u, nullptr, nullptr);
    srv.procList.append(launched);
    int builds = srv.waitVecBuilds;
    Fired f = fire([&](DebuggerCallback& c) { c.CreateProcess(&p); });
    EXPECT_TRUE(f.handedOver);
    ASSERT_EQ(srv.posted.size(), 1u);
    EXPECT_EQ(srv.posted[0].kind, uint32_t(WMCOsEv_CREATE_PROCESS));
    EXPECT_EQ(srv.posted[0].dbkPId, 9u);
    EXPECT_EQ(launched->icorProc, &p);
    EXPECT_EQ(launched->processHandle, p.handle);
    EXPECT_GT(srv.waitVecBuilds, builds);
}

// A callback object replaced by a later runtime connection still hands over its event.
TEST_F(EventDelivery, TheEventOfAReplacedCallbackObjectIsStillHandled) {
    PCSThread* t = addThread(13);
    ResetEvent(srv.corEventPending);
    std::thread runtimeThread([&] { cb->Break(&dom1, &rt.thread(4242, 13)); });
    ASSERT_EQ(WaitForSingleObject(srv.corEventPending, 10000), WAIT_OBJECT_0);
    // The server lets go of the object, as a new connection does.
    srv.corCallback->Release();
    srv.corCallback = nullptr;
    ResetEvent(srv.corEventPending);
    srv.handleOSEv();
    expectPosted(srv.posted, {WMCOsEv_BREAK, 1, uint32_t(t->dbkTid), 13});
    SetEvent(srv.corEventHandled);
    runtimeThread.join();
}

TEST(DebuggerCallbackObject, AnswersBothCallbackInterfacesAsOneObject) {
    CoreUnderTest srv;
    auto* cb = new DebuggerCallback(srv);
    cb->AddRef();
    void* first = nullptr;
    void* second = nullptr;
    void* other = reinterpret_cast<void*>(1);
    ASSERT_EQ(cb->QueryInterface(IID_ICorDebugManagedCallback, &first), S_OK);
    ASSERT_EQ(cb->QueryInterface(IID_ICorDebugManagedCallback2, &second), S_OK);
    EXPECT_EQ(cb->QueryInterface(IID_ICorDebug, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(first, cb->primary());
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<ICorDebugManagedCallback2*>(second)->Release(), 2u);
    EXPECT_EQ(static_cast<ICorDebugManagedCallback*>(first)->Release(), 1u);
    EXPECT_EQ(cb->Release(), 0u);
}

}  // namespace

namespace {

// Starts the server refuses before it reaches the runtime.
TEST(ProcStart, StartsThatCannotBeReportedOrCarryABadEnvironmentAreRefused) {
    // A valid block: "A=1", "B=2", then the empty string.
    const std::u16string good = std::u16string(u"A=1") + u'\0' + u"B=2" + u'\0' + u'\0';
    const std::u16string unterminated = std::u16string(u"A=1") + u'\0' + u"B=2" + u'\0' + u"C";
    struct Case {
        const char* name;
        uint32_t dbkPId;
        int32_t nEnvVars;
        std::u16string env;
    };
    const Case cases[] = {
        {"process id beyond the event word's 9 bits", 512, 2, good},
        {"fewer strings than counted", 3, 3, good},
        {"more strings than counted", 3, 1, good},
        {"no final empty string", 3, 2, unterminated + u'\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreUnderTest srv;
        CmdProcStart start(c.dbkPId);
        start.path = "C:\\app\\Calc.exe";
        start.args = "";
        start.workDir = "";
        start.nEnvVars = c.nEnvVars;
        start.env = reinterpret_cast<const DbkEnvChar*>(c.env.data());
        start.envBytes = int32_t(c.env.size() * 2);
        start.attachId = -1;
        auto r = srv.send(start);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0xE0000001u);
        auto* reply = static_cast<WMCProcStartReply*>(r.get());
        EXPECT_EQ(reply->osPid, 0xFFFFFFFFu);
        EXPECT_EQ(reply->procValue, 0u);
        // Nothing was connected or started.
        EXPECT_FALSE(srv.corDbg);
        EXPECT_TRUE(srv.procList.isEmpty());
    }
}

}  // namespace

namespace {

// The exception check follows the exception's references to its object and names its class; a
// null exception or one that is no object is traced and answered without a class.
TEST_F(EventDelivery, TheExceptionCheckFollowsTheExceptionToItsClass) {
    addThread(11);
    FakeClass cls(&calcModule, calcToken(0x02, "Calc.Program"));
    FakeObject object(log, &cls);
    FakeReference toObject(log, 0x9000, &object);
    FakeReference toNothing(log, 0x9100, nullptr);
    FakeScalar scalar(log, 8, {1, 0, 0, 0});
    struct Case {
        const char* name;
        ICorDebugValue* exception;
        bool named;  // the exception is an object and its class is named
    };
    const Case cases[] = {
        {"object", &toObject, true},
        {"null reference", &toNothing, false},
        {"no object", &scalar, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssertCapture capture;
        rt.thread(4242, 11).exception = c.exception;
        srv.posted.clear();
        std::vector<std::string> lines = pcntrltrace::traceOf([&] {
            fire([&](DebuggerCallback& cb) {
                cb.Exception(&dom1, &rt.thread(4242, 11), nullptr, 0, DEBUG_EXCEPTION_FIRST_CHANCE, 0);
            });
        });
        EXPECT_TRUE(capture.conditions().empty());
        EXPECT_EQ(srv.posted.size(), 1u);
        // The class's name from the module's metadata, only when the check found the object.
        EXPECT_EQ(pcntrltrace::traced(lines, "debugCheckException: exception class Calc.Program ["), c.named)
            << lines.size();
        // The client asking for it gets the class's name, or none.
        CmdThreadGetExceptVal get(7);
        get.osTId = 11;
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), 0u);
        const char* msg = static_cast<WMCValueReply&>(*r).msg;
        EXPECT_EQ(std::string(msg ? msg : ""), c.named ? "Calc.Program" : "");
        EXPECT_TRUE(capture.conditions().empty());
    }
    rt.thread(4242, 11).exception = nullptr;
    EXPECT_EQ(object.refs, 1) << "every reference taken is given back";
    EXPECT_EQ(toObject.refs, 1);
}

}  // namespace

namespace {

// A string constant is made by its evaluation: the rule answers -4, and the string arrives with
// that evaluation's completion, which names the evaluation and the string's new id. Two
// evaluations completing in the other order each bring their own string.
TEST_F(EventDelivery, AStringConstantArrivesWithItsOwnEvaluationsCompletion) {
    PCSThread* t = addThread(41);
    FakeString& hello = keep<FakeString>(u"hello");
    FakeString& world = keep<FakeString>(u"world");
    struct Pending {
        const char* text;
        FakeString* result;
        PCSThreadFEval* fEval = nullptr;
    };
    Pending pending[] = {{"hello", &hello}, {"world", &world}};
    for (Pending& p : pending) {
        p.fEval = t->newFEval();
        ASSERT_TRUE(p.fEval);
        ValIRuleSet rules;
        ElementVal text(14, uint32_t(std::strlen(p.text)), p.text);
        rules.addConstRule(41, uint32_t(p.fEval->id), 14, &text);
        CmdProcCreateValI cmd(7, rules);
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        EXPECT_EQ(int32_t(r->val1), -4);
        EXPECT_EQ(r->rc.hr(), 0u);
        EXPECT_TRUE(log.has(std::string("NewString ") + p.text));
        static_cast<FakeEval*>(p.fEval->iCorEval)->result = p.result;
    }
    EXPECT_EQ(state->valICache.lastValI, 0) << "no value before the completion";
    for (Pending* p : {&pending[1], &pending[0]}) {
        SCOPED_TRACE(p->text);
        srv.posted.clear();
        fire([&](DebuggerCallback& c) { c.EvalComplete(&dom1, &rt.thread(4242, 41), p->fEval->iCorEval); });
        ASSERT_EQ(srv.posted.size(), 1u);
        EXPECT_EQ(srv.posted[0].kind, uint32_t(WMCOsEv_FEVAL_COMPLETED));
        uint32_t word = uint32_t(srv.posted[0].clientData);
        EXPECT_EQ(int32_t(word >> 16), p->fEval->id);
        CmdWords get(PCS_PROC_GET_CACHED_VAL, 7, {word & 0xFFFF, 0x0E, 0});
        auto r = srv.send(get);
        ASSERT_TRUE(r);
        auto* v = static_cast<WMCValueReply*>(r.get());
        ASSERT_EQ(v->valSize, 6);
        EXPECT_EQ(std::string(static_cast<const char*>(v->value.data), 6), std::string(p->text) + '\0');
    }
}

// The threads a call suspended run again once, when its evaluation completes or raises, and the
// evaluation's later deletion resumes nothing more.
TEST_F(EventDelivery, ACallsSuspendedThreadsRunAgainWhenItsEvaluationEnds) {
    PCSThread* t = addThread(41);
    FakeScalar& two = keep<FakeScalar>(log, 8, std::vector<uint8_t>{2, 0, 0, 0});
    for (bool byException : {false, true}) {
        SCOPED_TRACE(byException);
        log.calls.clear();
        PCSThreadFEval* fEval = t->newFEval();
        ASSERT_TRUE(fEval);
        static_cast<FakeEval*>(fEval->iCorEval)->result = &two;
        ValIRuleSet arg;
        arg.addValIRule(uint32_t(state->addValI(&two, nullptr)), 0, 0, Aggr_NONE);
        const ValIRuleSet* args[] = {&arg};
        ValIRuleSet call;
        call.addCallRule(41, uint32_t(fEval->id), 1, calcToken(6, "Add"), 1, args, 0, Aggr_NONE);
        CmdProcCreateValI cmd(7, call);
        auto r = srv.send(cmd);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->rc.hr(), invalidRequest);
        EXPECT_EQ(log.count("SetAllThreadsDebugState 1 except"), 1u);
        EXPECT_EQ(log.count("CallFunction 1"), 1u);
        EXPECT_EQ(log.count("SetAllThreadsDebugState 0 except"), 0u);
        EXPECT_TRUE(t->inFCall);
        fire([&](DebuggerCallback& c) {
            if (byException)
                c.EvalException(&dom1, &rt.thread(4242, 41), fEval->iCorEval);
            else
                c.EvalComplete(&dom1, &rt.thread(4242, 41), fEval->iCorEval);
        });
        EXPECT_EQ(log.count("SetAllThreadsDebugState 0 except"), 1u);
        EXPECT_FALSE(t->inFCall);
        t->fEvals.unlink(fEval);
        pcsDelete(fEval);
        EXPECT_EQ(log.count("SetAllThreadsDebugState 0 except"), 1u);
    }
}

}  // namespace
