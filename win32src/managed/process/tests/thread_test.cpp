// The managed thread and its register context over scripted process-control replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EvalFixtures.h"
#include "ManagedThreadFixtures.h"
#include "MissingPrerequisite.h"
#include "W32ConstEval.h"
#include "WMCTContext.h"

namespace {

constexpr HRESULT threadTestRefused = HRESULT(0xE0000009u);

TEST_F(ManagedThreadTest, SlotsAnswerAsAManagedThread) {
    DbkThreadTy_t ty{};
    EXPECT_EQ(thread->threadType(&ty), S_OK);
    EXPECT_EQ(ty, DbkThreadTy_WMC);
    LPSTR fault = nullptr;
    EXPECT_EQ(thread->faultString(&fault), threadTestRefused);
    EXPECT_EQ(thread->setEvaluator(nullptr), threadTestRefused);
    IDbkThread* interp = thread;
    EXPECT_EQ(thread->getInterpThread(&interp), S_OK);
    EXPECT_EQ(interp, nullptr);

    // OS information only for a thread of a mapped process.
    DbkThreadOsInfo info{};
    p->state = DbkPState_NONE;
    EXPECT_EQ(thread->threadOsInfo(&info), HRESULT(0xE0000005u));
    p->state = DbkPState_MAPPED;
    ASSERT_EQ(thread->threadOsInfo(&info), S_OK);
    EXPECT_EQ(info.threadTy, ThreadOsInfoTy_WMC);
    EXPECT_EQ(info.threadId, 0x77u);

    // The API trace names, some of them as the client's tools know them.
    struct Case {
        const char* name;
        std::function<HRESULT()> call;
    };
    char text[16];
    int32_t result = 0;
    IDbkEvaluator* eval = nullptr;
    const std::vector<Case> cases = {
        {"WMCThread::threadType", [&] { return thread->threadType(&ty); }},
        {"WMCThread::stmtStep", [&] { return thread->stmtStep(0); }},
        {"WMCThread::stmtStepOver", [&] { return thread->stmtStepOver(0); }},
        {"WMCThread::instrStep", [&] { return thread->instrStepOver(); }},
        {"WMCThread::retunFromFunction", [&] { return thread->returnFromFunction(); }},
        {"WMCThread::evalConditon", [&] { return thread->evalCondition(const_cast<LPSTR>("x"), text, 16, &result); }},
        {"W32Thread::modify", [&] { return thread->modify(const_cast<LPSTR>("1"), text, 16, &result); }},
        {"W32Thread::getInterpThread", [&] { return thread->getInterpThread(&interp); }},
        {"W32Thread::getInterpHostThread", [&] { return thread->getInterpHostThread(&interp); }},
        {"WMCThread::getEvaluator", [&] { return thread->getEvaluator(&eval); }},
    };
    // A running thread refuses its steps after the trace, so no step starts here.
    thread->threadState(DbkTState_RUNNABLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMark();
        c.call();
        EXPECT_TRUE(anyContains(linesSinceMark(), std::string("[API-> ") + c.name));
    }
    thread->threadState(DbkTState_STOPPED);
    ASSERT_EQ(eval, static_cast<IDbkEvaluator*>(cs));
    eval->Release();

    // Run and stop are refused without the assertion report; the session goes on.
    setMark();
    EXPECT_EQ(thread->run(), threadTestRefused);
    EXPECT_EQ(thread->stop(), threadTestRefused);
    EXPECT_FALSE(anyContains(linesSinceMark(), "Assertion"));
    EXPECT_FALSE(s->isSessionAborted());
    EXPECT_EQ(thread->threadType(&ty), S_OK);
}

TEST_F(ManagedThreadTest, ContextFromTheServersReply) {
    // Not mapped: no request, the empty address.
    p->state = DbkPState_NONE;
    DbkProcAddr_t at = managedAt(9);
    EXPECT_EQ(thread->context->currAddr(&at), S_OK);
    EXPECT_EQ(at.form, uint32_t(DAF_WMCIL));
    EXPECT_EQ(at.u.wmcil.modId | at.u.wmcil.funcTok | at.u.wmcil.off, 0u);
    EXPECT_EQ(sent(PCS_THREAD_GET_CONTEXT), 0u);
    p->state = DbkPState_MAPPED;

    struct Case {
        const char* what;
        WMCFrameDesc f;
        std::vector<uint32_t> regs;
        uint32_t off;  // expected offset; modId 0 for the empty address
        bool known;
    };
    const std::vector<uint32_t> regs = {0x1001, 0x2002, 0x3003, 0x4004, 0x5005, 0x6006, 0x7007, 0x8008, 0x9009};
    const std::vector<Case> cases = {
        {"IL position, no registers", frame(1, managedCodeTok, true, 4, false, 0), {}, 0x80000004, true},
        {"native position, registers", frame(1, managedCodeTok, true, 4, true, 13), regs, 13, true},
        {"unmanaged frame", frame(1, managedCodeTok, false, 4, true, 13), regs, 0, false},
    };
    uint32_t stamp = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thread->prepareToResume();
        EXPECT_EQ(p->valueSerial, 0u);
        thread->threadState(DbkTState_STOPPED);
        scriptContext(++stamp, c.f, c.regs);
        RegState* rs = nullptr;
        ASSERT_EQ(thread->context->regs(&rs), S_OK);
        EXPECT_EQ(p->valueSerial, stamp);
        EXPECT_EQ(rs->cpuTy, DbkCpu_WMC);
        const uint32_t* r = &rs->wmcRegs.x86_EIP;
        for (size_t i = 0; i < 9; ++i) EXPECT_EQ(r[i], c.regs.empty() ? 0xAAAAAAAAu : c.regs[i]) << i;
        EXPECT_EQ(rs->wmcRegs.ip.u.wmcil.modId, c.known ? 1u : 0u);
        EXPECT_EQ(rs->wmcRegs.ip.u.wmcil.off, c.off);
        EXPECT_EQ(thread->currentAddr().u.wmcil.off, c.off);  // no second request
    }
    EXPECT_EQ(sent(PCS_THREAD_GET_CONTEXT), cases.size());

    // A refused request leaves the context invalid and the address empty; nothing stale is used.
    thread->prepareToResume();
    p->client.scriptPlain(PCS_THREAD_GET_CONTEXT, 0xE0000009u);
    EXPECT_EQ(thread->currentAddr().u.wmcil.off, 0u);
    EXPECT_FALSE(thread->context->valid());
    EXPECT_EQ(p->valueSerial, 0u);
    thread->threadState(DbkTState_NONE);
    EXPECT_EQ(thread->context->currAddr(&at), threadTestRefused);
    EXPECT_EQ(thread->iGetContext(), nullptr);
}

TEST_F(ManagedThreadTest, FunctionsLineKindChoosesTheCurrentEvaluator) {
    WMCModule* ostrelMod = addModule(2, moduleReply(true, 1, {"u.pas"}));
    WMCClass* unit = appDom->rootNs->addClass("Unit1", 0x02000003, ostrelMod, appDom->intern("Unit1"));
    WMCMethodRec rec;
    rec.w[0] = 0x06000009;
    rec.entries = {20, 1, 0};
    ostrelMod->newFunction(unit, rec, "Go");

    scriptContext(1, frame(2, 0x06000009, true, 0, false, 0));
    thread->currentAddr();
    EXPECT_EQ(thread->getCurrEvaluator(), static_cast<IEvaluator*>(ostrel));
    thread->prepareToResume();
    scriptContext(2, frame(1, managedCodeTok, true, 0, false, 0));
    thread->currentAddr();
    EXPECT_EQ(thread->getCurrEvaluator(), static_cast<IEvaluator*>(cs));
    thread->prepareToResume();
    scriptContext(3, frame(7, 0x06000099, true, 0, false, 0));  // no known function: the default one
    thread->currentAddr();
    EXPECT_EQ(thread->getCurrEvaluator(), static_cast<IEvaluator*>(cs));
}

TEST_F(ManagedThreadTest, StackKeepsFramesOfKnownFunctions) {
    struct Case {
        const char* what;
        std::vector<WMCFrameDesc> frames;
        int32_t count;
    };
    const std::vector<Case> cases = {
        {"second unknown",
         {frame(1, managedCodeTok, true, 4, true, 13), frame(1, 0x06000055, true, 0, false, 0),
          frame(1, managedCodeTok, true, 9, false, 0), frame(1, managedCodeTok, true, 0, true, 2)},
         3},
        {"all unknown", {frame(3, 0x06000001, true, 0, false, 0), frame(0, 0, false, 0, false, 0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thread->prepareToResume();
        WMCStackReply r;
        r.frames = c.frames;
        p->client.script(r);
        WMCTContext::StackInfo* info = thread->context->refreshStackInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->count, c.count);
        EXPECT_EQ(info->addrs.size(), size_t(c.count));
        EXPECT_EQ(info->funcs.size(), size_t(c.count));
        EXPECT_EQ(info->gParms.size(), size_t(c.count));
        EXPECT_EQ(thread->context->refreshStackInfo(), info);  // kept until the thread resumes
    }
    const auto& addrs = thread->context->stackInfo->addrs;
    EXPECT_TRUE(addrs.empty());
    thread->prepareToResume();
    p->client.scriptPlain(PCS_THREAD_GET_STACK, 0xE0000009u);
    EXPECT_EQ(thread->context->refreshStackInfo(), nullptr);
}

TEST_F(ManagedThreadTest, SteppersAreMadeOncePerKindAndReused) {
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, 31);
    int32_t first = thread->getStepper(true);
    EXPECT_EQ(first, 31);
    thread->releaseStepper(first);
    EXPECT_EQ(thread->getStepper(true), 31);  // reused, nothing sent
    EXPECT_EQ(sent(PCS_THREAD_CREATE_STEPPER), 1u);
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, 32);
    EXPECT_EQ(thread->getStepper(false), 32);  // another kind: another stepper
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0, 33);
    EXPECT_EQ(thread->getStepper(true), 33);  // the source stepper is still in use
    EXPECT_EQ(sent(PCS_THREAD_CREATE_STEPPER), 3u);
    EXPECT_EQ(p->client.commands.back()[3], 1u) << "source stepper flag";
    p->client.scriptPlain(PCS_THREAD_CREATE_STEPPER, 0xE0000009u, 34);
    EXPECT_EQ(thread->getStepper(false), 0);  // refused: no stepper
    EXPECT_EQ(thread->steppers.size(), 3u);

    // A step needs a stopped thread: a running one is refused before any handler starts.
    thread->threadState(DbkTState_RUNNABLE);
    EXPECT_EQ(thread->stmtStep(0), HRESULT(0xE0000003u));
    EXPECT_EQ(thread->instrStep(), HRESULT(0xE0000003u));
    EXPECT_EQ(thread->returnFromFunction(), HRESULT(0xE0000003u));
}

TEST_F(ManagedThreadTest, ConstantEvaluatorAnswersFirst) {
    EvalClient client;
    s->callBacks = &client;
    auto* constEval = new W32ConstEval(*s);
    if (!fakeEvalModule() || !constEval->loadEvaluator()) {
        s->callBacks = nullptr;
        constEval->Release();
        SKIP_OR_FAIL_MISSING("the stand-in evaluator library");
    }
    p->constEval = constEval->compEval(nullptr);
    fakeScript().resultText = "2";
    fakeScript().returnCode = 0;
    fakeCalls();
    char result[16] = "x";
    DbkProcAddr_t addr = managedAt(3);
    int32_t size = -1;
    EXPECT_EQ(thread->evaluate(const_cast<LPSTR>("1+1"), result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr,
                               &addr, &size, nullptr, 0, nullptr),
              S_OK);
    EXPECT_STREQ(result, "2");
    EXPECT_EQ(addr.form, uint32_t(DAF_32));
    std::vector<std::string> calls = fakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "evaluate 1+1");
    EXPECT_EQ(calls.back(), "resetEvalInit");

    // A caller that wants the evaluator's result value is not answered by the constant evaluator:
    // the C#-syntax evaluator answers, here without a scope ("??").
    int32_t resultVal = 7;
    EXPECT_EQ(thread->evaluate(const_cast<LPSTR>("1+1"), result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr,
                               &addr, &size, nullptr, 0, &resultVal),
              HRESULT(0xE000000Bu));
    EXPECT_EQ(resultVal, -1);
    EXPECT_STREQ(result, "??");
    EXPECT_EQ(addr.form, uint32_t(DAF_WMCIL));

    // A busy C#-syntax or the Ostrel-syntax evaluator current: the constant evaluator is not asked;
    // the C#-syntax one, idle, lets it answer.
    struct Case {
        const char* what;
        IEvaluator* current;
        bool busy;
        bool constantAsked;
    };
    const Case cases[] = {
        {"busy C#-syntax", cs, true, false},
        {"Ostrel-syntax", ostrel, false, false},
        {"idle C#-syntax", cs, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thread->setCurrEvaluator(c.current);
        cs->_isBusy = c.busy;
        fakeCalls();
        EXPECT_EQ(thread->evaluate(const_cast<LPSTR>("1+1"), result, sizeof result, nullptr, 0, CodePos{0, 0, 0},
                                   nullptr, nullptr, nullptr, nullptr, 0, nullptr),
                  c.constantAsked ? S_OK : HRESULT(0xE000000Bu));
        EXPECT_EQ(fakeCalls().empty(), !c.constantAsked);
    }
    cs->_isBusy = false;

    p->constEval = nullptr;
    constEval->handleProcGone(false);
    constEval->Release();
    s->callBacks = nullptr;
}

}  // namespace
