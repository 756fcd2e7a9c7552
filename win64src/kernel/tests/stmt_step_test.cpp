// Statement steps of a Win64 thread over the stand-in server: code written into the stand-in
// debuggee's memory and a line table answered by a stand-in evaluator, so that each step's
// commands (int3 bytes planted and taken out, which threads continue, single-stepping or not) and
// the stop it ends with can be checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../fixtures/StopAtBkPtHndlr.h"
#include "AssertCapture.h"
#include "IEvaluator.h"
#include "ProcSessionFixture.h"
#include "W64EvaluatorMakers.h"
#include "W64StmtStepHndlr.h"

namespace w64test::procsession {
namespace {

// One range of code of a source line; lineStart is where the range begins.
struct LineRange {
    uint64_t start, end;
    uint32_t file, line;
};

// The evaluator without debug information, standing in for one with a line table.
class LineTableEvaluator : public IEvaluator {
public:
    LineTableEvaluator(IProc* p, std::vector<LineRange> rows) : IEvaluator(p, DbkEval_ASM), rows(std::move(rows)) {}
    bool init() override { return true; }
    void handleNewExeFile(void*) override {}
    int32_t findSourceLine(const DbkProcAddr_t& addr, DbkProcAddr_t* lineStart, CodePos* cp) override {
        for (const LineRange& r : rows) {
            if (addr.u.a64.off < r.start || addr.u.a64.off >= r.end) continue;
            *lineStart = DbkProcAddr64(r.start);
            *cp = CodePos{r.file, r.line, 1};
            return int32_t(r.end - r.start);
        }
        *cp = CodePos{0, 0, 0};
        return 0;
    }
    std::vector<LineRange> rows;
};

constexpr uint64_t kStackTop = 0x22F000;

const Lines kRunAll = {"cont 100", "cont 200", "state 1 0"};
const Lines kStep100 = {"cont 100 step", "state 0 100"};
const Lines kStopped = {"state 2 0"};

Lines plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One exception of a thread at rip with the stack pointer rsp, and the commands it must send.
struct Arrival {
    DWORD code;
    uint64_t rip;
    Lines sent;
    uint64_t rsp = kStackTop;
    DWORD osTid = 100;
};

// The code of the steps, by line: file 1 in the executable, file 2 in a library.
//   line 10  0x140005000  three movs                       (a straight line)
//   line 11  0x14000500F  nop; ret
//   line 20  0x140005100  mov                              (a one-instruction line)
//   line 21  0x140005105  nop
//   line 30  0x140005200  call 0x140005300; mov            (a call, then one instruction)
//   line 31  0x14000520A  nop
//   -        0x140005300  the callee: nop; ret             (no line data)
//   line 40  0x140005400  call 0x140005500                 (into an import stub)
//   line 41  0x140005405  nop
//   -        0x140005500  jmp [rip+0xFA] -> 0x140007000    (the stub, no line data)
//   -        0x140005600  the import slot
//   line 50  0x140007000  nop (file 2)
//   line 60  0x140005800  call 0x140005900; three movs     (into code without line data)
//   line 61  0x140005814  nop
//   -        0x140005900  push rbp; mov rbp,rsp; pop rbp; ret
//   line 70  0x140005A00  call 0x140005A80                 (into a stub that jumps to itself)
//   line 71  0x140005A05  nop
//   -        0x140005A80  jmp 0x140005A80
//   line 80  0x140005B00  jmp 0x140005B13                  (into the middle of line 81)
//   line 81  0x140005B02  nops up to 0x140005B13; mov; mov
//   line 82  0x140005B1D  nop
//   line 90  0x140005C00  mov; jmp 0x140005C00             (a line that loops on itself)
const std::vector<LineRange> kTable = {
    {0x140005000, 0x14000500F, 1, 10}, {0x14000500F, 0x140005011, 1, 11}, {0x140005100, 0x140005105, 1, 20},
    {0x140005105, 0x140005106, 1, 21}, {0x140005200, 0x14000520A, 1, 30}, {0x14000520A, 0x14000520B, 1, 31},
    {0x140005400, 0x140005405, 1, 40}, {0x140005405, 0x140005406, 1, 41}, {0x140007000, 0x140007001, 2, 50},
    {0x140005800, 0x140005814, 1, 60}, {0x140005814, 0x140005815, 1, 61}, {0x140005A00, 0x140005A05, 1, 70},
    {0x140005A05, 0x140005A06, 1, 71}, {0x140005B00, 0x140005B02, 1, 80}, {0x140005B02, 0x140005B1D, 1, 81},
    {0x140005B1D, 0x140005B1E, 1, 82}, {0x140005C00, 0x140005C07, 1, 90},
};

class StmtStepTest : public TwoThreadProcTest {
protected:
    void SetUp() override {
        W64ProcTest::SetUp();
        previousMaker = w64EvaluatorMakers().noDebugInfo;
        w64EvaluatorMakers().noDebugInfo = [](W64Proc& proc, DbkEvalTy_t) -> IEvaluator* {
            return new LineTableEvaluator(&proc, kTable);
        };
    }
    void TearDown() override {
        W64ProcTest::TearDown();
        w64EvaluatorMakers().noDebugInfo = previousMaker;
    }
    // A mapped debuggee with threads 100 and 200 and the code above; thread 100 stopped by a fault
    // at `at`.
    void startAt(uint64_t at) {
        startTwoThreads();
        if (HasFatalFailure()) return;
        writeCode();
        at100(EXCEPTION_ACCESS_VIOLATION, at);
        ASSERT_EQ(t100->threadState(), DbkTState_STOPPED);
        clearLog();
    }
    void writeCode() {
        write(0x140005000, {0xB8, 1, 0, 0, 0, 0xB9, 2, 0, 0, 0, 0xBA, 3, 0, 0, 0, 0x90, 0xC3});
        write(0x140005100, {0xB8, 1, 0, 0, 0, 0x90});
        write(0x140005200, {0xE8, 0xFB, 0x00, 0x00, 0x00, 0xB8, 1, 0, 0, 0, 0x90});
        write(0x140005300, {0x90, 0xC3});
        write(0x140005400, {0xE8, 0xFB, 0x00, 0x00, 0x00, 0x90});
        write(0x140005500, {0xFF, 0x25, 0xFA, 0x00, 0x00, 0x00, 0xCC, 0xCC});
        write(0x140005600, {0x00, 0x70, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00});
        write(0x140007000, {0x90, 0xC3});
        write(0x140005800, {0xE8, 0xFB, 0x00, 0x00, 0x00, 0xB8, 1, 0, 0, 0, 0xB9, 2, 0, 0, 0, 0xBA, 3, 0, 0, 0, 0x90});
        write(0x140005900, {0x55, 0x48, 0x89, 0xE5, 0x5D, 0xC3});
        write(0x140005A00, {0xE8, 0x7B, 0x00, 0x00, 0x00, 0x90});
        write(0x140005A80, {0xEB, 0xFE, 0x90});
        std::vector<uint8_t> line81(0x11, 0x90);
        std::vector<uint8_t> b00 = {0xEB, 0x11};
        b00.insert(b00.end(), line81.begin(), line81.end());
        b00.insert(b00.end(), {0xB8, 1, 0, 0, 0, 0xB9, 2, 0, 0, 0, 0x90});
        write(0x140005B00, b00);
        write(0x140005C00, {0xB8, 1, 0, 0, 0, 0xEB, 0xF9});
    }
    // One exception of a thread at rip with the stack pointer rsp.
    void at(DWORD osTid, DWORD code, uint64_t rip, uint64_t rsp = kStackTop) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = EXCEPTION_DEBUG_EVENT;
        ev.dwProcessId = 900;
        ev.dwThreadId = osTid;
        ev.u.Exception.ExceptionRecord.ExceptionCode = code;
        ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(rip);
        ev.u.Exception.dwFirstChance = code == EXCEPTION_ACCESS_VIOLATION ? 0 : 1;
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = code == EXCEPTION_BREAKPOINT ? rip + 1 : rip;
        regs->Rsp = rsp;
        W64OSEvent os(id, ev, 1, *regs);
        session->processOSEvent(&os);
    }
    void at100(DWORD code, uint64_t rip, uint64_t rsp = kStackTop) { at(100, code, rip, rsp); }
    // The memory writes, thread continuations and process event states sent since the last
    // clearLog, in order.
    Lines commands() {
        Lines out = commandLines();
        clearLog();
        return out;
    }
    HRESULT step(bool into) { return into ? t100->stmtStep(FALSE) : t100->stmtStepOver(FALSE); }
    static bool deferred(HRESULT hr) { return DbkRetVal(uint32_t(hr)).isDeferred(); }
    size_t completions() const { return client.completions.size(); }
    // The step has ended with thread 100 stopped at `rip` as a completed step, reported once.
    void expectStepDone(size_t completionsBefore) {
        EXPECT_EQ(t100->threadState(), DbkTState_STOPPED);
        EXPECT_EQ(t100->_stopMask, uint32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(completions(), completionsBefore + 1);
        EXPECT_FALSE(p->isThreadAlreadyRunning(100));
        EXPECT_EQ(p->getEvHndlrMgr().findHndlr(EvHndlrOp_WIN64_STMT_STEP, t100), nullptr);
        EXPECT_EQ(asserts.conditions(), std::vector<std::string>{});
    }
    // Starts a step of thread 100, which must be deferred and send `sent`; returns the client
    // completions counted before it.
    size_t startStep(bool into, const Lines& sent) {
        size_t before = completions();
        EXPECT_TRUE(deferred(step(into)));
        EXPECT_EQ(commands(), sent);
        return before;
    }
    // Each arrival in turn, with the commands it must send.
    void arrive(const std::vector<Arrival>& arrivals) {
        for (const Arrival& a : arrivals) {
            at(a.osTid, a.code, a.rip, a.rsp);
            EXPECT_EQ(commands(), a.sent) << "thread " << a.osTid << " at " << std::hex << a.rip;
        }
    }
    // An inserted int3 at addr whose hit stops the process.
    StopAtBkPtHndlr* breakpoint(uint64_t addr) {
        auto* bk = new StopAtBkPtHndlr(*p, addr);
        p->getEvHndlrMgr().addHndlr(bk);
        return bk;
    }
    // Thread 100 stopped on the int3 of a breakpoint at addr.
    void stopOnBreakpoint(uint64_t addr) {
        StopAtBkPtHndlr* bk = breakpoint(addr);
        at100(EXCEPTION_BREAKPOINT, addr);
        ASSERT_EQ(bk->hits, 1);
        clearLog();
    }
    // Stepping over the call of line 30 with the int3 at its return address: an arrival there
    // deeper in the stack (a recursive invocation) runs on; the arrival at the call's own depth
    // goes on in the line, whose one remaining instruction is single-stepped, and ends the step.
    void returnFromTheCallAtItsOwnDepth(size_t completionsBefore) {
        arrive({{EXCEPTION_BREAKPOINT, 0x140005205, plus({"setmem 140005205 b8"}, kStep100), kStackTop - 0x100},
                {EXCEPTION_SINGLE_STEP, 0x14000520A, plus({"setmem 140005205 cc"}, kRunAll), kStackTop - 0x100}});
        EXPECT_EQ(completions(), completionsBefore);
        arrive({{EXCEPTION_BREAKPOINT, 0x140005205, plus({"setmem 140005205 b8"}, kStep100)},
                {EXCEPTION_SINGLE_STEP, 0x14000520A, kStopped}});
        expectStepDone(completionsBefore);
    }
    void crossStraightLine(bool into);

    MappingMakers makers{log};
    W64EvaluatorMaker previousMaker = nullptr;
    AssertCapture asserts;
};

// A line of three straight instructions is crossed with one int3 at the next line's start and one
// run of every thread, into or over alike; no single step.
void StmtStepTest::crossStraightLine(bool into) {
    startAt(0x140005000);
    size_t before = startStep(into, plus({"setmem 14000500f cc"}, kRunAll));
    EXPECT_EQ(uint32_t(step(into)), 0xE0000003u);  // already stepping
    arrive({{EXCEPTION_BREAKPOINT, 0x14000500F, plus({"setmem 14000500f 90"}, kStopped)}});
    expectStepDone(before);
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(BkPtAddr(0x14000500F)), nullptr);
}

TEST_F(StmtStepTest, StraightLineIsSteppedOverWithOnePlantedInt3) { crossStraightLine(false); }
TEST_F(StmtStepTest, StraightLineIsSteppedIntoWithOnePlantedInt3) { crossStraightLine(true); }

// A one-instruction line is single-stepped, the stepping thread alone.
TEST_F(StmtStepTest, OneInstructionLineIsSingleStepped) {
    startAt(0x140005100);
    size_t before = startStep(false, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005105, kStopped}});
    expectStepDone(before);
}

// Step over a call plants an int3 at the return address and runs; only the arrival there at the
// call's own depth ends the step.
TEST_F(StmtStepTest, StepOverACallRunsToItsReturnAddressAtTheSameDepth) {
    startAt(0x140005200);
    size_t before = startStep(false, plus({"setmem 140005205 cc"}, kRunAll));
    returnFromTheCallAtItsOwnDepth(before);
}

// From an int3 on the call itself the thread first steps into the call; the return address is
// guarded by the stack pointer taken at the call all the same, so a deeper arrival runs on.
TEST_F(StmtStepTest, StepOverFromAnInt3OnACallIgnoresDeeperArrivals) {
    startAt(0x140005200);
    ASSERT_NO_FATAL_FAILURE(stopOnBreakpoint(0x140005200));
    size_t before = startStep(false, plus({"setmem 140005200 e8"}, kStep100));
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005300, plus({"setmem 140005200 cc", "setmem 140005205 cc"}, kRunAll),
             kStackTop - 8}});
    returnFromTheCallAtItsOwnDepth(before);
}

// Step into a call to an import stub follows the stub's jmp through the import slot and stops at
// the library's line.
TEST_F(StmtStepTest, StepIntoAnImportStubStopsAtItsTarget) {
    startAt(0x140005400);
    size_t before = startStep(true, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005500, plus({"setmem 140007000 cc"}, kRunAll), kStackTop - 8},
            {EXCEPTION_BREAKPOINT, 0x140007000, plus({"setmem 140007000 90"}, kStopped), kStackTop - 8}});
    expectStepDone(before);
}

// Step into code without line data that starts with no jmp catches the thread at the return
// address and goes on in the calling line, whose rest is crossed with one more int3.
TEST_F(StmtStepTest, StepIntoCodeWithoutLinesGoesOnInTheCallingLine) {
    startAt(0x140005800);
    size_t before = startStep(true, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005900, plus({"setmem 140005805 cc"}, kRunAll), kStackTop - 8},
            {EXCEPTION_BREAKPOINT, 0x140005805,
             Lines{"setmem 140005805 b8", "setmem 140005814 cc", "cont 100", "cont 200", "state 1 0"}}});
    EXPECT_EQ(completions(), before);
    arrive({{EXCEPTION_BREAKPOINT, 0x140005814, plus({"setmem 140005814 90"}, kStopped)}});
    expectStepDone(before);
}

// A stub that jumps to itself leaves nowhere to catch the thread: the step ends there as a
// completed step instead of leaving the client's call open.
TEST_F(StmtStepTest, StubJumpingToItselfEndsTheStep) {
    startAt(0x140005A00);
    size_t before = startStep(true, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005A80, kStopped, kStackTop - 8}});
    expectStepDone(before);
}

// A jump into the middle of another line does not end the step: the rest of that line is crossed,
// and the step ends at the next line's start.
TEST_F(StmtStepTest, MiddleOfAnotherLineIsNoPlaceToStop) {
    startAt(0x140005B00);
    size_t before = startStep(false, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005B13, plus({"setmem 140005b1d cc"}, kRunAll)},
            {EXCEPTION_BREAKPOINT, 0x140005B1D, plus({"setmem 140005b1d 90"}, kStopped)}});
    expectStepDone(before);
}

// A line that jumps back to its own start ends the step when the thread is back there.
TEST_F(StmtStepTest, ReturningToTheLineStartEndsTheStep) {
    startAt(0x140005C00);
    size_t before = startStep(false, kStep100);
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005C05, kStep100}, {EXCEPTION_SINGLE_STEP, 0x140005C00, kStopped}});
    expectStepDone(before);
}

// A step from code without line information lets the process run; only another stop ends it.
TEST_F(StmtStepTest, StepWithoutSourceRunsUntilAnotherStop) {
    startAt(0x140005300);
    size_t before = startStep(true, kRunAll);
    EXPECT_TRUE(p->isThreadAlreadyRunning(100));
    arrive({{EXCEPTION_ACCESS_VIOLATION, 0x140005301, kStopped}});
    EXPECT_EQ(completions(), before + 1);
    EXPECT_FALSE(p->isThreadAlreadyRunning(100));
    EXPECT_EQ(t100->_stopMask & DbkTStop_STEP_DONE, 0u);
}

// Starting on an inserted int3, the thread first steps off it alone (the int3 goes back), then
// the rest of the line is crossed with a planted int3.
TEST_F(StmtStepTest, StartingOnAnInt3StepsOffItFirst) {
    startAt(0x140005000);
    ASSERT_NO_FATAL_FAILURE(stopOnBreakpoint(0x140005000));
    size_t before = startStep(false, plus({"setmem 140005000 b8"}, kStep100));
    arrive({{EXCEPTION_SINGLE_STEP, 0x140005005, plus({"setmem 140005000 cc", "setmem 14000500f cc"}, kRunAll)},
            {EXCEPTION_BREAKPOINT, 0x14000500F, plus({"setmem 14000500f 90"}, kStopped)}});
    expectStepDone(before);
    EXPECT_TRUE(p->getEvHndlrMgr().findBkPt(BkPtAddr(0x140005000))->isSet());
}

// Another thread reaching the planted int3 is stepped off it and the process runs on; the step
// goes on until its own thread arrives.
TEST_F(StmtStepTest, AnotherThreadAtThePlantedInt3DoesNotEndTheStep) {
    startAt(0x140005000);
    size_t before = completions();
    EXPECT_TRUE(deferred(step(false)));
    clearLog();
    arrive({{EXCEPTION_BREAKPOINT, 0x14000500F, Lines{"setmem 14000500f 90", "cont 200 step", "state 0 200"}, kStackTop,
             200},
            {EXCEPTION_SINGLE_STEP, 0x140005010, plus({"setmem 14000500f cc"}, kRunAll), kStackTop, 200}});
    EXPECT_EQ(completions(), before);
    EXPECT_TRUE(p->isThreadAlreadyRunning(100));
    arrive({{EXCEPTION_BREAKPOINT, 0x14000500F, plus({"setmem 14000500f 90"}, kStopped)}});
    expectStepDone(before);
}

// A user breakpoint inside a stepped-over call stops there and ends the step: the client's call
// completes, the planted int3 leaves memory and the stop keeps its own reason.
TEST_F(StmtStepTest, UserBreakpointInsideASteppedOverCallEndsTheStep) {
    startAt(0x140005200);
    StopAtBkPtHndlr* bk = breakpoint(0x140005300);
    clearLog();
    size_t before = startStep(false, plus({"setmem 140005205 cc"}, kRunAll));
    arrive({{EXCEPTION_BREAKPOINT, 0x140005300, Lines{"state 2 0", "setmem 140005205 b8"}, kStackTop - 8}});
    EXPECT_EQ(bk->hits, 1);
    EXPECT_EQ(t100->_stopMask, uint32_t(DbkTStop_AT_BP));
    EXPECT_EQ(completions(), before + 1);
    EXPECT_FALSE(p->isThreadAlreadyRunning(100));
    EXPECT_EQ(p->getEvHndlrMgr().findBkPt(BkPtAddr(0x140005205)), nullptr);
}

// A step is refused while the thread runs and while an evaluator of the process is busy; nothing
// is sent.
TEST_F(StmtStepTest, StepIsRefusedWhileRunningOrWhileAnEvaluatorIsBusy) {
    startAt(0x140005000);
    IEvaluator* e = p->loadEvaluator(DbkEval_ASM);
    ASSERT_NE(e, nullptr);
    e->_isBusy = true;
    EXPECT_EQ(uint32_t(step(false)), 0xE0000003u);
    EXPECT_EQ(uint32_t(step(true)), 0xE0000003u);
    e->_isBusy = false;
    EXPECT_EQ(commands(), Lines{});
    EXPECT_EQ(p->run(), S_OK);
    clearLog();
    EXPECT_EQ(uint32_t(step(false)), 0xE0000003u);
    EXPECT_EQ(commands(), Lines{});
}

}  // namespace
}  // namespace w64test::procsession
