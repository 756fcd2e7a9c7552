// Running and instruction stepping of a Win64 process over the stand-in server: the commands each
// run or step sends (int3 bytes pulled and put back, which threads continue, single-stepping or
// not, and the process event state), the stops they report and the client completions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../fixtures/StopAtBkPtHndlr.h"
#include "ProcSessionFixture.h"
#include "W64InstrStepIntoHndlr.h"
#include "W64InstrStepOverHndlr.h"
#include "W64ProcRunHndlr.h"
#include "W64StepThroughBkPtHndlr.h"

namespace w64test::procsession {
namespace {

using StopAtBkPt = StopAtBkPtHndlr;

constexpr uint64_t kBkPt = 0x140002034;  // the stand-in's byte there is 0x34

class RunStepTest : public TwoThreadProcTest {
protected:
    // Thread 100 stops on the int3 of a breakpoint at kBkPt.
    void stopOnBkPt() {
        bk = new StopAtBkPt(*p, kBkPt);
        ASSERT_TRUE(p->getEvHndlrMgr().addHndlr(bk).isDeferred() || bk->state == EvHndlrState_ACTIVE);
        event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 1, EXCEPTION_BREAKPOINT, true, kBkPt);
        ASSERT_EQ(bk->hits, 1);
        ASSERT_EQ(t100->threadState(), DbkTState_STOPPED);
        ASSERT_EQ(t100->execBkPtAddr(), kBkPt);
        clearLog();
    }
    // A thread stops at a fault at rip.
    void stopAtFault(DWORD osTid, uint64_t rip) {
        event(id, EXCEPTION_DEBUG_EVENT, osTid, rip, EXCEPTION_ACCESS_VIOLATION, false);
        ASSERT_EQ(t100->threadState(), DbkTState_STOPPED);
        clearLog();
    }
    size_t completions() const { return client.completions.size(); }
    void runFromBkPt(bool deleteMeanwhile);
    void instrStepFromBkPt(bool deleteMeanwhile);
    void instrStepOverIsASingleStep(uint64_t at, const std::vector<uint8_t>& code);

    StopAtBkPt* bk = nullptr;
    MappingMakers makers{log};
};

// A run from an inserted int3 first single-steps only the thread on it with the saved byte back in
// memory, then puts the int3 back and resumes every thread; an int3 deleted meanwhile stays out.
void RunStepTest::runFromBkPt(bool deleteMeanwhile) {
    {
        startTwoThreads();
        stopOnBkPt();
        size_t before = completions();
        HRESULT hr = p->run();
        EXPECT_TRUE(DbkRetVal(uint32_t(hr)).isDeferred());
        EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 34", "cont 100 step", "state 0 100"}));
        EXPECT_EQ(t200->threadState(), DbkTState_STOPPED);
        EXPECT_EQ(completions(), before);

        clearLog();
        if (deleteMeanwhile) bk->remove();
        event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 2, EXCEPTION_SINGLE_STEP);
        if (deleteMeanwhile) {
            EXPECT_EQ(commandLines(), (Lines{"cont 100", "cont 200", "state 1 0"}));
            EXPECT_EQ(p->getEvHndlrMgr().findBkPt(BkPtAddr(kBkPt)), nullptr);
        } else {
            EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 cc", "cont 100", "cont 200", "state 1 0"}));
            EXPECT_EQ(bk->hits, 1);
        }
        EXPECT_EQ(completions(), before + 1);
        EXPECT_EQ(t100->threadState(), DbkTState_RUNNABLE);
        EXPECT_TRUE(p->getEvHndlrMgr().completedHndlrs.isEmpty());
    }
}

TEST_F(RunStepTest, RunStepsTheThreadOffItsBreakpointFirst) { runFromBkPt(false); }
TEST_F(RunStepTest, RunLeavesABreakpointDeletedMeanwhileOut) { runFromBkPt(true); }

// A run of a thread that stands on no inserted int3 resumes every thread at once.
TEST_F(RunStepTest, RunWithoutABreakpointUnderTheThreadResumesAllAtOnce) {
    startTwoThreads();
    stopAtFault(100, 0x140003000);
    EXPECT_EQ(p->run(), S_OK);
    EXPECT_EQ(commandLines(), (Lines{"cont 100", "cont 200", "state 1 0"}));
}

// An int3 taken out of memory (the record is still there) cannot be stepped over: the step
// answers already running, and the run resumes every thread without touching memory.
TEST_F(RunStepTest, PulledBreakpointIsNotSteppedOver) {
    startTwoThreads();
    stopOnBkPt();
    p->getEvHndlrMgr().disableAllBkPts();
    clearLog();
    auto* through = new W64StepThroughBkPtHndlr(*p, *t100, kBkPt);
    EXPECT_EQ(p->getEvHndlrMgr().addHndlr(through).hr(), 0xE0000003u);
    EXPECT_EQ(p->run(), S_OK);
    EXPECT_EQ(commandLines(), (Lines{"cont 100", "cont 200", "state 1 0"}));
}

// An instruction step from an int3 is the step off it: the covered instruction runs in that thread
// alone, the int3 goes back (unless deleted meanwhile) and the step stops with STEP_DONE.
void RunStepTest::instrStepFromBkPt(bool deleteMeanwhile) {
    {
        startTwoThreads();
        stopOnBkPt();
        size_t before = completions();
        EXPECT_TRUE(DbkRetVal(uint32_t(t100->instrStep())).isDeferred());
        EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 34", "cont 100 step", "state 0 100"}));
        // A second step while the first runs.
        EXPECT_EQ(uint32_t(t100->instrStep()), 0xE0000003u);
        EXPECT_EQ(uint32_t(t100->instrStepOver()), 0xE0000003u);

        clearLog();
        if (deleteMeanwhile) bk->remove();
        event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 2, EXCEPTION_SINGLE_STEP);
        EXPECT_EQ(commandLines(), (deleteMeanwhile ? Lines{"state 2 0"} : Lines{"setmem 140002034 cc", "state 2 0"}));
        EXPECT_EQ(t100->threadState(), DbkTState_STOPPED);
        EXPECT_EQ(t100->_stopMask, uint32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(completions(), before + 1);
        EXPECT_FALSE(p->isThreadAlreadyRunning(100));
    }
}

TEST_F(RunStepTest, InstrStepFromABreakpointExecutesTheCoveredInstruction) { instrStepFromBkPt(false); }
TEST_F(RunStepTest, InstrStepFromABreakpointDeletedMeanwhileStillStops) { instrStepFromBkPt(true); }

// A thread other than the reporting one is single-stepped alone, without the breakpoint check.
TEST_F(RunStepTest, InstrStepOfAnotherThreadSingleStepsItAlone) {
    startTwoThreads();
    stopOnBkPt();
    EXPECT_TRUE(DbkRetVal(uint32_t(t200->instrStep())).isDeferred());
    EXPECT_EQ(commandLines(), (Lines{"cont 200 step", "state 0 200"}));
    EXPECT_TRUE(p->isThreadAlreadyRunning(200));
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140001101, EXCEPTION_SINGLE_STEP);
    EXPECT_EQ(commandLines(), Lines{"state 2 0"});
    EXPECT_EQ(t200->_stopMask, uint32_t(DbkTStop_STEP_DONE));
    // The int3 under thread 100 was never touched.
    EXPECT_TRUE(p->getEvHndlrMgr().findBkPt(BkPtAddr(kBkPt))->isSet());
}

// A stop of the stepping thread for another reason ends its step (the client's call completes) and
// its step off a breakpoint: the int3 goes back and the run does not resume the process behind
// the stop.
TEST_F(RunStepTest, StopInTheMiddleOfAStepEndsIt) {
    startTwoThreads();
    stopOnBkPt();
    size_t before = completions();
    EXPECT_TRUE(DbkRetVal(uint32_t(p->run())).isDeferred());
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 cc", "state 2 0"}));
    EXPECT_EQ(completions(), before + 1);
    EXPECT_EQ(p->_contVal, ContVal_NOT_SET);
    EXPECT_EQ(p->getEvHndlrMgr().findHndlr(EvHndlrOp_WIN64_EXEC_BKPT, nullptr), bk);
    EXPECT_EQ(p->getEvHndlrMgr().findHndlr(EvHndlrOp_WIN64_PROC_RUN, nullptr), nullptr);

    // An instruction step of another thread ends the same way, and the thread can step again.
    EXPECT_TRUE(DbkRetVal(uint32_t(t200->instrStep())).isDeferred());
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140001100, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(t200->threadState(), DbkTState_STOPPED);
    EXPECT_FALSE(p->isThreadAlreadyRunning(200));
    EXPECT_TRUE(DbkRetVal(uint32_t(t200->instrStep())).isDeferred());
}

// The state that keeps a stopped process stopped goes out with the next command, or as soon as the
// session waits for events: it is not left in the kernel while nothing else happens.
TEST_F(RunStepTest, KeepingTheProcessStoppedIsSentWhenTheSessionWaits) {
    startTwoThreads();
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
    ASSERT_EQ(t100->threadState(), DbkTState_STOPPED);
    W64PCntrl* pc = session->w64PCntrl();
    EXPECT_TRUE(pc->holdsPosted());
    BOOL waiting = TRUE;
    EXPECT_EQ(session->waitForNextCallback(1, &waiting), S_OK);
    EXPECT_FALSE(waiting);
    EXPECT_FALSE(pc->holdsPosted());
    EXPECT_EQ(commandLines(), (Lines{"state 2 0"}));

    // A run takes the held state along, before its own commands.
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_TRUE(pc->holdsPosted());
    clearLog();
    EXPECT_TRUE(DbkRetVal(uint32_t(p->run())).isOk());
    EXPECT_FALSE(pc->holdsPosted());
    EXPECT_EQ(commandLines(), (Lines{"cont 100", "cont 200", "state 1 0"}));
}

// A fault in the middle of an instruction step over ends the step; the fault stays the reason of
// the stop, and nothing is left to continue the process at the next event.
TEST_F(RunStepTest, FaultDuringAStepOverEndsItWithTheFaultAsTheReason) {
    startTwoThreads();
    stopAtFault(100, 0x140003000);
    write(0x140003000, {0x48, 0x89, 0xC8});  // mov rax,rcx
    size_t before = completions();
    EXPECT_TRUE(DbkRetVal(uint32_t(t100->instrStepOver())).isDeferred());
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003000, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(commandLines(), Lines{"state 2 0"});
    EXPECT_NE(t100->_stopMask & DbkTStop_FAULT, 0u);
    EXPECT_EQ(t100->_stopMask & DbkTStop_STEP_DONE, 0u);
    EXPECT_EQ(completions(), before + 1);
    EXPECT_EQ(p->_contVal, ContVal_NOT_SET);
    EXPECT_EQ(p->getEvHndlrMgr().findHndlr(EvHndlrOp_WIN64_INSTR_STEP_OVER, nullptr), nullptr);
}

// An instruction step over a call puts an int3 at the return address and resumes every thread; it
// stops when any thread reaches that address, and the int3 goes out again.
TEST_F(RunStepTest, InstrStepOverACallRunsToTheReturnAddress) {
    startTwoThreads();
    stopAtFault(100, 0x140003000);
    write(0x140003000, {0xE8, 0x00, 0x01, 0x00, 0x00});  // call 0x140003105
    clearLog();
    size_t before = completions();
    EXPECT_TRUE(DbkRetVal(uint32_t(t100->instrStepOver())).isDeferred());
    EXPECT_EQ(commandLines(), (Lines{"setmem 140003005 cc", "cont 100", "cont 200", "state 1 0"}));
    EXPECT_EQ(completions(), before);

    // Another thread's stop elsewhere does not end it.
    event(id, EXCEPTION_DEBUG_EVENT, 100, 0x140003105, EXCEPTION_ACCESS_VIOLATION, false);
    EXPECT_EQ(completions(), before);
    EXPECT_EQ(p->run(), S_OK);

    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140003006, EXCEPTION_BREAKPOINT);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140003005 05", "state 2 0"}));
    EXPECT_EQ(t100->_stopMask, uint32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(completions(), before + 1);
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(BkPtAddr(0x140003005)), nullptr);
}

// Over any other instruction, and over a call whose return address cannot take an int3, the step
// over is one single step of the thread.
void RunStepTest::instrStepOverIsASingleStep(uint64_t at, const std::vector<uint8_t>& code) {
    {
        startTwoThreads();
        stopAtFault(100, at);
        write(at, code);
        clearLog();
        size_t before = completions();
        EXPECT_TRUE(DbkRetVal(uint32_t(t100->instrStepOver())).isDeferred());
        EXPECT_EQ(commandLines(), (Lines{"cont 100 step", "state 0 100"}));
        clearLog();
        event(id, EXCEPTION_DEBUG_EVENT, 100, at + code.size(), EXCEPTION_SINGLE_STEP);
        EXPECT_EQ(commandLines(), Lines{"state 2 0"});
        EXPECT_EQ(t100->_stopMask, uint32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(completions(), before + 1);
    }
}

TEST_F(RunStepTest, InstrStepOverOtherInstructionsIsASingleStep) {
    instrStepOverIsASingleStep(0x140003000, {0x48, 0x89, 0xC8});  // mov rax,rcx
}
TEST_F(RunStepTest, InstrStepOverACallWhoseReturnAddressTakesNoInt3IsASingleStep) {
    instrStepOverIsASingleStep(0x6FFFB, {0xE8, 0x00, 0x01, 0x00, 0x00});  // returns into unwritable memory
}

// A single step that no handler waits for, and an int3 whose handler has gone, resume the process
// through the run handler (the latter after stepping the thread off the int3).
TEST_F(RunStepTest, UnclaimedStepAndBreakpointResumeTheProcess) {
    startTwoThreads();
    event(id, EXCEPTION_DEBUG_EVENT, 200, 0x140001101, EXCEPTION_SINGLE_STEP);
    ASSERT_EQ(t200->threadState(), DbkTState_RUNNABLE);

    // An int3 of the kernel's with no registration left: a record kept by a reference of its own.
    ExecBkPtCluster* cluster = p->getEvHndlrMgr().findCluster(BkPtAddr(kBkPt), true);
    ExecBkPt* orphan = cluster->find(BkPtAddr(kBkPt), true);
    orphan->incrRefCount();
    orphan->toggleSet(true, *p);
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 1, EXCEPTION_BREAKPOINT);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 34", "cont 100 step", "state 0 100"}));
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 2, EXCEPTION_SINGLE_STEP);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 cc", "cont 100", "cont 200", "state 1 0"}));
}

// The continuation of one thread as last sent: single step or not, and the instruction pointer it
// carried (0 when it carried no registers).
struct SentCont {
    bool step = false;
    uint64_t rip = 0;
};

// Another thread's hit of the breakpoint that a run has lifted to step its thread off it: that
// event was already on its way. The thread is put back onto the int3's address and continued
// without a stop while the stepping thread still runs alone; once the int3 is back and every
// thread goes on, the thread meets it again and the hit is reported then.
TEST_F(RunStepTest, AnotherThreadsHitOfALiftedBreakpointIsReportedOnceTheBreakpointIsBack) {
    startTwoThreads();
    stopOnBkPt();
    size_t before = completions();
    EXPECT_TRUE(DbkRetVal(uint32_t(p->run())).isDeferred());
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 34", "cont 100 step", "state 0 100"}));

    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 200, kBkPt + 1, EXCEPTION_BREAKPOINT, true, kBkPt);
    EXPECT_EQ(bk->hits, 1);
    EXPECT_EQ(completions(), before);
    EXPECT_EQ(commandLines(), (Lines{"cont 100 step", "cont 200", "state 0 100"}));
    std::map<int, SentCont> sent;
    for (const Logged& l : logged(PCntrlCmd_THREAD_SET_CONT_PARM)) {
        const CmdThreadSetContParm& c = l.rec.cmdThreadSetContParm;
        sent[int(c.osTid)] = {c.contVal == OSCont_SINGLE_STEP, c.haveRegs ? uint64_t(c.regs.Rip) : 0};
    }
    EXPECT_EQ(sent[200].rip, kBkPt);
    EXPECT_TRUE(sent[100].step);

    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 2, EXCEPTION_SINGLE_STEP);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 cc", "cont 100", "cont 200", "state 1 0"}));
    EXPECT_EQ(completions(), before + 1);
    event(id, EXCEPTION_DEBUG_EVENT, 200, kBkPt + 1, EXCEPTION_BREAKPOINT, true, kBkPt);
    EXPECT_EQ(bk->hits, 2);
    EXPECT_EQ(t200->execBkPtAddr(), kBkPt);
    EXPECT_EQ(t200->threadState(), DbkTState_STOPPED);
}

// Any other event of another thread during that step goes on without releasing the rest, and
// without taking the single step from the stepping thread, whose step then ends as it should.
TEST_F(RunStepTest, OtherEventsDuringAStepOffABreakpointKeepTheStepAlone) {
    startTwoThreads();
    stopOnBkPt();
    EXPECT_TRUE(DbkRetVal(uint32_t(p->run())).isDeferred());
    clearLog();
    event(id, CREATE_THREAD_DEBUG_EVENT, 300, 0x140001200);
    EXPECT_EQ(commandLines(), (Lines{"cont 100 step", "cont 300", "state 0 100"}));
    clearLog();
    event(id, OUTPUT_DEBUG_STRING_EVENT, 200, 0x140001100);
    EXPECT_EQ(commandLines(), (Lines{"cont 100 step", "cont 200", "state 0 100"}));
    clearLog();
    event(id, EXCEPTION_DEBUG_EVENT, 100, kBkPt + 2, EXCEPTION_SINGLE_STEP);
    EXPECT_EQ(commandLines(), (Lines{"setmem 140002034 cc", "cont 100", "cont 200", "cont 300", "state 1 0"}));
}

// threadOsInfo tells each thread's own stop: the int3's code and address for the thread at a
// breakpoint, the fault for the thread stopped on it, nothing for a thread stopped beside another.
TEST_F(RunStepTest, EachThreadReportsTheExceptionOfItsOwnStop) {
    startTwoThreads();
    auto info = [](W64Thread* t) {
        DbkThreadOsInfo i{};
        EXPECT_EQ(t->threadOsInfo(&i), S_OK);
        return std::pair<uint32_t, uint64_t>(i.os.win64.exceptionCode, i.os.win64.exceptionAddress.u.a64.off);
    };
    stopAtFault(200, 0x140003000);
    EXPECT_EQ(info(t200), (std::pair<uint32_t, uint64_t>(EXCEPTION_ACCESS_VIOLATION, 0x140003000)));
    EXPECT_EQ(info(t100).first, 0u);
    EXPECT_EQ(p->run(), S_OK);
    stopOnBkPt();
    EXPECT_EQ(info(t100), (std::pair<uint32_t, uint64_t>(EXCEPTION_BREAKPOINT, kBkPt)));
    EXPECT_EQ(info(t200).first, 0u);
}

}  // namespace
}  // namespace w64test::procsession
