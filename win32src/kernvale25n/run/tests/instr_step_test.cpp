// Instruction steps into and over calls, over repeated string instructions and jumps, with the
// fake's events passing the real debug-event thread, window procedure, handler list, run
// coordinator and the process's own exception routine (poll mode), and unicorn running the
// debuggee. Instruction lengths come from llvm-objdump.
#include "StepFixture.h"

#if !defined(_WIN32)

namespace {

// From a set breakpoint the first step executes the covered instruction once and the int3 is back;
// each later one moves EIP by the length llvm-objdump gives. Nothing else moves the stack.
TEST_F(InstrStepTest, EachStepAdvancesOneInstructionAndStopsAsStepDone) {
    if (!runnable(FAKE_W32_SCENES)) return;
    if (!std::ifstream(FAKE_W32_OBJDUMP)) SKIP_OR_FAIL_MISSING("llvm-objdump");
    kvn::W32Thread* t = stopIn(FAKE_W32_SCENES, STEPS);
    ASSERT_NE(t, nullptr);
    const std::vector<uint32_t> starts = fakeObjdumpStarts(tableAt(STEPS), tableAt(STEPS_END));
    ASSERT_GE(starts.size(), 5u);
    ASSERT_EQ(t->context->currIp(), starts[0]);
    for (size_t i = 1; i <= starts.size(); ++i) {
        dbg.clearLog();
        step([&] { return t->instrStep(); });
        EXPECT_EQ(lastCompletion(), 0u);
        const uint32_t expected = i < starts.size() ? starts[i] : tableAt(STEPS_END);
        EXPECT_EQ(t->context->currIp(), expected) << "step " << i;
        EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
        EXPECT_EQ(t->_threadState, DbkTState_STOPPED);
        if (i == 1) {
            EXPECT_EQ(dbg.fake().memory().peek32(starts[0]) & 0xFF, 0xCCu) << "the breakpoint is back";
            EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", starts[0], 0xCC)), 1u);
        }
    }
    // mov eax, 1; add eax, 0x12345678 ran exactly once each.
    EXPECT_EQ(eax(t), 0x12345679u);
    EXPECT_EQ(stepStopHits(), 1) << "the breakpoint was not met again";
}

// A running thread is refused a step at once.
TEST_F(InstrStepTest, AStepOfARunningThreadIsRefused) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_EXIT);
    ASSERT_NE(t, nullptr);
    const HRESULT hr = proc->run();
    ASSERT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    EXPECT_EQ(uint32_t(t->instrStep()), 0xE0000003u);
    EXPECT_EQ(uint32_t(t->instrStepOver()), 0xE0000003u);
    ASSERT_TRUE(pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; }));
}

// Over a call: the callee runs, the thread stops after the call with the stack as before, under one
// planted int3 and without a single step inside the callee.
TEST_F(InstrStepTest, StepOverACallStopsAfterItWithTheStackAsBefore) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_CALL);
    ASSERT_NE(t, nullptr);
    step([&] { return t->instrStepOver(); });  // xor eax, eax: single-stepped off the breakpoint
    ASSERT_EQ(t->context->currIp(), tableAt(ST_CALL_INSN));
    const uint32_t before = esp(t);
    const size_t events = codes.size();
    dbg.clearLog();
    step([&] { return t->instrStepOver(); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_AFTER_CALL));
    EXPECT_EQ(esp(t), before);
    EXPECT_EQ(eax(t), 7u) << "the callee ran";
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    const Strings log = dbg.calls();
    EXPECT_EQ(count(log, stepHex("write 0x%x 0x%x", tableAt(ST_AFTER_CALL), 0xCC)), 1u);
    EXPECT_EQ(exceptionEvents(events), 1u) << "only the planted int3";
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_AFTER_CALL)) & 0xFF, 0x50u) << "push eax is back";
}

// Over the recursive call from the breakpoint set on it: the covered call runs first, then as a
// whole; the deeper activation's arrival at the same return address runs on, and so does its own
// hit of the breakpoint on the call.
TEST_F(InstrStepTest, StepOverARecursiveCallPassesTheDeeperReturn) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_RECURSE, ST_RECURSE_CALL);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->context->currIp(), tableAt(ST_RECURSE_CALL));
    const uint32_t before = esp(t);
    const uint32_t eaxBefore = eax(t);
    step([&] { return t->instrStepOver(); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_RECURSE_RET));
    EXPECT_EQ(esp(t), before) << "the outer activation, not the deeper one";
    // Two more activations ran (each inc), the deeper one also through its add.
    EXPECT_EQ(eax(t), eaxBefore + 2 + 0x10);
}

// A repeated string move is crossed whole under one int3: one exception event, not one per byte.
TEST_F(InstrStepTest, StepOverARepMoveStopsAfterTheWholeRepetition) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_REP);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 3; ++i) step([&] { return t->instrStep(); });
    ASSERT_EQ(t->context->currIp(), tableAt(ST_REP_INSN));
    const size_t events = codes.size();
    dbg.clearLog();
    step([&] { return t->instrStepOver(); });
    EXPECT_EQ(t->context->currIp(), tableAt(ST_AFTER_REP));
    EXPECT_EQ(exceptionEvents(events), 1u);
    EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", tableAt(ST_AFTER_REP), 0xCC)), 1u);
    char copied[17] = {};
    for (uint32_t i = 0; i < 16; i += 4) {
        const uint32_t w = dbg.fake().memory().peek32(tableAt(ST_DST_BUF) + i);
        std::memcpy(copied + i, &w, 4);
    }
    EXPECT_STREQ(copied, "sixteen bytes ok");
}

// A jump is single-stepped: no int3 planted, the thread stops at its target.
TEST_F(InstrStepTest, StepOverAJumpSingleSteps) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_JUMP);
    ASSERT_NE(t, nullptr);
    step([&] { return t->instrStepOver(); });
    dbg.clearLog();
    step([&] { return t->instrStepOver(); });
    EXPECT_EQ(t->context->currIp(), tableAt(ST_JUMP_TARGET));
    for (const std::string& c : dbg.calls()) EXPECT_EQ(c.find("write "), std::string::npos) << c;
}

// A thread that ends inside the call stepped over cancels the step: no stop, the int3 taken out.
TEST_F(InstrStepTest, AThreadEndingInsideTheCallCancelsTheStep) {
    if (!runnable(INSTR_STEP_PROG)) return;
    withSpinner = true;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_EXIT);
    ASSERT_NE(t, nullptr);
    step([&] { return t->instrStep(); });
    ASSERT_EQ(t->context->currIp(), tableAt(ST_EXIT_CALL));
    const uint32_t after = tableAt(ST_EXIT_CALL) + 6;  // call [mem]
    const size_t stopsBefore = client.completions.size();
    step([&] { return t->instrStepOver(); });
    ASSERT_GT(client.completions.size(), stopsBefore);
    EXPECT_EQ(lastCompletion(), uint32_t(DbkErr_STEP_CANCELED));
    EXPECT_NE(dbg.fake().memory().peek32(after) & 0xFF, 0xCCu) << "not left planted";
    EXPECT_EQ(codes.back(), kvn::kW32ExitThreadEvent);
    kvn::W32Thread* spinner = dynamic_cast<kvn::W32Thread*>(proc->findThreadByOsId(spinTid));
    ASSERT_NE(spinner, nullptr);
    EXPECT_NE(spinner->_threadState, DbkTState_STOPPED) << "no stop reported";
}

// Three calls deep, the return stops in the caller with the stack above its start; the deeper
// activation's return to the same address runs on. While it runs, the process has one pending.
TEST_F(InstrStepTest, ReturnFromFunctionStopsInTheCallerPassingDeeperReturns) {
    if (!runnable(INSTR_STEP_PROG)) return;
    stepStopAtHit() = 2;  // the second activation of recurse, at its entry
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_RECURSE, ST_RECURSE);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->context->currIp(), tableAt(ST_RECURSE));
    ASSERT_EQ(eax(t), 1u);
    const uint32_t start = esp(t);
    EXPECT_FALSE(kvn::retFromFuncActive(t));
    const HRESULT hr = t->returnFromFunction();
    ASSERT_EQ(uint32_t(hr) >> 30, 1u) << std::hex << hr;
    EXPECT_TRUE(kvn::retFromFuncActive(t));
    ASSERT_TRUE(pumpUntil([&] { return !client.completions.empty(); }));
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_FALSE(kvn::retFromFuncActive(t));
    EXPECT_EQ(t->context->currIp(), tableAt(ST_RECURSE_RET));
    EXPECT_GT(esp(t), start);
    EXPECT_EQ(esp(t), start + 4);
    // Its own and the deeper activation ran (an inc each), its add ran; the caller's add not yet.
    EXPECT_EQ(eax(t), 0x13u);
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_RECURSE_RET)) & 0xFF, 0x83u) << "no breakpoint left";
}

// Deep in a recursion the same return address fills several stack slots: the first return to it
// that leaves the starting frame stops the thread once, and the program then runs on to its end.
TEST_F(InstrStepTest, ReturnFromFunctionDeepInARecursionStopsOnce) {
    if (!runnable(INSTR_STEP_PROG)) return;
    stepStopAtHit() = 3;  // the innermost activation, at its entry
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_RECURSE, ST_RECURSE);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(dbg.fake().memory().peek32(esp(t)), tableAt(ST_RECURSE_RET));
    ASSERT_EQ(dbg.fake().memory().peek32(esp(t) + 4), tableAt(ST_RECURSE_RET));
    const uint32_t start = esp(t);
    step([&] { return t->returnFromFunction(); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_RECURSE_RET));
    EXPECT_EQ(esp(t), start + 4);
    EXPECT_EQ(eax(t), 3u);
    const HRESULT run = proc->run();
    ASSERT_TRUE(run == S_OK || uint32_t(run) >> 30 == 1u) << std::hex << run;
    ASSERT_TRUE(pumpUntil([&] { return !codes.empty() && codes.back() == kvn::kW32ExitProcessEvent; }));
    EXPECT_EQ(sync->at(nextPost - 1).exitCode, 0x23u) << "each activation's add ran once";
}

// With a known frame its slot's return address is the only candidate: the return stops there and
// not at the nearer return address the stack holds.
TEST_F(InstrStepTest, ReturnFromFunctionWithAKnownFrameTakesOnlyItsReturnAddress) {
    if (!runnable(INSTR_STEP_PROG)) return;
    stepStopAtHit() = 2;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_RECURSE, ST_RECURSE);
    ASSERT_NE(t, nullptr);
    // The innermost frame's slot holds the return into the scene (the word above recurse_ret's).
    OneFrameSource src;
    StackItem* item = t->callStack.items.append();
    *item = StackItem{};
    item->index = 1;
    item->frameAddr = esp(t) + 4;
    item->src = &src;
    t->callStack.collected = true;
    ASSERT_EQ(dbg.fake().memory().peek32(esp(t) + 4), tableAt(ST_RECURSE_OUTER_RET));
    dbg.clearLog();
    step([&] { return t->returnFromFunction(); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), tableAt(ST_RECURSE_OUTER_RET));
    EXPECT_EQ(eax(t), 0x23u) << "every activation returned";
    EXPECT_EQ(count(dbg.calls(), stepHex("write 0x%x 0x%x", tableAt(ST_RECURSE_RET), 0xCC)), 0u);
}

// A stop of the thread for another reason (a breakpoint in the callee) cancels a step over the
// call: the client hears the step was cancelled, and the planted int3 is taken out.
TEST_F(InstrStepTest, AnotherStopCancelsTheStepOverAndTakesItsBreakpointOut) {
    if (!runnable(INSTR_STEP_PROG)) return;
    alsoStopAt = ST_CALLEE;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_CALL);
    ASSERT_NE(t, nullptr);
    step([&] { return t->instrStep(); });
    ASSERT_EQ(t->context->currIp(), tableAt(ST_CALL_INSN));
    step([&] { return t->instrStepOver(); });
    EXPECT_EQ(lastCompletion(), uint32_t(DbkErr_STEP_CANCELED));
    EXPECT_EQ(t->context->currIp(), tableAt(ST_CALLEE));
    EXPECT_EQ(t->_threadState, DbkTState_STOPPED);
    EXPECT_EQ(dbg.fake().memory().peek32(tableAt(ST_AFTER_CALL)) & 0xFF, 0x50u) << "push eax is back";
}

// With the stack pointer at the stack start there is no word to scan: the command is refused.
TEST_F(InstrStepTest, ReturnFromFunctionWithoutCandidatesIsRefused) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_CALL);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->context->stackStart, 0u);
    RegState* regs = nullptr;
    t->context->regs(&regs);
    const uint32_t saved = regs->r32.esp;
    regs->r32.esp = t->context->stackStart + 4;
    EXPECT_EQ(uint32_t(t->returnFromFunction()), 0xE0000009u);
    EXPECT_FALSE(kvn::retFromFuncActive(t));
    regs->r32.esp = saved;
}

// A function whose caller lies in no module, stopped where its frame's slot holds 0, leaves no
// candidate on the stack: the stack pages are guarded instead, every access to them runs once with
// its page open, and the return that leaves the starting frame stops the thread in its caller; the
// deeper function's return runs on.
TEST_F(InstrStepTest, ReturnFromFunctionWhoseCallerIsInNoModuleGuardsTheStackPages) {
    if (!runnable(INSTR_STEP_PROG)) return;
    kvn::W32Thread* t = stopIn(INSTR_STEP_PROG, ST_SCENE_CALL);
    ASSERT_NE(t, nullptr);
    // Code in a page of its own: after is where the call returns, fn the function (stopped past a
    // push of 0), inner its callee.
    const std::vector<uint8_t> code = {
        0x90,                          // +0  the call's place (never run)
        0x90,                          // +1  after: nop
        0x59,                          // +2  fn (after its push 0): pop ecx
        0x55,                          // +3  push ebp
        0x89, 0xE5,                    // +4  mov ebp, esp
        0x6A, 0x07,                    // +6  push 7
        0xE8, 0x03, 0x00, 0x00, 0x00,  // +8  call inner (+0x10)
        0x58,                          // +13 pop eax
        0x5D,                          // +14 pop ebp
        0xC3,                          // +15 ret
        0x8B, 0x0C, 0x24,              // +16 inner: mov ecx, [esp]
        0xC3,                          // +19 ret
    };
    uint32_t page = 0;
    const uint32_t sp = esp(t) - 8;
    dbg.underLock([&](fakew32::FakeW32Debuggee& f) {
        page = f.memory().findFree(fakew32::kPageSize);
        ASSERT_TRUE(f.memory().commit(page, fakew32::kPageSize, kvn::kW32PageExecuteReadWrite));
        f.memory().poke(page, code.data(), code.size());
        f.memory().poke32(sp, 0);
        f.memory().poke32(sp + 4, page + 1);
    });
    RegState* regs = nullptr;
    t->context->regs(&regs);
    regs->r32.esp = sp;
    regs->r32.eip = page + 2;
    regs->r32.ebp = 0;
    dbg.clearLog();
    step([&] { return t->returnFromFunction(); });
    EXPECT_EQ(lastCompletion(), 0u);
    EXPECT_EQ(t->context->currIp(), page + 1) << "stopped in the caller";
    EXPECT_EQ(esp(t), sp + 8);
    EXPECT_EQ(eax(t), 7u) << "the function ran to its end";
    EXPECT_EQ(why(t), int32_t(DbkTStop_STEP_DONE));
    EXPECT_FALSE(kvn::retFromFuncActive(t));
    const Strings protects = [&] {
        Strings out;
        for (const std::string& c : dbg.calls())
            if (c.rfind("protect ", 0) == 0) out.push_back(c);
        return out;
    }();
    const uint32_t spPage = sp & ~(fakew32::kPageSize - 1);
    EXPECT_GT(count(protects, stepHex("protect 0x%x 0x%x", spPage, kvn::kW32PageNoAccess)), 1u)
        << "guarded, opened for an access and guarded again";
    for (uint32_t at = spPage; at <= t->context->stackStart; at += fakew32::kPageSize) {
        kvn::NatMemoryInfo info{};
        dbg.underLock([&](fakew32::FakeW32Debuggee& f) { f.virtualQueryEx(nullptr, at, info); });
        EXPECT_EQ(info.protect, kvn::kW32PageReadWrite) << std::hex << at;
    }
}

}  // namespace

#endif
