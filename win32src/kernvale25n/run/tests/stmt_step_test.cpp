// Statement steps into and over calls over the step program, with a line table the stand-in
// evaluator serves (line starts at the program's labels, which are instruction starts by
// construction); the fake's events pass the real event path and unicorn runs the debuggee.
#include <filesystem>

#include "Eval32.h"
#include "EvalFixtures.h"
#include "FakeEvalScript.h"
#include "FakeW32ProcLife.h"
#include "NatProcFixtures.h"
#include "StepFixture.h"
#include "TestEnv.h"

#if !defined(_WIN32)

namespace {

// One line of the step program's table: [from, to) by address-table entries, its line number.
struct StmtLine {
    int from, to;
    unsigned line;
};

// Every code range with a line; the callee of the no-source scene and the other scenes have none.
const StmtLine kStmtLines[] = {
    {ST_SCENE_CALL, ST_CALL_INSN, 1},
    {ST_CALL_INSN, ST_AFTER_CALL, 2},
    {ST_AFTER_CALL, ST_CALLEE, 3},
    {ST_CALLEE, ST_SCENE_RECURSE, 5},
    {ST_SCENE_RECURSE, ST_RECURSE_OUTER_CALL, 10},
    {ST_RECURSE_OUTER_CALL, ST_RECURSE_OUTER_RET, 11},
    {ST_RECURSE_OUTER_RET, ST_RECURSE, 12},
    {ST_RECURSE, ST_RECURSE_CALL, 20},
    {ST_RECURSE_CALL, ST_RECURSE_RET, 21},
    {ST_RECURSE_RET, ST_RECURSE_RET, 22},
    {ST_SCENE_STRAIGHT, ST_STRAIGHT_LINE, 40},
    {ST_STRAIGHT_LINE, ST_STRAIGHT_NEXT, 41},
    {ST_STRAIGHT_NEXT, ST_SCENE_LOOP, 42},
    {ST_SCENE_LOOP, ST_LOOP_TOP, 50},
    {ST_LOOP_TOP, ST_LOOP_AFTER, 51},
    {ST_LOOP_AFTER, ST_SCENE_NOSRC, 52},
    {ST_SCENE_NOSRC, ST_NOSRC_CALL, 60},
    {ST_NOSRC_CALL, ST_NOSRC_NEXT, 61},
    {ST_NOSRC_NEXT, ST_NOSRC_FUNC, 62},
    {ST_SCENE_THUNK, ST_THUNK_CALL, 70},
    {ST_THUNK_CALL, ST_THUNK_AFTER, 71},
    {ST_THUNK_AFTER, ST_THUNK, 72},
};

class StmtStepTest : public InstrStepTest {
protected:
    // The step program copied beside its line table, started and stopped as stopIn does.
    kvn::W32Thread* stopInLines(int scene, int stopAt = -1) {
        useFakeEvalModule(client);
        const std::filesystem::path exe = dir.path / "steps.exe";
        std::filesystem::copy_file(INSTR_STEP_PROG, exe);
        fakew32::FakeW32Debuggee probe;
        kvn::NatStartedProcess none;
        if (!probe.createProcess(exe.string().c_str(), nullptr, 0, nullptr, nullptr, none)) {
            ADD_FAILURE() << probe.loadError();
            return nullptr;
        }
        const uint32_t base = probe.image().base;
        auto at = [&](int i) { return probe.memory().peek32(probe.image().entry + 8 + 4 * uint32_t(i)); };
        // Source protection asks the evaluator for the code with lines and the line starts in it.
        FakeEvalScript& script = fakeScript();
        script.codeRanges[script.nCodeRanges++] = {at(ST_SCENE_CALL), int(at(ST_THUNK) - at(ST_SCENE_CALL))};
        std::string lines;
        for (const StmtLine& l : kStmtLines) {
            script.lineStarts[script.nLineStarts++] = {CodePos{1, l.line, 0}, at(l.from)};
            // recurse_ret's line is the one add before recurse_done (a 3-byte instruction).
            const uint32_t to = l.from == l.to ? at(l.to) + 3 : at(l.to);
            char row[64];
            std::snprintf(row, sizeof row, "%x %x %u steps.c\n", unsigned(at(l.from) - base), unsigned(to - base),
                          l.line);
            lines += row;
        }
        natWriteFile(dir, "steps.rsm", "symbols");
        natWriteFile(dir, "steps.lines", lines);
        program = exe.string();
        return stopIn(program.c_str(), scene, stopAt);
    }
    static uint32_t ecx(kvn::W32Thread* t) {
        RegState* regs = nullptr;
        t->context->regs(&regs);
        return regs->r32.ecx;
    }
    size_t writes() {
        size_t n = 0;
        for (const std::string& c : dbg.calls()) n += c.rfind("write ", 0) == 0 ? 1 : 0;
        return n;
    }

    // Stopped on the call at stopAt, a step over its line ends at after with the stack as before
    // and eaxAdded more in EAX.
    void stepOverOneCallLine(int scene, int stopAt, int after, uint32_t eaxAdded) {
        kvn::W32Thread* t = stopInLines(scene, stopAt);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->context->currIp(), tableAt(stopAt));
        const uint32_t before = esp(t);
        const uint32_t eaxBefore = eax(t);
        step([&] { return t->stmtStepOver(FALSE); });
        EXPECT_EQ(lastCompletion(), 0u);
        EXPECT_EQ(t->context->currIp(), tableAt(after));
        EXPECT_EQ(esp(t), before);
        EXPECT_EQ(eax(t), eaxBefore + eaxAdded);
        EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    }

    TempDir dir;
    std::string program;
};

// A one-instruction line is single-stepped; the next line, four straight instructions, is crossed
// under one planted int3 (planted and taken out: two writes) with no single step.
TEST_F(StmtStepTest, StepOverSingleStepsAShortLineAndCrossesALongOneUnderOneBreakpoint) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_STRAIGHT);
    ASSERT_NE(t, nullptr);
    step([&] { return t->stmtStepOver(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_STRAIGHT_LINE));
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    const size_t events = codes.size();
    dbg.clearLog();
    step([&] { return t->stmtStepOver(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_STRAIGHT_NEXT));
    EXPECT_EQ(eax(t), 10u);
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(exceptionEvents(events), 1u) << "only the planted int3";
    EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", tableAt(ST_STRAIGHT_NEXT), 0xCC)), 1u);
    EXPECT_EQ(writes(), 2u);
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_STRAIGHT_NEXT)) & 0xFF, 0x50u) << "push eax is back";
}

// Over a line that is one call the callee runs and the thread stops on the next line's first
// instruction with the stack as before.
TEST_F(StmtStepTest, StepOverALineThatIsOneCallStopsOnTheNextLine) {
    if (!runnable(INSTR_STEP_PROG)) return;
    stepOverOneCallLine(ST_SCENE_CALL, ST_CALL_INSN, ST_AFTER_CALL, 7);
}

// From the outer activation of the recursion, the deeper activation's arrival at the same return
// address runs on (each activation's inc, the deeper one's add).
TEST_F(StmtStepTest, StepOverARecursiveCallPassesTheDeeperReturn) {
    if (!runnable(INSTR_STEP_PROG)) return;
    stepOverOneCallLine(ST_SCENE_RECURSE, ST_RECURSE_CALL, ST_RECURSE_RET, 2 + 0x10);
}

// Into a call of a function with lines: the thread stops on the callee's first line start.
TEST_F(StmtStepTest, StepIntoACallWithSourceStopsOnTheCalleesFirstLine) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_CALL, ST_CALL_INSN);
    ASSERT_NE(t, nullptr);
    const uint32_t before = esp(t);
    step([&] { return t->stmtStep(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_CALLEE));
    EXPECT_EQ(esp(t), before - 4);
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
}

// Into code without lines: the call runs to its return, the rest of the line runs, and the thread
// stops on the caller's next line.
TEST_F(StmtStepTest, StepIntoCodeWithoutLinesEndsOnTheCallersNextLine) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_NOSRC, ST_NOSRC_CALL);
    ASSERT_NE(t, nullptr);
    const uint32_t before = esp(t);
    dbg.clearLog();
    step([&] { return t->stmtStep(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_NOSRC_NEXT));
    EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", tableAt(ST_NOSRC_ADD), 0xCC)), 1u) << "run to the return";
    EXPECT_EQ(esp(t), before);
    EXPECT_EQ(eax(t), 0x21u) << "the callee and the add ran once";
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_NOSRC_ADD)) & 0xFF, 0x83u) << "no breakpoint left";
}

// With run-to-first-source the thread alone runs from the code without lines to the first line
// start it reaches.
TEST_F(StmtStepTest, StepIntoCodeWithoutLinesRunsToTheFirstSourceReached) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_NOSRC, ST_NOSRC_CALL);
    ASSERT_NE(t, nullptr);
    dbg.clearLog();
    step([&] { return t->stmtStep(TRUE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_NOSRC_NEXT));
    EXPECT_EQ(eax(t), 0x21u);
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", tableAt(ST_NOSRC_ADD), 0xCC)), 0u)
        << "no breakpoint at the return: the thread ran to source";
}

// Into a call of a thunk that jumps through a pointer: the jump is followed into the callee's
// lines rather than run over.
TEST_F(StmtStepTest, StepIntoAThunkFollowsItsJumpIntoTheCalleesLines) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_THUNK, ST_THUNK_CALL);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(dbg.fake().memory().peek32(tableAt(ST_THUNK)) & 0xFFFF, 0x25FFu) << "jmp [mem]";
    const uint32_t before = esp(t);
    step([&] { return t->stmtStep(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_CALLEE));
    EXPECT_EQ(esp(t), before - 4);
    EXPECT_EQ(eax(t), 0u) << "the callee has not run";
}

// A line that loops by itself: the step ends when the thread comes back to the line's start.
TEST_F(StmtStepTest, AOneLineLoopStopsBackAtItsStart) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_LOOP, ST_LOOP_TOP);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(ecx(t), 3u);
    step([&] { return t->stmtStepOver(FALSE); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_LOOP_TOP));
    EXPECT_EQ(ecx(t), 2u) << "one pass";
}

// Refused at once: a running thread, a thread with a statement step pending, source protection on,
// the evaluator busy.
TEST_F(StmtStepTest, AStatementStepIsRefusedWhenTheThreadCannotStepNow) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopInLines(ST_SCENE_LOOP, ST_LOOP_TOP);
    ASSERT_NE(t, nullptr);
    kvn::RunHndlr* run = kvn::runHndlrOf(*proc);
    ASSERT_NE(run, nullptr);
    run->srcProt = true;
    EXPECT_EQ(uint32_t(t->stmtStep(FALSE)), 0xE0000003u) << "source protection";
    EXPECT_EQ(uint32_t(t->stmtStepOver(FALSE)), 0xE0000003u) << "source protection";
    run->srcProt = false;
    // The evaluator of the program's image is busy with a request.
    std::vector<IEvaluator*> busy;
    IListIter<IEvaluator> evaluators(proc->evaluators);
    while (IEvaluator* e = evaluators.next())
        if (dynamic_cast<::Eval32*>(e)) busy.push_back(e);
    ASSERT_FALSE(busy.empty());
    for (IEvaluator* e : busy) e->_isBusy = true;
    EXPECT_EQ(uint32_t(t->stmtStepOver(FALSE)), 0xE0000003u) << "evaluator busy";
    for (IEvaluator* e : busy) e->clearBusy();
    const HRESULT first = t->stmtStepOver(FALSE);
    ASSERT_EQ(uint32_t(first) >> 30, 1u) << std::hex << first;
    EXPECT_EQ(uint32_t(t->stmtStepOver(FALSE)), 0xE0000003u) << "running";
    // The same thread seen stopped while its step is pending still gets no second one.
    const DbkTState_t state = t->_threadState;
    t->_threadState = DbkTState_STOPPED;
    EXPECT_EQ(uint32_t(t->stmtStep(FALSE)), 0xE0000003u) << "pending";
    t->_threadState = state;
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(client.completions.size(), 1u);
}

// A stop for another reason (a breakpoint in the callee) ends a step over the call as cancelled,
// with its int3 taken out.
TEST_F(StmtStepTest, AnotherStopCancelsTheStepAndTakesItsBreakpointOut) {
    if (!runnable(INSTR_STEP_PROG)) return;
    alsoStopAt = ST_CALLEE;
    kvn::W32Thread* t = stopInLines(ST_SCENE_CALL, ST_CALL_INSN);
    ASSERT_NE(t, nullptr);
    step([&] { return t->stmtStepOver(FALSE); });
    EXPECT_EQ(lastCompletion(), uint32_t(DbkErr_STEP_CANCELED));
    EXPECT_EQ(t->context->currIp(), tableAt(ST_CALLEE));
    EXPECT_EQ(t->_threadState, DbkTState_STOPPED);
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_AFTER_CALL)) & 0xFF, 0x50u) << "push eax is back";
}

// From code without source the process runs; the thread's exit ends the step as cancelled, with no
// stop.
TEST_F(StmtStepTest, TheThreadsExitCancelsAStepFromCodeWithoutSource) {
    if (!runnable(INSTR_STEP_PROG)) return;
    withSpinner = true;
    kvn::W32Thread* t = stopInLines(ST_SCENE_EXIT);
    ASSERT_NE(t, nullptr);
    const size_t before = client.completions.size();
    step([&] { return t->stmtStepOver(FALSE); });
    ASSERT_GT(client.completions.size(), before);
    EXPECT_EQ(lastCompletion(), uint32_t(DbkErr_STEP_CANCELED));
    EXPECT_EQ(codes.back(), kvn::kW32ExitThreadEvent);
    kvn::W32Thread* spinner = dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(spinTid));
    ASSERT_NE(spinner, nullptr);
    EXPECT_NE(spinner->_threadState, DbkTState_STOPPED) << "no stop reported";
}

}  // namespace

#endif
