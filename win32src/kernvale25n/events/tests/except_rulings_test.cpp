// The native process's ruling on exception events, met by the scene program running in the fake
// debuggee: the safe-call page set up at the loader's breakpoint, the program's own int3, pulled
// breakpoints, the attach break, faults and first-chance exceptions with the client's ranges, the
// repeat limit, stray single steps, a debug-register hit, the run-time's exceptions and the
// system exports looked up for the set-up. Each event is handed to the
// process as the default handler hands it; the test continues the debuggee as the answer says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AddrBreakHndlr.h"
#include "DataBkPtHndlrStandIn.h"
#include "DataBkPtSummary.h"
#include "IAddrBkPt.h"
#include "DbgEvent.h"
#include "EvHndlrs.h"
#include "NatProcFixtures.h"
#include "PEFile.h"
#include "RunHndlr.h"
#include "LogEvMgr.h"
#include "W32ExceptHook.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifndef _WIN32
#include "FakeSceneProcTest.h"

namespace {

// A thread client that answers the first-chance question as told and counts the questions.
class RulingsThreadClient : public NatTestThreadClient {
public:
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t reserved, uint32_t code, int32_t* doStop) override {
        asked.push_back(code);
        EXPECT_EQ(reserved, 0u);
        *doStop = stop;
        return S_OK;
    }
    int32_t stop = 1;
    std::vector<uint32_t> asked;
};

// A process client that stops at the first address and remembers where.
class RulingsProcClient : public TestProcClient {
public:
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t* addr, IDbkThread*, DbkShouldStop_t* stop) override {
        firstStops.push_back(addr->u.a32.off);
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    std::vector<uint32_t> firstStops;
};

int rulingsStopCallBack(uint32_t, void*, kvn::NatProc*, kvn::NatThread*) { return 1; }

struct Ruling {
    int answer = 0;
    kvn::ContVal_t contVal = kvn::ContVal_NOT_SET;
};

class ExceptRulingsTest : public FakeSceneProcTest {
protected:
    void TearDown() override {
        // The fault texts' resource library is missing here: its report is no fault of the rulings.
        for (const auto& box : client.boxes)
            if (box.text.find("NatDynaApi.h") == std::string::npos) ADD_FAILURE() << box.text;
        kvn::w32ExceptHooks() = kvn::W32ExceptHooks{};
        if (listed) session->procList.unlink(proc);
        if (proc) proc->Release();
        watched.reset();
        DataBkPtHndlrStandIn::install(false);
        kvn::setNatDebugApi(nullptr);
        FakeSceneProcTest::TearDown();
    }
    // The scene program stopped at its loader breakpoint, its thread to start at the scene; the
    // process knows kernel32's VirtualAlloc (its image events are not played here).
    void begin(FakeSceneAddr scene) {
        startAt(scene);
        if (IsSkipped() || HasFatalFailure()) return;
        proc->callBacks = &rulingsProc;
        proc->procInfo.hProcess = started.hProcess;
        proc->procInfo.processId = last.dwProcessId;
        session->procList.append(proc);
        listed = true;
        proc->virtualAllocAddr = fake->kernel32Export("VirtualAlloc");
        thread->callBacks = &rulingsThread;
        thread->_threadState = DbkTState_STOPPED;  // as the dispatch holds it
    }
    // Hands the event to the process as the default handler does; the thread's registers go back
    // to the debuggee as before it runs, and are read afresh at the next event.
    Ruling hand(const kvn::W32DebugEvent& os) {
        kvn::DbgEvent ev;
        ev.iDbk = session;
        ev.group = kvn::DbgEvent::WIN32_EV;
        ev.code = os.dwDebugEventCode;
        ev.pid = os.dwProcessId;
        ev.tid = os.dwThreadId;
        ev.osEvent = &os;
        ev.iProc = proc;
        Ruling r;
        r.answer = proc->HandleExcept(ev, &r.contVal);
        if (r.answer == 2 && ev.reduceEv.first) {
            reducedTo = ev.reduceEv.first->toHndlr;
            reduceVal = ev.reduceEv.first->reduceVal;
        }
        thread->context->set();
        thread->contextStale();
        return r;
    }
    Ruling handLast() { return hand(last); }
    // The next event, an exception, handed over.
    Ruling handNext(uint32_t code) {
        next();
        EXPECT_EQ(last.dwDebugEventCode, kvn::kW32ExceptionEvent);
        EXPECT_EQ(last.u.Exception.ExceptionRecord.ExceptionCode, code);
        return handLast();
    }
    // An exception event of the main thread made up by the test (the thread stands still).
    kvn::W32DebugEvent made(uint32_t code, uint32_t at, bool firstChance, uint32_t kind = 0, uint32_t faultAddr = 0) {
        kvn::W32DebugEvent os = last;
        os.dwDebugEventCode = kvn::kW32ExceptionEvent;
        os.u.Exception = {};
        os.u.Exception.ExceptionRecord.ExceptionCode = code;
        os.u.Exception.ExceptionRecord.ExceptionAddress = at;
        os.u.Exception.ExceptionRecord.NumberParameters = 2;
        os.u.Exception.ExceptionRecord.ExceptionInformation[0] = kind;
        os.u.Exception.ExceptionRecord.ExceptionInformation[1] = faultAddr;
        os.u.Exception.dwFirstChance = firstChance ? 1 : 0;
        return os;
    }
    std::vector<uint8_t> bytes(uint32_t at, size_t n) {
        std::vector<uint8_t> b(n);
        EXPECT_TRUE(fake->memory().peek(at, b.data(), n));
        return b;
    }
    // The set-up done as at a process's start: the thread is at the scene's first instruction.
    void setUpDone() {
        ASSERT_EQ(handLast().contVal, kvn::ContVal_CONTINUE);
        for (int i = 0; i < 3; ++i) {
            cont();
            handNext(kvn::kW32Breakpoint);
        }
        ASSERT_EQ(proc->safeCall.step, 4u);
    }
    void setRanges(std::vector<DbkExcptRange_t> r) {
        ranges = std::move(r);
        auto& opt = proc->iProcOpts.stopOn1stChanceExcpt;
        std::free(opt.ranges);
        opt.nRanges = opt.nRangesSet = int32_t(ranges.size());
        opt.ranges = static_cast<DbkExcptRange_t*>(std::malloc(sizeof(DbkExcptRange_t) * (ranges.size() + 1)));
        std::memcpy(opt.ranges, ranges.data(), sizeof(DbkExcptRange_t) * ranges.size());
    }

    RulingsProcClient rulingsProc;
    bool listed = false;
    std::unique_ptr<IAddrBkPt> watched;  // outlives the process
    RulingsThreadClient rulingsThread;
    std::vector<DbkExcptRange_t> ranges;
    kvn::EvHndlr* reducedTo = nullptr;
    uint32_t reduceVal = 0;
};

TEST_F(ExceptRulingsTest, TheLoaderBreakSetsUpTheSafeCallPageAndGivesTheThreadItsRegistersAndStackBack) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    const kvn::W32Context before = context(mainTid);
    const std::vector<uint8_t> stackBefore = bytes(before.Esp, 20);
    const uint32_t loaderBreak = last.u.Exception.ExceptionRecord.ExceptionAddress;

    ASSERT_EQ(handLast().contVal, kvn::ContVal_CONTINUE);
    EXPECT_EQ(proc->safeCall.step, 1u);
    // Exactly three breakpoints follow: the return from VirtualAlloc, the page's int3 twice.
    const uint32_t expectedAt[3] = {loaderBreak, 0, 0};
    for (int i = 0; i < 3; ++i) {
        cont();
        next();
        ASSERT_EQ(last.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint) << i;
        const uint32_t at = last.u.Exception.ExceptionRecord.ExceptionAddress;
        if (i == 0) {
            EXPECT_EQ(at, expectedAt[0]);
        }
        if (i > 0) {
            EXPECT_EQ(at, proc->safeCall.pageStart + 3) << i;
        }
        const Ruling r = handLast();
        EXPECT_EQ(r.answer, 1);
        EXPECT_EQ(r.contVal, kvn::ContVal_CONTINUE);
    }
    EXPECT_EQ(proc->safeCall.step, 4u);
    EXPECT_EQ(proc->initialBkPtAddr, loaderBreak);
    const uint32_t page = proc->safeCall.pageStart;
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page % 4096, 0u);
    EXPECT_EQ(proc->safeCall.pageNAvail, 4096u);
    EXPECT_EQ(bytes(page, 4), (std::vector<uint8_t>{0x83, 0xC4, 0xEC, 0xCC}));
    kvn::NatMemoryInfo mbi{};
    ASSERT_NE(fake->virtualQueryEx(nullptr, page, mbi), 0u);
    EXPECT_GE(mbi.regionSize, 4096u);
    EXPECT_EQ(mbi.protect, 0x40u);

    const kvn::W32Context after = context(mainTid);
    EXPECT_EQ(std::vector<uint32_t>({after.Eax, after.Ebx, after.Ecx, after.Edx, after.Esi, after.Edi, after.Ebp,
                                     after.Esp, after.Eip, after.EFlags}),
              std::vector<uint32_t>({before.Eax, before.Ebx, before.Ecx, before.Edx, before.Esi, before.Edi, before.Ebp,
                                     before.Esp, before.Eip, before.EFlags}));
    EXPECT_EQ(bytes(after.Esp, 20), stackBefore);
    EXPECT_TRUE(rulingsProc.firstStops.empty()) << "the start address gives the first stop";

    // The program's own int3 then stops the thread with its record.
    cont();
    const Ruling r = handNext(kvn::kW32Breakpoint);
    EXPECT_EQ(r.contVal, kvn::ContVal_NO_CONTINUE);
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(thread->lastException.ExceptionRecord.ExceptionAddress, addr(SCENE_INT3));
    EXPECT_TRUE(thread->lastExRecSet);
}

TEST_F(ExceptRulingsTest, WithoutAStartAddressTheFirstStopComesAtTheEndOfTheSetUp) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    proc->firstBreakPending = 1;
    const uint32_t loaderBreak = last.u.Exception.ExceptionRecord.ExceptionAddress;
    ASSERT_EQ(handLast().contVal, kvn::ContVal_CONTINUE);
    std::vector<kvn::ContVal_t> answers;
    for (int i = 0; i < 3; ++i) {
        cont();
        answers.push_back(handNext(kvn::kW32Breakpoint).contVal);
        if (i < 2) {
            EXPECT_TRUE(rulingsProc.firstStops.empty()) << i;
        }
    }
    EXPECT_EQ(answers,
              (std::vector<kvn::ContVal_t>{kvn::ContVal_CONTINUE, kvn::ContVal_CONTINUE, kvn::ContVal_NO_CONTINUE}));
    EXPECT_EQ(rulingsProc.firstStops, std::vector<uint32_t>{proc->safeCall.pageStart + 3});
    EXPECT_EQ(proc->firstBreakPending, 0u);
    EXPECT_EQ(context(mainTid).Eip, loaderBreak + 1) << "registers restored before the stop";
}

TEST_F(ExceptRulingsTest, AnUnwritableStackEndsTheDebuggeeAndANullPageRestoresTheThread) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    const kvn::W32Context before = context(mainTid);
    const std::vector<uint8_t> stackBefore = bytes(before.Esp, 20);

    // VirtualAlloc answering 0: the thread has its registers and stack back, the set-up failed.
    fake->refuseVirtualAlloc = true;
    ASSERT_EQ(handLast().contVal, kvn::ContVal_CONTINUE);
    cont();
    EXPECT_EQ(handNext(kvn::kW32Breakpoint).contVal, kvn::ContVal_CONTINUE);
    EXPECT_EQ(proc->safeCall.step, 5u);
    EXPECT_EQ(proc->safeCall.pageStart, 0u);
    const kvn::W32Context after = context(mainTid);
    EXPECT_EQ(after.Eip, before.Eip);
    EXPECT_EQ(after.Esp, before.Esp);
    EXPECT_EQ(after.Eax, before.Eax);
    EXPECT_EQ(bytes(after.Esp, 20), stackBefore);
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("(callSafePage)"), std::string::npos);
    client.boxes.clear();
}

TEST_F(ExceptRulingsTest, AStackThatRefusesWritesEndsTheDebuggeeWith99AndTellsTheLog) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    session->multiProcOk = true;  // a protection change is tried, and refused
    fake->refuseWritesAt = context(mainTid).Esp;
    ASSERT_EQ(handLast().contVal, kvn::ContVal_CONTINUE);
    EXPECT_EQ(proc->safeCall.step, 5u);
    DbkLogEvent logEv{};
    ASSERT_TRUE(proc->logEvMgr->popFirstEvent(&logEv));
    EXPECT_EQ(logEv.evTy, DbkEv_ODS);
    EXPECT_STREQ(logEv.data.odsEv.odsStr, "Application cannot be debugged: stack is unwriteable");
    cont();
    expectExit(99);
}

TEST_F(ExceptRulingsTest, APulledBreakpointReExecutesAndTheAttachBreakIsIgnoredOnlyAfterTheSetUp) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    setUpDone();
    if (HasFatalFailure()) return;
    cont();
    next();
    const uint32_t at = addr(SCENE_INT3);
    ASSERT_EQ(last.u.Exception.ExceptionRecord.ExceptionAddress, at);
    // The system's DbgBreakPoint is played by the scene's int3.
    static uint32_t breakAddr;
    breakAddr = at;
    kvn::w32ExceptHooks().systemBreakAddr = [] { return breakAddr; };

    struct Row {
        const char* name;
        uint32_t expectAttach, step;
        uint8_t byte;
        kvn::ContVal_t contVal;
        uint32_t eipMoved;
    } rows[] = {
        {"attach break after the set-up", 1, 4, 0xCC, kvn::ContVal_CONTINUE, 0},
        {"attach break before the set-up ended", 1, 5, 0xCC, kvn::ContVal_NO_CONTINUE, 0},
        {"program's int3", 0, 4, 0xCC, kvn::ContVal_NO_CONTINUE, 0},
        {"breakpoint pulled meanwhile", 0, 4, 0x90, kvn::ContVal_CONTINUE, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        proc->expectAttachBreak = row.expectAttach;
        proc->safeCall.step = row.step;
        fake->memory().poke(at, &row.byte, 1);
        proc->flushMemCache();  // as after the debuggee ran
        thread->changeWhyStopped(0);
        const uint32_t eip = context(mainTid).Eip;
        const Ruling r = hand(last);
        EXPECT_EQ(r.answer, 1);
        EXPECT_EQ(r.contVal, row.contVal);
        EXPECT_EQ(proc->expectAttachBreak, 0u);
        EXPECT_EQ(context(mainTid).Eip, eip - row.eipMoved);
        EXPECT_EQ(thread->_stopMask, row.contVal == kvn::ContVal_NO_CONTINUE ? uint32_t(DbkTStop_AT_BP) : 0u);
        setContext(mainTid, [&] {
            kvn::W32Context c = context(mainTid);
            c.Eip = eip;
            return c;
        }());
    }
    proc->safeCall.step = 4;
    const uint8_t cc = 0xCC;
    fake->memory().poke(at, &cc, 1);
}

TEST_F(ExceptRulingsTest, FaultsAndFirstChanceExceptionsFollowTheClientsRangesAndAnswers) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    proc->initialBkPtAddr = 1;
    proc->safeCall.step = 4;
    const uint32_t ex = addr(SCENE_INT3), data = addr(RO_DATA);
    kvn::RunHndlr* run = kvn::runHndlrOf(*proc);
    ASSERT_NE(run, nullptr);

    struct Row {
        const char* name;
        uint32_t code;
        bool first;
        uint32_t kind, faultAddr;
        bool inRange, clientStops, handledOnResume, srcProt;
        int answer;
        kvn::ContVal_t contVal;
        uint32_t why;
        size_t asked;
    } rows[] = {
        {"read fault outside every range", 0xC0000005, true, 0, data, false, true, false, false, 1,
         kvn::ContVal_EXCPT_CONTINUE, 0, 0},
        {"read fault in range, client stops", 0xC0000005, true, 0, data, true, true, false, false, 1,
         kvn::ContVal_NO_CONTINUE, DbkTStop_1STCHANCE, 1},
        {"in range, client goes on, handled", 0xC0000005, true, 0, data, true, false, true, false, 1,
         kvn::ContVal_CONTINUE, DbkTStop_1STCHANCE, 1},
        {"in range, client goes on", 0xC0000005, true, 1, data, true, false, false, false, 1,
         kvn::ContVal_EXCPT_CONTINUE, DbkTStop_1STCHANCE, 1},
        {"second chance", 0xC0000005, false, 0, data, true, true, false, false, 1, kvn::ContVal_NO_CONTINUE,
         DbkTStop_FAULT, 0},
        {"other code second chance", 0xC0000094, false, 0, 0, false, true, false, false, 1, kvn::ContVal_NO_CONTINUE,
         DbkTStop_FAULT, 0},
        {"execute fault, source protected", 0xC0000005, true, 8, ex, true, true, false, true, 2, kvn::ContVal_CONTINUE,
         0, 0},
        {"run-time exception, no event breakpoint", 0x0EEDFAE6, true, 0, 0, false, true, false, false, 1,
         kvn::ContVal_EXCPT_CONTINUE, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setRanges(row.inRange ? std::vector<DbkExcptRange_t>{{0xC0000005, 0xC0000005}}
                              : std::vector<DbkExcptRange_t>{{0xC0000006, 0xFFFFFFFF}, {0x80000000, 0xC0000004}});
        proc->iProcOpts.onResumeSetHandled = row.handledOnResume;
        rulingsThread.stop = row.clientStops;
        rulingsThread.asked.clear();
        run->srcProt = row.srcProt;
        run->protectFaultAddr = 0;
        reducedTo = nullptr;
        thread->changeWhyStopped(0);
        thread->exceptRepeat = {};
        const Ruling r = hand(made(row.code, ex, row.first, row.kind, row.faultAddr));
        EXPECT_EQ(r.answer, row.answer);
        if (row.answer == 1) {
            EXPECT_EQ(r.contVal, row.contVal);
        }
        EXPECT_EQ(thread->_stopMask, row.why);
        EXPECT_EQ(rulingsThread.asked.size(), row.asked);
        if (row.asked) {
            EXPECT_EQ(rulingsThread.asked[0], row.code);
        }
        EXPECT_EQ(proc->iProcOpts.onResumeSetHandled, 0) << "consumed";
        if (row.why) {
            EXPECT_EQ(thread->lastException.ExceptionRecord.ExceptionCode, row.code);
        }
        if (row.why == DbkTStop_FAULT) {
            EXPECT_NE(thread->faultStr[0], 0);
        }
        if (row.srcProt) {
            EXPECT_EQ(reducedTo, static_cast<kvn::EvHndlr*>(run));
            EXPECT_EQ(reduceVal, uint32_t(kvn::ReduceVal_PROTECT_FAULT));
            EXPECT_EQ(run->protectFaultAddr, ex);
        }
    }
    run->srcProt = false;

    // A thread without a client stops at an intercepted exception.
    setRanges({{0xC0000005, 0xC0000005}});
    thread->callBacks = nullptr;
    thread->exceptRepeat = {};
    EXPECT_EQ(hand(made(0xC0000005, ex, true, 0, data)).contVal, kvn::ContVal_NO_CONTINUE);
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_1STCHANCE));

    // A read at the faulting instruction itself is retried once, then ruled.
    setRanges({});
    thread->exceptRepeat = {};
    EXPECT_EQ(hand(made(0xC0000005, ex, true, 0, ex)).contVal, kvn::ContVal_CONTINUE);
    EXPECT_EQ(hand(made(0xC0000005, ex, true, 0, ex)).contVal, kvn::ContVal_EXCPT_CONTINUE);

    // The run-time's exception with an enabled, verified event breakpoint takes its ruling.
    kvn::w32ExceptHooks().xEvBkPtHit = [](kvn::W32Proc&, kvn::DbgEvent&, kvn::W32Thread&, kvn::ContVal_t* c) {
        *c = kvn::ContVal_NO_CONTINUE;
        return true;
    };
    EXPECT_EQ(hand(made(0x0EEDFAE6, ex, true)).contVal, kvn::ContVal_NO_CONTINUE);
}

TEST_F(ExceptRulingsTest, ASystemFaultRepeatedAtOneAddressStopsAtTheLimitButAnOwnCodeNever) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    proc->initialBkPtAddr = 1;
    proc->safeCall.step = 4;
    const uint32_t ex = addr(SCENE_INT3), data = addr(RO_DATA);
    for (uint32_t code : {0xC0000005u, 0xE06D7363u}) {
        SCOPED_TRACE(code);
        thread->exceptRepeat = {};
        thread->changeWhyStopped(0);
        int stoppedAt = 0;
        for (int i = 1; i <= 7000 && !stoppedAt; ++i) {
            const Ruling r = hand(made(code, ex, true, 0, data));
            if (r.contVal != kvn::ContVal_EXCPT_CONTINUE) stoppedAt = i;
        }
        if (code == 0xC0000005u) {
            EXPECT_EQ(stoppedAt, 6001) << "the first meeting, then 6000 repeats";
            EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_1STFAULT));
        } else {
            EXPECT_EQ(stoppedAt, 0);
        }
    }
    // Another address in between starts the count afresh.
    thread->exceptRepeat = {};
    for (int i = 0; i < 5999; ++i) hand(made(0xC0000005, ex, true, 0, data));
    hand(made(0xC0000005, ex + 1, true, 0, data));
    EXPECT_EQ(hand(made(0xC0000005, ex, true, 0, data)).contVal, kvn::ContVal_EXCPT_CONTINUE);
}

TEST_F(ExceptRulingsTest, AStraySingleStepLosesItsTraceFlagAndAStepOverIsReducedToItsHandler) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    proc->initialBkPtAddr = 1;
    proc->safeCall.step = 4;
    const uint32_t ex = addr(SCENE_INT3);
    kvn::W32Context c = context(mainTid);
    c.EFlags |= 0x100;
    setContext(mainTid, c);
    kvn::AddrBreakHndlr* abh = proc->evHndlrs->addAddrBreakHndlr(ex, rulingsStopCallBack, nullptr, nullptr, true);
    ASSERT_NE(abh, nullptr);

    // A handler no longer in the list: the step is stray.
    kvn::AddrBreakHndlr gone(proc, ex + 0x10);
    thread->stepOverInstrHndlr = &gone;
    Ruling r = hand(made(kvn::kW32SingleStep, ex, true));
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(r.contVal, kvn::ContVal_CONTINUE);
    EXPECT_EQ(context(mainTid).EFlags & 0x100, 0u);

    thread->stepOverInstrHndlr = abh;
    reducedTo = nullptr;
    r = hand(made(kvn::kW32SingleStep, ex, true));
    EXPECT_EQ(r.answer, 2);
    EXPECT_EQ(reducedTo, static_cast<kvn::EvHndlr*>(abh));
    EXPECT_EQ(reduceVal, uint32_t(kvn::ReduceVal_INSTR_STEP));
    thread->stepOverInstrHndlr = nullptr;
    proc->evHndlrs->delAddrBreakHndlr(ex, rulingsStopCallBack, nullptr, nullptr);
}

TEST_F(ExceptRulingsTest, DuringAFunctionEvaluationOnlyTheKernelsOwnExceptionsAreKept) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    const uint32_t ex = addr(SCENE_INT3), data = addr(RO_DATA);
    proc->initialBkPtAddr = ex;  // an int3 stands there
    proc->safeCall.step = 4;
    thread->inFuncEval = true;
    setRanges({{0, 0xFFFFFFFF}});

    // The debuggee's own exception goes back to it, unrecorded and without asking the client.
    Ruling r = hand(made(0xC0000005, ex + 2, true, 0, data));
    EXPECT_EQ(r.contVal, kvn::ContVal_EXCPT_CONTINUE);
    EXPECT_FALSE(thread->lastExRecSet);
    EXPECT_TRUE(rulingsThread.asked.empty());
    EXPECT_EQ(hand(made(kvn::kW32Breakpoint, ex + 2, true)).contVal, kvn::ContVal_EXCPT_CONTINUE);

    // A planted breakpoint is still the kernel's.
    proc->evHndlrs->addAddrBreakHndlr(ex + 2, rulingsStopCallBack, nullptr, nullptr, false);
    reducedTo = nullptr;
    r = hand(made(kvn::kW32Breakpoint, ex + 2, true));
    EXPECT_EQ(r.answer, 2);
    EXPECT_EQ(reduceVal, uint32_t(kvn::ReduceVal_AT_BKPT));
    proc->evHndlrs->delAddrBreakHndlr(ex + 2, rulingsStopCallBack, nullptr, nullptr);

    // A second chance ends the call as a breakpoint at the first breakpoint's address.
    r = hand(made(0xC0000005, ex + 2, false, 0, data));
    EXPECT_EQ(r.contVal, kvn::ContVal_NO_CONTINUE);
    EXPECT_EQ(thread->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(thread->lastBkPtAddr, ex);
    thread->inFuncEval = false;
}

TEST_F(ExceptRulingsTest, AWatchedWritesDebugRegisterStepGoesToTheDataBreakpointHandler) {
    DataBkPtHndlrStandIn::install(true);
    begin(SCENE_DR_WRITE);
    if (IsSkipped() || HasFatalFailure()) return;
    setUpDone();
    watched = std::make_unique<IAddrBkPt>(addr(RW_DATA), DbkMemAcc_WRITE, 4, nullptr, nullptr);
    ASSERT_TRUE(proc->dataBkPts().addBkPt(watched.get()));
    ASSERT_NE(proc->dataBkPts().hndlr, nullptr);
    cont();
    const Ruling r = handNext(kvn::kW32SingleStep);
    EXPECT_EQ(r.answer, 2);
    EXPECT_EQ(reducedTo, static_cast<kvn::EvHndlr*>(proc->dataBkPts().hndlr));
    EXPECT_EQ(reduceVal, uint32_t(kvn::ReduceVal_DATA_BKPT_FAULT));
    EXPECT_EQ(word(addr(RW_DATA)), 0x55667788u) << "reported after the write";
}

TEST_F(ExceptRulingsTest, SystemExportsAreLookedUpOnceTheirImageIsLoadedAndThenKept) {
    begin(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    proc->virtualAllocAddr = 0;
    // Not loaded yet: nothing found, nothing kept.
    EXPECT_EQ(proc->getVirtualAllocAddr(), 0u);
    EXPECT_EQ(proc->getExitThreadAddr(), 0u);
    EXPECT_EQ(proc->virtualAllocAddr, 0u);
    EXPECT_EQ(proc->exitThreadAddr, 0u);

    auto* k32 = new PEFile(PEFile::ioMemory, proc, fake->kernel32().base, 0, "C:\\windows\\system32\\kernel32.dll");
    proc->exeFiles.append(k32);
    EXPECT_EQ(proc->getVirtualAllocAddr(), fake->kernel32Export("VirtualAlloc"));
    EXPECT_EQ(proc->getExitThreadAddr(), fake->kernel32Export("ExitThread"));
    EXPECT_EQ(proc->exitThreadAddress(), fake->kernel32Export("ExitThread"));
    EXPECT_NE(proc->virtualAllocAddr, 0u);

    // Kept: the image going away changes no answer; a cached 1 is "missing".
    proc->exeFiles.unlink(k32);
    delete k32;
    EXPECT_EQ(proc->getVirtualAllocAddr(), fake->kernel32Export("VirtualAlloc"));
    proc->exitThreadAddr = 1;
    EXPECT_EQ(proc->getExitThreadAddr(), 0u);
    EXPECT_EQ(proc->exitThreadAddr, 1u);
}

}  // namespace
#endif
