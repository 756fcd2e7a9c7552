// The evaluator's calls into the debuggee through the function-call handler: the stand-in
// evaluator writes a callee into the process's call page and calls it through the safe-call
// routine; the kernel runs the call in the fake, catches its return at the loader's breakpoint
// address and completes the evaluation through apiComplete. Also what the evaluator sees of the
// thread it works in at a stop: the thread's handle and the first-chance exception it stopped at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EventPathFixture.h"
#include "FCallHndlr.h"
#include "FakeW32ProcTable.h"
#include "NatEval32.h"
#include "W32TContext.h"

#if !defined(_WIN32)

namespace {

// What the scripted evaluation calls and what it saw of each call.
struct FcScript {
    std::vector<uint8_t> code;  // written at codeAt when not empty
    uint32_t codeAt = 0;
    uint32_t callee = 0;  // the function called; codeAt when 0
    std::vector<std::vector<uint32_t>> calls;
    // Seen by the evaluator thread.
    uint32_t retAddr = 0;
    std::vector<int> callRc;
    std::vector<uint32_t> eax, ecx, eip;
    char text[64] = {};
};
FcScript& fcScript() {
    static FcScript s;
    return s;
}

const char* fcEvaluate(dbeval32::DbEval32ClntOps* ops, const char*) {
    FcScript& s = fcScript();
    s.retAddr = uint32_t(ops->startFuncCall());
    if (!s.retAddr) return "no call";
    if (!s.code.empty()) ops->setDebugMem(s.codeAt, s.code.data(), unsigned(s.code.size()));
    uint32_t sum = 0;
    for (std::vector<uint32_t>& args : s.calls) {
        const uint32_t argsAt = s.codeAt + 0x100;
        ops->setDebugMem(argsAt, args.data(), unsigned(args.size() * 4));
        dbeval32::REGISTERS r{};
        ops->getRegisters(&r);
        r.r32.ebx = s.callee ? s.callee : s.codeAt;
        r.r32.esi = uint32_t(args.size());
        r.r32.edi = argsAt;
        r.r32.ebp = s.retAddr;
        ops->setRegisters(&r);
        s.callRc.push_back(ops->callFunction(0));
        ops->getRegisters(&r);
        s.eax.push_back(r.r32.eax);
        s.ecx.push_back(r.r32.ecx);
        s.eip.push_back(r.r32.eip);
        sum += r.r32.eax;
    }
    ops->doneFuncCall();
    std::snprintf(s.text, sizeof s.text, "%u", unsigned(sum));
    return s.text;
}

// What the evaluator saw of its thread.
struct ThreadView {
    int handle = -1;
    bool haveRecord = false;
    kvn::W32ExceptionRecord record{};
};
ThreadView& threadView() {
    static ThreadView v;
    return v;
}
const char* viewThread(dbeval32::DbEval32ClntOps* ops, const char*) {
    ThreadView& v = threadView();
    v.handle = ops->getEvalThreadID();
    const auto* rec = reinterpret_cast<const kvn::W32ExceptionRecord*>(ops->getExceptionRecord());
    v.haveRecord = rec != nullptr;
    if (rec) v.record = *rec;
    return "seen";
}

// The seam over the fake that keeps every thread context written whose eip is at watchEip.
class FcDebuggee : public ProxyW32Debuggee {
public:
    bool setThreadContext(kvn::NatHandle h, const kvn::W32Context& c) override {
        if (watchEip && c.Eip == watchEip) entered.push_back(c);
        return ProxyW32Debuggee::setThreadContext(h, c);
    }
    uint32_t watchEip = 0;
    std::vector<kvn::W32Context> entered;
};

// cdecl int f(int a, int b) { return a + b; }
const std::vector<uint8_t> kAddCode = {0x8B, 0x44, 0x24, 0x04, 0x03, 0x44, 0x24, 0x08, 0xC3};
// A callee that divides by zero.
const std::vector<uint8_t> kDivCode = {0x31, 0xC9, 0xF7, 0xF1, 0xC3};

class FCallHndlrTest : public EventPathTest {
protected:
    ProxyW32Debuggee* debuggee() override { return &fcDbg; }
    void SetUp() override {
        EventPathTest::SetUp();
        fcScript() = FcScript{};
    }
    void TearDown() override {
        if (thread) thread->setCurrEvaluator(nullptr);
        if (host) host->DbkRelease();
        EventPathTest::TearDown();
    }
    // The scene program stopped at its start, with an evaluator host over the stand-in library
    // as its thread's evaluator, and the callee's place in the process's call page.
    bool ready() {
        if (!runnable(FAKE_W32_SCENES)) return false;
        useFakeEvalModule(client);
        fakeScript().onEvaluateExpr = fcEvaluate;
        if (!startStopped(FAKE_W32_SCENES)) return false;
        thread = firstThread();
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(proc->safeCall.step, 4) << "the call page is ready";
        if (!thread || proc->safeCall.step != 4) return false;
        host = new kvn::NatEval32(DbkEval_OSTREL, *proc);
        EXPECT_EQ(host->load(), 0u);
        thread->setCurrEvaluator(host);
        // The fake has no ntdll: its kernel32 brings the RtlUnwind the safe-call routine calls.
        proc->rtlUnwindAddr = fcDbg.fake().kernel32Export("RtlUnwind");
        fcScript().codeAt = proc->safeCall.pageStart + 0x400;
        // The routine is written at the page's base with the first call.
        fcDbg.watchEip = proc->safeCall.pageStart;
        return !HasFailure();
    }
    HRESULT evaluate(const char* text) {
        std::string expr = text;
        return thread->evaluate(expr.data(), result, sizeof result, &canModify, 1, CodePos{0, 0, 0}, nullptr, &addr,
                                &size, type, sizeof type, &rc);
    }
    regs32 regsOf(kvn::W32Thread& t) {
        RegState* r = nullptr;
        t.context->regs(&r);
        return r->r32;
    }

    FcDebuggee fcDbg;
    FakeW32ProcTable machineLibs;  // the platform's version for the kernel's by-name lookups
    kvn::W32Thread* thread = nullptr;
    kvn::NatEval32* host = nullptr;
    char result[64] = "unset", type[64] = "unset";
    int32_t canModify = -1, size = -1, rc = -1;
    DbkProcAddr_t addr{};
};

TEST_F(FCallHndlrTest, ACallRunsInTheDebuggeeAndCompletesTheEvaluationWithTheThreadAsBefore) {
    if (!ready()) return;
    fcScript().code = kAddCode;
    fcScript().calls = {{2, 3}};
    const regs32 before = regsOf(*thread);
    const HRESULT hr = evaluate("f(2,3)");
    EXPECT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << hr;
    EXPECT_NE(host->fcallHndlr, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));

    ASSERT_EQ(fcDbg.entered.size(), 1u) << "the routine is entered once";
    EXPECT_EQ(fcDbg.entered[0].Ebx, fcScript().codeAt);
    EXPECT_EQ(fcDbg.entered[0].Esi, 2u);
    EXPECT_EQ(fcDbg.entered[0].Ebp, proc->initialBkPtAddr) << "it returns to the loader's breakpoint";
    EXPECT_EQ(fcScript().retAddr, proc->initialBkPtAddr);
    ASSERT_EQ(fcScript().callRc, std::vector<int>{1});
    EXPECT_EQ(fcScript().eax[0], 5u);
    EXPECT_EQ(fcScript().ecx[0], 0u) << "nothing raised";
    EXPECT_EQ(fcScript().eip[0], proc->initialBkPtAddr) << "caught at the loader's int3";

    ASSERT_EQ(client.completions.size(), 1u);
    const DbkErrInfo& done = client.completions[0];
    EXPECT_EQ(uint32_t(done.errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(done.errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(done.errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
    EXPECT_STREQ(done.errInfo.evalResultInfo.resultStr, "5");
    EXPECT_STREQ(done.errInfo.evalResultInfo.exprStr, "f(2,3)");
    EXPECT_EQ(procClient.stops(), 2u) << "the thread is reported stopped once, at the evaluation's end";

    const regs32 after = regsOf(*thread);
    EXPECT_EQ(after.eip, before.eip);
    EXPECT_EQ(after.esp, before.esp);
    EXPECT_EQ(after.ebx, before.ebx);
    EXPECT_EQ(after.eax, before.eax);
    EXPECT_NE(thread->_stopMask & DbkTStop_FCALL_RETURN, 0u);
    EXPECT_FALSE(thread->inFuncEval);
    EXPECT_EQ(host->fcallHndlr, nullptr);
    EXPECT_EQ(proc->fcallEval, nullptr);
    EXPECT_EQ(host->args.busy, 0) << "a new evaluation may start";
    EXPECT_EQ(proc->evHndlrs->findAddrBreakHndlr(proc->initialBkPtAddr, 0), nullptr) << "the return breakpoint goes";
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_FCALL), nullptr);
}

TEST_F(FCallHndlrTest, TheEvaluatorSeesItsThreadsHandleAndTheFirstChanceExceptionItStoppedAt) {
    if (!ready()) return;
    fakeScript().onEvaluateExpr = viewThread;
    DbkExcptRange_t raised{0xE0001234u, 0xE0001234u};
    DbkOption opt{};
    opt.dbkOptionStructSize = sizeof opt;
    opt.optionCode = DbkProcOpt_STOP_ON_1STCHANCE_EXCPT;
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = &raised;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);
    const int handle = int(uint32_t(uintptr_t(thread->threadHandle)));
    ASSERT_NE(handle, 0);

    // At the program's first stop: the thread, no exception.
    threadView() = ThreadView{};
    EXPECT_EQ(evaluate("x"), S_OK);
    EXPECT_EQ(threadView().handle, handle);
    EXPECT_FALSE(threadView().haveRecord);

    // The program raises the exception the client asked to stop at.
    RegState* regs = nullptr;
    thread->context->regs(&regs);
    regs->r32.eip = tableAt(SCENE_RAISE);
    ASSERT_LT(uint32_t(proc->run()), 0x80000000u) << "no error";
    ASSERT_TRUE(pumpUntil([&] { return procClient.stops() == 2; }));
    ASSERT_NE(thread->_stopMask & DbkTStop_1STCHANCE, 0u);
    thread->setCurrEvaluator(host);  // the stop chose the evaluator of the code it is in
    threadView() = ThreadView{};
    EXPECT_EQ(evaluate("x"), S_OK);
    EXPECT_EQ(threadView().handle, handle);
    ASSERT_TRUE(threadView().haveRecord);
    const kvn::W32ExceptionRecord& rec = threadView().record;
    EXPECT_EQ(rec.ExceptionCode, 0xE0001234u);
    EXPECT_EQ(rec.NumberParameters, 2u);
    const uint32_t args = tableAt(RAISE_ARGS);
    EXPECT_EQ(rec.ExceptionInformation[0], fcDbg.fake().memory().peek32(args));
    EXPECT_EQ(rec.ExceptionInformation[1], fcDbg.fake().memory().peek32(args + 4));

    // Once an evaluator no longer works in the thread it sees none of it.
    host->setEvalThread(nullptr);
    EXPECT_EQ(host->getEvalThreadID(), 0);
    EXPECT_EQ(host->getExceptionRecord(), nullptr);
}

TEST_F(FCallHndlrTest, TwoCallsOfOneEvaluationShareTheHandlerWithoutAStopBetween) {
    if (!ready()) return;
    fcScript().code = kAddCode;
    fcScript().calls = {{2, 3}, {40, 2}};
    const HRESULT hr = evaluate("f(2,3)+f(40,2)");
    EXPECT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << hr;
    kvn::EvHndlr* h = host->fcallHndlr;
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(fcDbg.entered.size(), 2u);
    EXPECT_EQ(fcScript().callRc, (std::vector<int>{1, 1}));
    EXPECT_EQ(fcScript().eax, (std::vector<uint32_t>{5, 42}));
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_STREQ(client.completions[0].errInfo.evalResultInfo.resultStr, "47");
    EXPECT_EQ(procClient.stops(), 2u) << "no stop between the calls, one at the end";
}

TEST_F(FCallHndlrTest, ACalleeThatRaisesEndsThroughTheReturnWithItsCode) {
    if (!ready()) return;
    fcScript().code = kDivCode;
    fcScript().calls = {{}};
    evaluate("g()");
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    ASSERT_EQ(fcScript().callRc, std::vector<int>{1});
    EXPECT_EQ(fcScript().ecx[0], 0xC0000094u) << "the safe-call routine's report of the divide error";
    EXPECT_EQ(fcScript().eip[0], proc->initialBkPtAddr);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_OK));
    EXPECT_FALSE(thread->inFuncEval);
}

TEST_F(FCallHndlrTest, TheCallingThreadsExitAbortsTheCall) {
    if (!ready()) return;
    // Another thread keeps the process alive.
    fcDbg.fake().addThread(tableAt(SCENE_SPIN));
    fcScript().callee = fcDbg.fake().kernel32Export("ExitThread");
    ASSERT_NE(fcScript().callee, 0u);
    fcScript().calls = {{9}};
    evaluate("ExitThread(9)");
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(fcScript().callRc, std::vector<int>{0}) << "callAborted";
    EXPECT_TRUE(host->args.callAborted);
    EXPECT_EQ(client.completions[0].errInfoTy, uint32_t(DbkErrInfoTy_EVAL_RESULT));
    EXPECT_EQ(proc->evHndlrs->findHndlr(kvn::EvHndlrOp_FCALL), nullptr);
}

TEST_F(FCallHndlrTest, ADebuggeeThatEndsDuringTheCallCompletesTheEvaluationWithAnError) {
    if (!ready()) return;
    // The only thread leaves: the process ends while the call runs.
    fcScript().callee = fcDbg.fake().kernel32Export("ExitThread");
    ASSERT_NE(fcScript().callee, 0u);
    fcScript().calls = {{9}};
    const HRESULT hr = evaluate("ExitThread(9)");
    EXPECT_EQ(uint32_t(hr) & 0xFFFF0000u, 0x60000000u) << std::hex << hr;
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); })) << "the evaluation completes";
    EXPECT_EQ(fcScript().callRc, std::vector<int>{0}) << "the evaluator thread was let go with the call aborted";
    ASSERT_EQ(client.completions.size(), 1u);
    const DbkErrInfo& done = client.completions[0];
    EXPECT_EQ(uint32_t(done.errNum) & 0xFFFF, uint32_t(hr) & 0xFFFF);
    EXPECT_EQ(done.errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(0xE0000000u | done.errCode, 0xE000000Bu);
    EXPECT_TRUE(host->args.done);
    EXPECT_EQ(host->args.busy, 0) << "a new evaluation may start";
    EXPECT_EQ(host->fcallHndlr, nullptr);
    EXPECT_EQ(proc->fcallEval, nullptr);
    EXPECT_EQ(proc->_procState, DbkPState_NONE);
    thread = nullptr;  // gone with its process
}

TEST_F(FCallHndlrTest, ACancelledCallWaitsForTheEvaluatorAndCompletesCancelled) {
    if (!ready()) return;
    fcScript().callee = tableAt(SCENE_SPIN);
    fcScript().calls = {{}};
    evaluate("spin()");
    kvn::EvHndlr* h = host->fcallHndlr;
    ASSERT_NE(h, nullptr);
    EXPECT_NE(host->args.callAddr, 0u) << "the call is under way";
    h->cancel();
    EXPECT_EQ(fcScript().callRc, std::vector<int>{0}) << "the evaluator thread was woken with the call aborted";
    EXPECT_EQ(h->state, kvn::EvHndlrState_COMPLETED);
    EXPECT_EQ(host->fcallHndlr, nullptr);
    EXPECT_EQ(proc->fcallEval, nullptr);
    proc->evHndlrs->delHndlr(h, true);
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(client.completions[0].errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(0xE0000000u | client.completions[0].errCode, 0xE0000015u);
}

}  // namespace

#endif
