// The Win64 thread against the stand-in server: stopping with an event, the continuation records
// it sends, refused run control, evaluation and its evaluator choice, fault text, OS information,
// the run state around function calls and the return-address test.
#include "ChildProgram.h"
#include "W64OSEvent.h"
#include "ThreadFixture.h"

#include <cstring>

using namespace w64test;

namespace {

// With the top bit set these values are negative as HRESULT and count as failures; the cast is
// needed because the literals are unsigned.
constexpr HRESULT FREEZE_THAW = HRESULT(0xE0000022u);
constexpr HRESULT PROC_NOT_INITIALIZED = HRESULT(0xE0000005u);
constexpr HRESULT EVAL_CONDITION_FAILED = HRESULT(0xE000000Du);

// Builds an exception event with a zeroed exception record. The registers are passed in either way
// and only the flag says whether they count, so a test can show that the flag decides and not the
// content.
W64OSEvent eventWith(const CONTEXT& regs, bool haveRegs) {
    DEBUG_EVENT ev{};
    ev.dwDebugEventCode = EXCEPTION_DEBUG_EVENT;
    return W64OSEvent(1, ev, haveRegs ? 1 : 0, regs);
}

TEST_F(ThreadTest, StopMarksTheReportingThreadAndTheOthersApart) {
    W64Thread* rep = newThread(10, DbkTState_RUNNABLE);
    W64Thread* other = newThread(11, DbkTState_RUNNABLE);
    // Which thread counts as reporting is decided by the process, not by the event: both threads
    // get the same event below and end up with different stop masks, exception handling and
    // registers.
    proc->reporting = rep;
    auto* host = new TestHost(proc, DbkEval_OSTREL);
    other->setCurrEvaluator(host);
    CONTEXT regs = standinContext(0x77);
    W64OSEvent ev = eventWith(regs, true);
    rep->markStopped(&ev);
    other->markStopped(&ev);

    EXPECT_EQ(rep->threadState(), DbkTState_STOPPED);
    EXPECT_EQ(other->threadState(), DbkTState_STOPPED);
    EXPECT_EQ(rep->_stopMask, uint32_t(DbkTStop_UNKNOWN));
    EXPECT_EQ(other->_stopMask, uint32_t(DbkTStop_EVENT_SYMPATHY));
    EXPECT_TRUE(rep->continueWithExcptHandled());
    EXPECT_FALSE(other->continueWithExcptHandled());
    EXPECT_FALSE(rep->continueWithSingleStep());
    EXPECT_TRUE(rep->tcontext().isValid());
    // The event's registers belong to the reporting thread alone. Taking them over here would give
    // this thread another thread's rip.
    EXPECT_FALSE(other->tcontext().isValid());
    // A stop drops the evaluator chosen before it, so the next evaluation has to choose again.
    EXPECT_EQ(other->currEval, nullptr);
    host->Release();
    CONTEXT back = rep->tcontext().getCONTEXTrecord();
    EXPECT_EQ(std::memcmp(&back, &regs, sizeof regs), 0);
    EXPECT_TRUE(commands().empty());  // the event's registers needed no fetch

    // An event without registers leaves them to be fetched.
    W64Thread* bare = newThread(12, DbkTState_RUNNABLE);
    // Made the reporting thread so that the missing registers are the only reason left for its
    // context to stay invalid.
    proc->reporting = bare;
    W64OSEvent noRegs = eventWith(regs, false);
    bare->markStopped(&noRegs);
    EXPECT_FALSE(bare->tcontext().isValid());
}

TEST_F(ThreadTest, ContinueSendsOneRecordPerThreadWithRegistersOnlyFromTheReportingThread) {
    W64Thread* rep = newThread(20, DbkTState_RUNNABLE);
    W64Thread* other = newThread(21, DbkTState_RUNNABLE);
    proc->reporting = rep;
    CONTEXT regs = standinContext(0x20);
    W64OSEvent ev = eventWith(regs, true);
    rep->markStopped(&ev);
    other->markStopped(&ev);
    ASSERT_TRUE(other->tcontext().get(RContext_GP));  // valid, but not the reporting thread's
    // Changes the block directly, without setRegs. The context is valid from the event, so the
    // continue must pick the new value up.
    rep->tcontext()._regs.r64.rax = 0xABCDEF;
    rep->setExecBkPtAddr(0x401000);
    rep->applyContParm();
    other->applyContParm();

    auto conts = commands(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 2u);
    const CmdThreadSetContParm& a = conts[0].rec.cmdThreadSetContParm;
    EXPECT_EQ(a.osTid, 20);
    // This value goes with continueWithExcptHandled() being true, as the stop left it for the
    // reporting thread. The other thread's record below carries the value for false.
    EXPECT_EQ(a.xxDisp, 0x00010002);
    EXPECT_EQ(a.contVal, uint32_t(OSCont_CONT));
    EXPECT_EQ(a.isReporting, 1);
    EXPECT_TRUE(a.haveRegs);
    // The event's record with only Rax replaced: the comparison covers the full CONTEXT, so the
    // rest must come through the stop and the continue unchanged.
    CONTEXT expected = regs;
    expected.Rax = 0xABCDEF;
    EXPECT_EQ(std::memcmp(&a.regs, &expected, sizeof expected), 0);
    const CmdThreadSetContParm& b = conts[1].rec.cmdThreadSetContParm;
    EXPECT_EQ(b.osTid, 21);
    EXPECT_EQ(uint32_t(b.xxDisp), 0x80010001u);
    EXPECT_EQ(b.isReporting, 0);
    EXPECT_FALSE(b.haveRegs);

    EXPECT_FALSE(rep->tcontext().isValid());
    EXPECT_FALSE(other->tcontext().isValid());
    // The breakpoint address holds for one stop only and is cleared by the continue.
    EXPECT_EQ(rep->execBkPtAddr(), 0u);
    EXPECT_TRUE(other->continueWithExcptHandled());  // back to the default after the continue
}

TEST_F(ThreadTest, SingleStepIsSentAndAFrozenThreadIsLeftAlone) {
    W64Thread* t = newThread(30);
    proc->reporting = t;
    // The first argument asks for a single step, the second says whether the exception was
    // handled; both can be read back from the record sent below.
    t->setThreadContinuation(true, false);
    t->applyContParm();
    auto conts = commands(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    EXPECT_EQ(conts[0].rec.cmdThreadSetContParm.contVal, uint32_t(OSCont_SINGLE_STEP));
    EXPECT_EQ(uint32_t(conts[0].rec.cmdThreadSetContParm.xxDisp), 0x80010001u);
    // The step request is used up by the continue that sends it, so the following continue would
    // be a plain one.
    EXPECT_FALSE(t->continueWithSingleStep());

    CONTEXT regs = standinContext(1);
    // Makes the context valid without a fetch, so that the check after the frozen continue can
    // tell whether it was left alone.
    t->tcontext().packRegs(true, regs);
    t->tcontext().setIsValid(true);
    t->setThreadContinuation(true, false);
    t->freeze();
    t->applyContParm();
    // Still the one record from before: a frozen thread sends nothing and keeps both its pending
    // step and its valid registers for a later continue.
    EXPECT_EQ(commands(PCntrlCmd_THREAD_SET_CONT_PARM).size(), 1u);
    EXPECT_TRUE(t->continueWithSingleStep());
    EXPECT_TRUE(t->tcontext().isValid());
    t->thaw();
    // One freeze is followed by two thaws; the surplus one has no effect on a thread that is no
    // longer frozen.
    t->thaw();
    EXPECT_FALSE(t->isFrozen());
}

TEST_F(ThreadTest, RunControlOfASingleThreadIsRefused) {
    W64Thread* t = newThread(40);
    EXPECT_EQ(t->run(), FREEZE_THAW);
    EXPECT_EQ(t->stop(), FREEZE_THAW);

    W64Thread* running = newThread(41, DbkTState_RUNNABLE);
    // A thread that is not stopped refuses steps and returns with a different code from the one
    // for run and stop above, so a client can tell the cases apart.
    EXPECT_EQ(running->instrStep(), ALREADY_RUNNING);
    EXPECT_EQ(running->stmtStep(TRUE), ALREADY_RUNNING);
    EXPECT_EQ(running->returnFromFunction(), ALREADY_RUNNING);
    proc->runningTid = 40;  // a step already runs on the stopped thread
    EXPECT_EQ(t->instrStepOver(), ALREADY_RUNNING);
    EXPECT_EQ(t->stmtStepOver(FALSE), ALREADY_RUNNING);
    // Has to be reset, or the step below would be refused as already running and never reach the
    // check for event handlers.
    proc->runningTid = 0;
    // A thread whose owner runs no event handlers refuses the step instead of pretending it ran.
    EXPECT_EQ(t->instrStep(), INVALID_REQUEST);
    // Starts as a non-null dummy, so the null found afterwards must have been written by the call.
    // The thread type below starts at an unused value for the same reason.
    IDbkThread* interp = reinterpret_cast<IDbkThread*>(1);
    EXPECT_EQ(t->getInterpThread(&interp), S_OK);
    EXPECT_EQ(interp, nullptr);
    DbkThreadTy_t ty = DbkThreadTy_t(9);
    EXPECT_EQ(t->threadType(&ty), S_OK);
    EXPECT_EQ(ty, DbkThreadTy_NATIVE);
    EXPECT_EQ(t->scanStack(0x100000, nullptr, nullptr), 0);
}

TEST_F(ThreadTest, EvaluationChoosesAHostAndNeverEvaluatesTheProbeExpression) {
    W64Thread* t = newThread(50);
    auto* host = new TestHost(proc, DbkEval_OSTREL);
    ASSERT_TRUE(proc->addEvaluator(host));
    // Names the kind of evaluator to fall back on when the code address does not decide it. The
    // host added above is of this kind, so it is the one found.
    proc->_initEvalTy = DbkEval_OSTREL;
    char result[16] = "untouched";
    int32_t rv = 5;
    char probe[] = "MmbQvcaidG";
    // This text is turned away before a host is asked. Unlike the failures in the next test, it
    // leaves the result buffer as it was and only sets rv to -1.
    EXPECT_EQ(t->evaluate(probe, result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr, nullptr, nullptr,
                          nullptr, 0, &rv),
              EVAL_FAILED);
    EXPECT_EQ(rv, -1);
    EXPECT_STREQ(result, "untouched");
    EXPECT_TRUE(host->exprs.empty());

    // The address gives the evaluator without debug information: the initial kind is taken.
    auto* asmEval = new TestEvaluator(proc, DbkEval_ASM);
    // Sets what the process answers when asked for the evaluator at an address.
    proc->atAddr = asmEval;
    char expr[] = "x+1";
    EXPECT_EQ(t->evaluate(expr, result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr, nullptr, nullptr, nullptr,
                          0, &rv),
              S_OK);
    EXPECT_STREQ(result, "42");
    ASSERT_EQ(host->exprs.size(), 1u);
    EXPECT_EQ(host->threads[0], static_cast<IDbkThread*>(t));
    EXPECT_EQ(host->evalThread, static_cast<IDbkThread*>(t));  // the wrapper was looked up once
    EXPECT_EQ(host->wrapper, 0x7000u);
    EXPECT_EQ(t->currEval, host);
    // One lookup only, made with the thread's current rip. The earlier probe did not get as far as
    // asking.
    ASSERT_EQ(proc->askedAt.size(), 1u);
    EXPECT_EQ(proc->askedAt[0].form, DAF_64);
    EXPECT_EQ(proc->askedAt[0].u.a64.off, t->tcontext()._regs.r64.rip);

    // The condition goes to the current evaluator; modify to the last evaluation's host.
    char value[] = "7";
    // modify takes no expression, only the new value, and so depends on the evaluate before it
    // having left a host.
    EXPECT_EQ(t->modify(value, result, sizeof result, &rv), S_OK);
    ASSERT_EQ(host->modified.size(), 1u);
    EXPECT_EQ(host->modified[0], "7");
    int32_t cond = 0;
    EXPECT_EQ(t->evalCondition(expr, nullptr, 0, &cond), S_OK);
    EXPECT_EQ(cond, 1);
    IDbkEvaluator* got = nullptr;
    EXPECT_EQ(t->getEvaluator(&got), S_OK);
    EXPECT_EQ(got, static_cast<IDbkEvaluator*>(host));
    // getEvaluator hands out a reference that the caller must give back.
    got->Release();
    EXPECT_EQ(t->setEvaluator(nullptr), S_OK);
    EXPECT_EQ(t->currEval, nullptr);
    asmEval->Release();
}

TEST_F(ThreadTest, WithoutAnyEvaluatorEvaluationAndConditionsFail) {
    // No evaluator has been added to the process, and the server refuses this thread's registers,
    // so there is no address to look one up by either.
    W64Thread* t = newThread(0xBAD);
    char result[4] = "abc";
    int32_t rv = 0;
    char expr[] = "x";
    EXPECT_EQ(t->evaluate(expr, result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr, nullptr, nullptr, nullptr,
                          0, &rv),
              EVAL_FAILED);
    EXPECT_EQ(rv, -1);
    // The buffer is filled with question marks up to its size less the terminator: three for these
    // 4 bytes, two for the 3-byte buffer below.
    EXPECT_STREQ(result, "???");
    char small[3] = "ab";
    EXPECT_EQ(t->evaluate(expr, small, sizeof small, nullptr, 0, CodePos{0, 0, 0}, nullptr, nullptr, nullptr, nullptr,
                          0, &rv),
              EVAL_FAILED);
    EXPECT_STREQ(small, "??");
    // A kind without a host (the evaluator without debug information) is no evaluator for this.
    auto* asmEval = new TestEvaluator(proc, DbkEval_ASM);
    proc->atAddr = asmEval;
    EXPECT_EQ(t->evaluate(expr, result, sizeof result, nullptr, 0, CodePos{0, 0, 0}, nullptr, nullptr, nullptr, nullptr,
                          0, &rv),
              EVAL_FAILED);
    // The choice is kept although the evaluation failed, which is why it is cleared by hand before
    // the condition is tried.
    EXPECT_EQ(t->currEval, asmEval);
    // Cleared before the reference is given up, so that the process is not left pointing at a
    // released evaluator.
    proc->atAddr = nullptr;
    asmEval->Release();
    t->setCurrEvaluator(nullptr);
    int32_t cond = 7;
    EXPECT_EQ(t->evalCondition(expr, nullptr, 0, &cond), EVAL_CONDITION_FAILED);
    // A modify after a failed evaluation has no host to go to: it fails as the evaluation did,
    // without an assertion (which would end the worker that serves the kernel).
    AssertCapture cap;
    char value[] = "1";
    // Buffer and rv are set back first, or the values left by the failed evaluations could pass
    // for those of modify.
    std::strcpy(result, "abc");
    rv = 0;
    EXPECT_EQ(t->modify(value, result, sizeof result, &rv), EVAL_FAILED);
    EXPECT_EQ(rv, -1);
    EXPECT_STREQ(result, "???");
    EXPECT_TRUE(cap.messages.empty());
}

TEST_F(ThreadTest, CallSitesAreNotOfferedAndAnswerInvalidRequestUnreported) {
    W64Thread* t = newThread(0xCA11);
    AssertCapture cap;
    // Any non-null pointer will do: it shows that the call clears the output even though it
    // refuses.
    IDbkStackCallSites* sites = reinterpret_cast<IDbkStackCallSites*>(t);
    EXPECT_EQ(uint32_t(t->getStackCallSites(&sites)), 0xE0000009u);
    EXPECT_EQ(sites, nullptr);
    // The refusal is an ordinary answer and must not raise an assertion.
    EXPECT_TRUE(cap.conditions().empty());
}

TEST_F(ThreadTest, FaultTextIsTheCodeRightAlignedAndItsName) {
    W64Thread* t = newThread(60);
    struct Case {
        uint32_t code;
        const char* name;
    } cases[] = {{0xC0000005u, "ACCESS_VIOLATION"},
                 {0x40000015u, "SYSTEM_EXCEPTION"},
                 {0xC0000142u, "DLL_INIT_FAILED"},
                 {0xE06D7363u, ""}};
    for (const Case& c : cases) {
        // The code is read from the process's exception record, so changing it there is enough to
        // get another text from the same thread.
        proc->excpt.ExceptionCode = DWORD(c.code);
        char* text = nullptr;
        ASSERT_EQ(t->faultString(&text), S_OK);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", c.code);
        // The hex digits end at column 80: c0000005 has eight, so 72 spaces come first. A blank
        // and the name follow, and for a code without a name the text ends in that blank.
        std::string expected = std::string(80 - std::strlen(hex), ' ') + hex + " " + c.name;
        EXPECT_EQ(std::string(text), expected);
    }
}

TEST_F(ThreadTest, OsInformationOnlyOnceTheProcessIsMapped) {
    W64Thread* t = newThread(70);
    DbkThreadOsInfo info{};
    EXPECT_EQ(t->threadOsInfo(&info), PROC_NOT_INITIALIZED);
    proc->_procState = DbkPState_MAPPED;
    // Being mapped is not enough: a thread without a state is refused with the same code as an
    // unmapped process.
    t->threadState(DbkTState_NONE);
    EXPECT_EQ(t->threadOsInfo(&info), PROC_NOT_INITIALIZED);
    t->threadState(DbkTState_STOPPED);
    // The thread's own exception, not the process's last one.
    proc->excpt.ExceptionCode = DWORD(0x80000003);
    DEBUG_EVENT own{};
    own.dwDebugEventCode = EXCEPTION_DEBUG_EVENT;
    EXCEPTION_RECORD& x = own.u.Exception.ExceptionRecord;
    x.ExceptionCode = DWORD(0xC0000005);
    x.ExceptionAddress = reinterpret_cast<PVOID>(uintptr_t(0x140001234ull));
    // Two parameters are declared but three are filled in. The third, 0x99, must not be copied, so
    // the caller's 0x55 has to survive at that index.
    x.NumberParameters = 2;
    x.ExceptionInformation[0] = 1;
    x.ExceptionInformation[1] = 0xDEAD;
    x.ExceptionInformation[2] = 0x99;
    // threadOsInfo reads this event, which is how its code wins over the different one set in the
    // process's record.
    t->setLastEvReported(own);
    info.os.win64.exceptionInformation[2] = 0x55;
    info.os.win64.stackStart = 0x1111;
    ASSERT_EQ(t->threadOsInfo(&info), S_OK);
    EXPECT_EQ(info.threadTy, ThreadOsInfoTy_WIN64);
    EXPECT_EQ(info.threadId, 70u);
    EXPECT_EQ(info.os.win64.exceptionCode, 0xC0000005u);
    EXPECT_EQ(info.os.win64.exceptionAddress.form, DAF_64);
    EXPECT_EQ(info.os.win64.exceptionAddress.u.a64.off, 0x140001234ull);
    EXPECT_EQ(info.os.win64.numberParameters, 2u);
    EXPECT_EQ(info.os.win64.exceptionInformation[1], 0xDEADu);
    EXPECT_EQ(info.os.win64.exceptionInformation[2], 0x55u);  // only the given parameters
    EXPECT_EQ(info.os.win64.stackStart, 0x1111u);             // left as the caller gave it
}

TEST_F(ThreadTest, RunStateIsSavedOnceAndGivenBackWhole) {
    W64Thread* t = newThread(80);
    t->saveRunState(false);  // nothing saved: nothing happens
    EXPECT_TRUE(commands().empty());

    ASSERT_TRUE(t->tcontext().get(RContext_GP));
    const regs64 orig = t->tcontext()._regs.r64;
    t->setExecBkPtAddr(0x401000);
    t->freeze();
    t->changeWhyStopped(DbkTStop_AT_BP);
    t->tcontext()._xregs.mxcsr = 0x1F80;
    // Saving also resets the thread for the call to come: the breakpoint address is cleared and
    // the thread is thawed, as a frozen one would not be continued.
    t->saveRunState(true);
    EXPECT_EQ(t->execBkPtAddr(), 0u);
    EXPECT_FALSE(t->isFrozen());

    // Stands in for what a real call does to the registers, so that giving back the saved ones is
    // visible.
    t->tcontext()._regs.r64.rip = 0x7000;  // the function call
    t->tcontext()._xregs.mxcsr = 0;
    t->saveRunState(true);  // a second save keeps the first
    // This reason is set after the save, which holds DbkTStop_AT_BP. Restoring must not put that
    // one back, or the end of the call would be lost.
    t->changeWhyStopped(DbkTStop_FCALL_RETURN);
    t->saveRunState(false);
    EXPECT_EQ(std::memcmp(&t->tcontext()._regs.r64, &orig, sizeof orig), 0);
    EXPECT_EQ(t->execBkPtAddr(), 0x401000u);
    EXPECT_TRUE(t->isFrozen());
    EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_FCALL_RETURN));  // the call's return is kept
    EXPECT_EQ(t->tcontext()._xregs.mxcsr, 0x1F80u);
    // Neither saving nor restoring asks the server again: the only fetch is the one at the start.
    EXPECT_EQ(commands(PCntrlCmd_GET_REGS).size(), 1u);

    // The restore has emptied the save, so this one is taken afresh and holds
    // DbkTStop_FCALL_RETURN. With DbkTStop_UNKNOWN as the current reason nothing stands against
    // the saved one, and it comes back.
    t->saveRunState(true);
    t->changeWhyStopped(DbkTStop_UNKNOWN);
    t->saveRunState(false);
    EXPECT_EQ(t->_stopMask, uint32_t(DbkTStop_FCALL_RETURN));  // restored from the save
}

TEST_F(ThreadTest, ReturnAddressesFollowACallIntoAModule) {
    W64Thread* t = newThread(90);
    // Each range is a start, an end and a kind: 1 is code here and 2 is data. A return address
    // must lie in code, while the target of a direct call may be in either.
    proc->ranges = {{0x1000, 0x2000, 1}, {0x5000, 0x6000, 2}};
    // Writes bytes into the process's pretend memory; addresses not written stay unreadable.
    auto put = [&](uint64_t at, std::vector<uint8_t> bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) proc->mem[at + i] = bytes[i];
    };
    // The displacement counts from the end of the instruction, 0x1105, and is stored low byte
    // first: 0x1105 + 0x4000 = 0x5105, inside the second range. The next call leads to 0x1205 +
    // 0x8000 = 0x9205, which is in no range.
    put(0x1100, {0xE8, 0x00, 0x40, 0x00, 0x00});  // call +0x4000: into the data range
    put(0x1200, {0xE8, 0x00, 0x80, 0x00, 0x00});  // call +0x8000: nowhere
    // The call itself takes two bytes, 0x1303 and 0x1304. The three nops in front make all five
    // bytes before 0x1305 readable.
    put(0x1300, {0x90, 0x90, 0x90, 0xFF, 0xD0});  // call rax
    put(0x1400, {0x90, 0x90, 0x90, 0xFF, 0xD4});  // call rsp: not a call a compiler makes
    put(0x1500, {0x90, 0x90, 0x90, 0xFF, 0xD7});  // call rdi
    // Bytes 0x1600 and 0x1601 are absent, so 0x1605 is turned down even though a valid call stands
    // right before it.
    put(0x1602, {0x90, 0xFF, 0xD0});              // two bytes unreadable
    put(0x5100, {0x90, 0x90, 0x90, 0xFF, 0xD0});  // in data
    struct Case {
        uint64_t val;
        bool isRet;
    } cases[] = {{0x1105, true}, {0x1205, false}, {0x1305, true},  {0x1405, false},
                 {0x1505, true}, {0x1605, false}, {0x5105, false}, {0x9005, false}};
    // The first argument is the same for each case, so the differing answers come from the value
    // alone.
    for (const Case& c : cases) EXPECT_EQ(t->isCallRetAddr(0x3000, c.val), c.isRet) << std::hex << c.val;
}

TEST_F(ThreadTest, TheThreadsDisassemblerReadsItsContext) {
    W64Thread* t = newThread(95);
    IDbkDisasm* d = nullptr;
    ASSERT_EQ(t->getDisasm(&d), S_OK);
    ASSERT_NE(d, nullptr);
    IDbkDisasm* again = nullptr;
    ASSERT_EQ(t->getDisasm(&again), S_OK);
    // The thread makes one disassembler and hands out the same object again. Each call adds a
    // reference, hence two releases.
    EXPECT_EQ(again, d);
    again->Release();
    d->Release();
    EXPECT_EQ(t->contextCpuType(), DbkCpu_AMD64);
    EXPECT_EQ(t->contextRegs(), &t->tcontext()._regs);
    W64Thread* refused = newThread(0xBAD);
    // Null when the registers cannot be fetched, so callers have to check before they use the
    // block.
    EXPECT_EQ(refused->contextRegs(), nullptr);
}

}  // namespace

namespace {

// Without the XMM save (VESSIK_NO_XMM_SAVE, read once per process: the test runs in a child of its
// own with it set) only the register block is kept.
TEST_F(ThreadTest, WithoutXmmSaveOnlyTheRegisterBlockIsKept) {
    char value[8];
    // Zero means the variable is not set, as in the normal run. This process then starts the same
    // test in a child with it set, takes over the result and returns, because the setting is read
    // only once per process. In the child the length is not zero and the test goes on below.
    if (GetEnvironmentVariableA("VESSIK_NO_XMM_SAVE", value, sizeof value) == 0) {
        EXPECT_EQ(testchild::runThisTestInChild("VESSIK_NO_XMM_SAVE"), 0u);
        return;
    }
    W64Thread* t = newThread(85);
    ASSERT_TRUE(t->tcontext().get(RContext_GP));
    const regs64 orig = t->tcontext()._regs.r64;
    t->tcontext()._xregs.mxcsr = 0x1F80;
    t->saveRunState(true);
    // One change inside the register block and one in the separate XMM record: restoring must undo
    // the first and leave the second.
    t->tcontext()._regs.r64.fsa64.XmmRegisters[3].Low = 0x1234;
    t->tcontext()._xregs.mxcsr = 0x9999;
    t->saveRunState(false);
    // The XMM values inside the register block come back with it; the separate record does not.
    EXPECT_EQ(std::memcmp(&t->tcontext()._regs.r64, &orig, sizeof orig), 0);
    EXPECT_EQ(t->tcontext()._xregs.mxcsr, 0x9999u);
}

}  // namespace
