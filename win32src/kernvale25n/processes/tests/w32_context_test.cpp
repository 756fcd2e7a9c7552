// The x86 thread context over the fake debuggee: what the client and the kernel change reaches the
// thread at write-back and nothing else does, the trap flag, the instruction pointer after an int3,
// the SSE registers read and written at once, the context's answers by the thread's state, and the
// Win32 thread's reading of its registers when it stops and their single write-back before it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FakeW32Debuggee.h"
#include "NatProcFixtures.h"
#include "NatTraceCapture.h"
#include "W32TContext.h"
#include "W32Thread.h"

#ifndef _WIN32
#include "FakeW32SceneRun.h"
#endif

namespace {

using W32TestContext = kvn::W32TContext;

// Exercises the x86 context first on its own, through a test thread that owns one, and then
// through the Win32 thread, where markSuspended triggers the read and the write-back. Calls to the
// system go through a replaceable debug interface that must be bound to the fake debuggee before
// registers are read. A context holds the client's record in _regs beside a working copy in the
// system's layout, and set() writes back and gives up what was read. The scene tests then let the
// program run on and check what it stored, which proves that a register value truly reached the
// thread.
class W32TestThread : public NatTestThread {
public:
    W32TestThread(kvn::NatSession& s, kvn::NatProc* p, uint32_t osTid, kvn::NatHandle h)
        : NatTestThread(s, p, s.newDbkThreadId(), osTid), w32(new W32TestContext(this, h)) {}
    // The thread holds the context's creating reference, so a pointer from iGetContext, which adds
    // none, is good only while the thread lives.
    ~W32TestThread() override { w32->Release(); }
    IDbkTContext* iGetContext() override { return static_cast<IDbkTContextIA32*>(w32); }
    W32TestContext* w32;
};

// Binds the seam to a debuggee for one test.
class NatSeamBinding {
public:
    // Installing an interface returns the one before it, and the destructor puts that back, so
    // nested bindings must end in reverse order. The interface is not owned and has to outlive the
    // binding.
    explicit NatSeamBinding(kvn::NatDebugApi* api) : previous(kvn::setNatDebugApi(api)) {}
    ~NatSeamBinding() { kvn::setNatDebugApi(previous); }

private:
    kvn::NatDebugApi* previous;
};

// Without a readable thread the context says so and copies nothing.
TEST(W32TContextAnswers, AFailedReadLeavesGetRegsInvalidAndTheRecordUntouched) {
    fakew32::FakeW32Debuggee fake;
    NatSeamBinding bound(&fake);
    kvn::NatSession* session = new kvn::NatSession;
    kvn::NatSession::setCurrent(session);
    NatRecordingClient client;
    ASSERT_EQ(session->start(&client, DbkEventSync_POLL, nullptr), S_OK);
    TestProcClient procClient;
    auto* proc = new NatTestProc(*session, 1, &procClient);
    // No scene runs in this fake and the handle 0x55 is made up, so the register read must fail.
    auto* thread = new W32TestThread(*session, proc, 0x77, reinterpret_cast<kvn::NatHandle>(uintptr_t(0x55)));
    thread->threadState(DbkTState_STOPPED);
    W32TestContext& ctx = *thread->w32;

    regs32 r;
    // The 0xCD fill makes any byte written by getRegs visible; eax must still read 0xCDCDCDCD
    // afterwards.
    std::memset(&r, 0xCD, sizeof r);
    BOOL valid = TRUE;
    // A failed read is told through valid and not through the result, which stays S_OK, so callers
    // have to look at both.
    EXPECT_EQ(ctx.getRegs(&r, &valid), S_OK);
    EXPECT_FALSE(valid);
    EXPECT_EQ(ctx.contextInvalid, 1);
    // A failed attempt still counts as having a context; contextInvalid is what marks its contents
    // as unusable.
    EXPECT_EQ(ctx._haveContext, 1);
    EXPECT_EQ(r.eax, 0xCDCDCDCDu);

    // Starting from the wrong type proves that cpuType writes its answer, and that it needs no
    // readable registers to do so.
    DbkCpuTy_t cpu = DbkCpu_AMD64;
    EXPECT_EQ(ctx.cpuType(&cpu), S_OK);
    EXPECT_EQ(cpu, DbkCpu_IA32);
    IDbkTContextIA32* ia32 = nullptr;
    ASSERT_EQ(ctx.QueryInterface(IID_IDbkTContextIA32, reinterpret_cast<void**>(&ia32)), S_OK);
    EXPECT_EQ(ia32, static_cast<IDbkTContextIA32*>(&ctx));
    ia32->Release();

    // This thread was never added to the process, so the test releases it itself, before the
    // process and the session it was built on.
    thread->Release();
    proc->Release();
    session->destruct();
    session->Release();
}

#ifndef _WIN32

// The scene program stopped at the breakpoint of its context scene, with the kernel's thread over
// its thread.
class W32TContextTest : public NatProcSessionTest, public FakeW32SceneRun {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        startScene(SCENE_CONTEXT);
        // A skip or fatal failure inside startScene only leaves that function, so it is checked
        // here before the fake is used. TearDown still runs after this return, which is why it
        // tests both pointers for null.
        if (IsSkipped() || HasFatalFailure()) return;
        kvn::W32DebugEvent ev = next();
        // The exception names the int3 itself, while the thread's eip already stands one byte past
        // it.
        ASSERT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(CONTEXT_INT3));
        bound = std::make_unique<NatSeamBinding>(fake.get());
        proc = new NatTestProc(*session, 1, &procClient);
        thread = new W32TestThread(*session, proc, mainTid, fake->threadHandle(mainTid));
        thread->threadState(DbkTState_STOPPED);
    }
    void TearDown() override {
        if (thread) thread->Release();
        if (proc) proc->Release();
        // The binding ends after the releases and while the fake still exists, so the interface
        // never points at a destroyed object.
        bound.reset();
        NatProcSessionTest::TearDown();
    }
    W32TestContext& ctx() { return *thread->w32; }
    using FakeW32SceneRun::context;
    regs32 readRegs() {
        regs32 r{};
        BOOL valid = FALSE;
        EXPECT_EQ(ctx().getRegs(&r, &valid), S_OK);
        EXPECT_TRUE(valid);
        return r;
    }
    // Writes the context back and runs the thread to its next event.
    kvn::W32DebugEvent resume() {
        // The write-back must come before the continue; otherwise the thread would run on with its
        // old registers.
        ctx().set();
        cont();
        return next();
    }
    double outDouble() {
        double d = 0;
        // The program's double lies 8 bytes into its output area; the word that other tests read
        // lies at the start.
        EXPECT_TRUE(fake->readProcessMemory(nullptr, addr(OUT_DATA) + 8, &d, 8, nullptr));
        return d;
    }

    std::unique_ptr<NatSeamBinding> bound;
    NatTestProc* proc = nullptr;
    W32TestThread* thread = nullptr;
};

TEST_F(W32TContextTest, OnlyEaxChangedReachesTheThreadAndIsTheOneChangeTraced) {
    regs32 r = readRegs();
    EXPECT_EQ(r.eax, 0x11111111u);
    EXPECT_EQ(r.eip, addr(CONTEXT_INT3) + 1);
    r.eax = 0x22222222;
    ASSERT_EQ(ctx().setRegs(&r), S_OK);
    std::vector<std::string> lines;
    {
        // The capture surrounds set() alone, so lines traced by the earlier read or the later run
        // cannot count as changes.
        NatTraceCapture trace;
        ctx().set();
        lines = trace.lines();
    }
    std::vector<std::string> changes;
    for (const std::string& l : lines)
        if (l.find(" orig 0x") != std::string::npos || l.find("differ") != std::string::npos) changes.push_back(l);
    // One line is expected, new value first and the value originally read after "orig". A second
    // changed register would add a line and fail the comparison.
    EXPECT_EQ(changes, std::vector<std::string>{"Eax 0x22222222 orig 0x11111111"});
    cont();
    expectExit(4);
    // The instruction after the int3 stores eax in the output area, so this word shows the
    // register as the thread really had it.
    EXPECT_EQ(word(addr(OUT_DATA)), 0x22222222u);
}

TEST_F(W32TContextTest, ST0FollowsTheRecordsRegisterAreaNotItsFs0Field) {
    // 2.0 as an 80-bit real.
    const uint8_t two[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40};
    struct Row {
        const char* what;
        bool inFs0, inArea;
        double st0;
    };
    // Each row changes one of the two copies of ST0. With fs0 alone changed the program still
    // stores 1.0; with the register area changed it stores 2.0.
    for (const Row& row : {Row{"fs0 alone", true, false, 1.0}, Row{"register area", false, true, 2.0}}) {
        SCOPED_TRACE(row.what);
        // The first row ran the program to its exit, so the second needs a new one. The thread and
        // the binding refer to the old fake and have to go before it is replaced; the process can
        // stay.
        if (row.inArea) {  // a second run of the scene for the second row
            thread->Release();
            thread = nullptr;
            bound.reset();
            fake = std::make_unique<fakew32::FakeW32Debuggee>();
            bound = std::make_unique<NatSeamBinding>(fake.get());
            startScene(SCENE_CONTEXT);
            next();
            thread = new W32TestThread(*session, proc, mainTid, fake->threadHandle(mainTid));
            thread->threadState(DbkTState_STOPPED);
        }
        regs32 r = readRegs();
        // After a read both copies agree, so any difference written back comes from the row's own
        // change.
        EXPECT_EQ(std::memcmp(r.fs0, r.fsa.RegisterArea, 10), 0);
        if (row.inFs0) std::memcpy(r.fs0, two, 10);
        if (row.inArea) std::memcpy(r.fsa.RegisterArea, two, 10);
        ASSERT_EQ(ctx().setRegs(&r), S_OK);
        ctx().set();
        cont();
        expectExit(4);
        EXPECT_EQ(outDouble(), row.st0);
    }
}

TEST_F(W32TContextTest, TheTrapFlagSetInRegsIsNotInTheWorkingContextUntilWrittenBack) {
    ctx().get();
    ASSERT_EQ(ctx().traceBit(), false);
    ctx().toggleTraceBit(true);
    // The toggle sets 0x100 in the record's efl, whereas traceBit looks at the working context.
    // They agree again only after the write-back.
    EXPECT_FALSE(ctx().traceBit());
    EXPECT_EQ(ctx()._regs.r32.efl & 0x100, 0x100u);
    kvn::W32DebugEvent ev = resume();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32SingleStep);
    // One instruction: "mov [out_data], eax" of five bytes after the int3.
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(CONTEXT_INT3) + 1 + 5);
    // The write-back gave up the old registers, so currIp reads the thread anew and sees the
    // address after the step: 1 byte of int3 plus 5 of the mov.
    EXPECT_EQ(ctx().currIp(), addr(CONTEXT_INT3) + 1 + 5);
}

TEST_F(W32TContextTest, AdjustingForAnInt3PutsEipOnItInBothCopies) {
    ctx().get();
    // The eip moves back by one, from just after the int3 onto it. Both copies must move, as
    // currAddr and the write-back are expected to agree on it.
    ctx().adjustIpForAddrBreak();
    EXPECT_EQ(ctx()._regs.r32.eip, addr(CONTEXT_INT3));
    EXPECT_EQ(ctx().context.Eip, addr(CONTEXT_INT3));
    DbkProcAddr_t a{};
    ASSERT_EQ(ctx().currAddr(&a), S_OK);
    EXPECT_EQ(a.form, uint32_t(DAF_32));
    EXPECT_EQ(a.u.a32.off, addr(CONTEXT_INT3));
    // Written back, the thread runs the int3 again.
    kvn::W32DebugEvent ev = resume();
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(CONTEXT_INT3));
}

TEST_F(W32TContextTest, XmmRegistersAreReadAndWrittenAtOnceAndOnlyXmm0To7AndMxcsr) {
    DbkXmmRegs_t x;
    std::memset(&x, 0xCD, sizeof x);
    BOOL valid = FALSE;
    ASSERT_EQ(ctx().getXmmRegs(&x, &valid), S_OK);
    ASSERT_TRUE(valid);
    // The registers are walked as an array from xmm0, which relies on their lying one after
    // another in the record.
    const DbkXReg_t* regs = &x.xmm0;
    for (int i = 0; i < 8; ++i) {
        // The scene leaves i + 1 as a float in xmm i, so xmm2 holds 3.0, bits 0x40400000.
        // Comparing bits avoids any rounding question.
        const float want = float(i + 1);
        uint32_t bits;
        std::memcpy(&bits, &want, 4);
        EXPECT_EQ(regs[i].r[0], bits) << "xmm" << i;
    }
    EXPECT_EQ(x.mxcsr, 0x9F80u);
    // A 32-bit thread has only eight of these registers, so the upper half of the record keeps its
    // fill.
    for (int i = 8; i < 16; ++i) EXPECT_EQ(regs[i].r[0], 0xCDCDCDCDu) << "xmm" << i;

    x.xmm3.r[0] = 0x12345678;
    x.mxcsr = 0x1F80;
    ASSERT_EQ(ctx().setXmmRegs(&x), S_OK);
    // Written without a write-back of the working context.
    kvn::W32Context c{};
    c.ContextFlags = kvn::kW32ContextExtendedRegisters;
    // The fake is asked directly, and ctx().set() was never called, so the values found must have
    // been written by setXmmRegs itself.
    ASSERT_TRUE(fake->getThreadContext(fake->threadHandle(mainTid), c));
    uint32_t xmm3 = 0, mxcsr = 0;
    // Each register takes 16 bytes, so xmm3 starts 48 bytes after xmm0.
    std::memcpy(&xmm3, c.ExtendedRegisters + kvn::kW32FxXmm0 + 3 * 16, 4);
    std::memcpy(&mxcsr, c.ExtendedRegisters + kvn::kW32FxMxcsr, 4);
    EXPECT_EQ(xmm3, 0x12345678u);
    EXPECT_EQ(mxcsr, 0x1F80u);
}

TEST_F(W32TContextTest, WithoutSseXmmRegistersAreInvalid) {
    fake->sseFeature = false;
    DbkXmmRegs_t x;
    std::memset(&x, 0xCD, sizeof x);
    BOOL valid = TRUE;
    ASSERT_EQ(ctx().getXmmRegs(&x, &valid), S_OK);
    // As with the general registers, absence is told through valid with an S_OK result, and the
    // record is left alone.
    EXPECT_FALSE(valid);
    EXPECT_EQ(x.mxcsr, 0xCDCDCDCDu);
    // The system and the processor disagree here: that is reported.
    ASSERT_FALSE(client.boxes.empty());
    EXPECT_NE(client.boxes[0].text.find("!((rc!=0) ^bit25set)"), std::string::npos);
}

TEST_F(W32TContextTest, WithoutSseXmmRegistersCannotBeSet) {
    fake->sseFeature = false;
    DbkXmmRegs_t x{};
    EXPECT_EQ(uint32_t(ctx().setXmmRegs(&x)), 0xE0000009u);
    kvn::W32Context c{};
    c.ContextFlags = kvn::kW32ContextExtendedRegisters;
    ASSERT_TRUE(fake->getThreadContext(fake->threadHandle(mainTid), c));
    uint32_t mxcsr = 0;
    std::memcpy(&mxcsr, c.ExtendedRegisters + kvn::kW32FxMxcsr, 4);
    // The record passed in was all zeros, so even a partial write would have replaced the scene's
    // 0x9F80.
    EXPECT_EQ(mxcsr, 0x9F80u);
}

TEST_F(W32TContextTest, ASavedContextIsPutBackOnceAndASecondSaveKeepsTheFirst) {
    regs32 r = readRegs();
    ctx().saveRunState(true);
    r.eax = 0x33333333;
    ASSERT_EQ(ctx().setRegs(&r), S_OK);
    ctx().syncRegs(false);
    // Had this save replaced the first, the restore would bring back 0x33333333 and not the
    // original 0x11111111.
    ctx().saveRunState(true);  // already saved: the first copy stays
    ctx().saveRunState(false);
    EXPECT_EQ(ctx()._regs.r32.eax, 0x11111111u);
    // The restore covers the working context as well as the record; otherwise the two would
    // disagree at the next write-back.
    EXPECT_EQ(ctx().context.Eax, 0x11111111u);
    EXPECT_EQ(ctx().runStateSaved, 0);
    r.eax = 0x44444444;
    ASSERT_EQ(ctx().setRegs(&r), S_OK);
    // The earlier restore cleared runStateSaved, so this one must leave the new 0x44444444 alone.
    ctx().saveRunState(false);  // nothing saved: nothing changes
    EXPECT_EQ(ctx()._regs.r32.eax, 0x44444444u);
}

TEST_F(W32TContextTest, RegsByThreadState) {
    RegState* out = nullptr;
    // A runnable thread is read afresh each time and never kept.
    thread->threadState(DbkTState_RUNNABLE);
    ASSERT_EQ(ctx().regs(&out), S_OK);
    ASSERT_EQ(out, &ctx()._regs);
    EXPECT_EQ(out->r32.eax, 0x11111111u);
    // The answer points into the context's own record although nothing is marked as kept, so it is
    // a snapshot of a moving thread that the next call may overwrite.
    EXPECT_EQ(ctx()._haveContext, 0);
    // A stopped thread's registers are read once and kept.
    thread->threadState(DbkTState_STOPPED);
    ASSERT_EQ(ctx().regs(&out), S_OK);
    EXPECT_EQ(ctx()._haveContext, 1);
    EXPECT_EQ(ctx().stackStart, ctx().context.Esp);
    // This gives up the kept registers. The complaint expected below requires both that no context
    // is held and that the thread is neither stopped nor runnable.
    ctx().set();
    // Any other state has no registers to give.
    thread->threadState(DbkTState_NONE);
    ASSERT_EQ(ctx().regs(&out), S_OK);
    // The result is S_OK even here, so a caller has to test the pointer before using it.
    EXPECT_EQ(out, nullptr);
    ASSERT_FALSE(client.boxes.empty());
    EXPECT_NE(client.boxes[0].text.find("Context::regs() no context and thread not stopped/runnable"),
              std::string::npos);
}

// The scene program stopped at the breakpoint of its context scene, with a Win32 thread of the
// kernel over its thread.
class W32ThreadContextTest : public NatProcSessionTest, public FakeW32SceneRun {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        startScene(SCENE_CONTEXT);
        if (IsSkipped() || HasFatalFailure()) return;
        next();
        bound = std::make_unique<NatSeamBinding>(fake.get());
        proc = new NatTestProc(*session, 1, &procClient);
        thread = new kvn::W32Thread(*session, proc, session->newDbkThreadId(), fake->threadHandle(mainTid), mainTid,
                                    nullptr);
        // Unlike the test thread above, this one joins the process's list, so TearDown releases
        // only the process.
        proc->addThread(thread);
        // The logs are emptied last, so that the tests count only the reads and writes they cause
        // themselves.
        fake->contextReads.clear();
        fake->contextWrites.clear();
    }
    void TearDown() override {
        // The two hooks are static and shared by all contexts; left set, they would go on
        // recording in later tests.
        kvn::W32TContext::resetDRegs = nullptr;
        kvn::W32TContext::evaluatorAtEip = nullptr;
        if (proc) proc->Release();
        bound.reset();
        NatProcSessionTest::TearDown();
    }
    kvn::W32TContext& ctx() { return *thread->context; }

    std::unique_ptr<NatSeamBinding> bound;
    NatTestProc* proc = nullptr;
    kvn::W32Thread* thread = nullptr;
};

// The hook lambdas capture nothing and record in these vectors. They outlive a single test, so the
// test clears them before use.
std::vector<kvn::W32Thread*> w32ResetDRegsCalls;
std::vector<uint32_t> w32EvaluatorAsked;

TEST_F(W32ThreadContextTest, AStopReadsTheRegistersAndTheRunWritesThemBackOnce) {
    kvn::W32TContext::resetDRegs = [](kvn::W32Thread& t) { w32ResetDRegsCalls.push_back(&t); };
    kvn::W32TContext::evaluatorAtEip = [](kvn::W32Thread&, uint32_t eip) -> IEvaluator* {
        w32EvaluatorAsked.push_back(eip);
        return nullptr;
    };
    w32ResetDRegsCalls.clear();
    w32EvaluatorAsked.clear();
    const uint32_t eip = addr(CONTEXT_INT3) + 1;

    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    // Marking the thread suspended is enough to cause one read; no register has been asked for
    // yet.
    EXPECT_EQ(fake->contextReads, std::vector<uint32_t>{0x1000F});
    EXPECT_EQ(ctx()._regs.r32.eax, 0x11111111u);
    EXPECT_EQ(ctx()._regs.r32.eip, eip);
    // The evaluator is looked up during the stop with the eip just read, one past the int3. A null
    // answer is accepted.
    EXPECT_EQ(w32EvaluatorAsked, std::vector<uint32_t>{eip});
    // A second stop reads again.
    thread->markSuspended(DbkTSuspend_EVENT_SYMPATHY);
    EXPECT_EQ(fake->contextReads.size(), 2u);

    regs32 r{};
    BOOL valid = FALSE;
    ASSERT_EQ(ctx().getRegs(&r, &valid), S_OK);
    ASSERT_TRUE(valid);
    r.eax = 0x22222222;
    ASSERT_EQ(ctx().setRegs(&r), S_OK);
    // Marking the thread as running performs the write-back, so edits to the registers must be
    // made before this call.
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    ctx().set();  // nothing read since: ignored
    EXPECT_EQ(fake->contextWrites, std::vector<uint32_t>{0x1000F});
    // Two hook calls stand against one recorded write: the hook also runs for the set() that finds
    // nothing to write.
    EXPECT_EQ(w32ResetDRegsCalls, (std::vector<kvn::W32Thread*>{thread, thread})) << "before every write-back";

    const kvn::W32Context after = context(mainTid);
    EXPECT_EQ(after.Eax, 0x22222222u);
    EXPECT_EQ(after.Eip, eip);
    // Registers the client did not touch must equal those first read, so the write-back changed
    // eax alone among those checked.
    EXPECT_EQ(after.Ebx, ctx().origContext.Ebx);
    EXPECT_EQ(after.Esp, ctx().origContext.Esp);
    cont();
    expectExit(4);
    EXPECT_EQ(word(addr(OUT_DATA)), 0x22222222u);
}

TEST_F(W32ThreadContextTest, NothingIsWrittenAfterAFailedRead) {
    // One good stop and run come first, so the record holds a known esp that the failed read can
    // be compared with.
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    const uint32_t esp = ctx()._regs.r32.esp;
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    fake->contextWrites.clear();

    fake->failContextReads = true;
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    EXPECT_EQ(ctx().contextInvalid, 1);
    EXPECT_EQ(ctx()._regs.r32.esp, esp) << "the record stays as it was";
    regs32 r{};
    BOOL valid = TRUE;
    ASSERT_EQ(ctx().getRegs(&r, &valid), S_OK);
    EXPECT_FALSE(valid);
    // The edit goes straight into the record, past setRegs, to show that the write-back itself
    // refuses after a failed read.
    ctx()._regs.r32.eax = 0x99999999;
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    EXPECT_TRUE(fake->contextWrites.empty());
    // The failed context is given up even though nothing was written, so the next stop starts with
    // a new read.
    EXPECT_EQ(ctx()._haveContext, 0);
    fake->failContextReads = false;
    EXPECT_EQ(context(mainTid).Eax, 0x11111111u);
}

TEST_F(W32ThreadContextTest, StackStartIsTheFirstStopsEsp) {
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    const uint32_t first = ctx()._regs.r32.esp;
    EXPECT_EQ(ctx().stackStart, first);
    EXPECT_EQ(ctx().haveStackStart, 1);
    // The thread runs on with a stack pointer 0x40 lower. The second stop reads that value, yet
    // stackStart keeps the first one, latched by haveStackStart.
    ctx()._regs.r32.esp = first - 0x40;
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    EXPECT_EQ(ctx()._regs.r32.esp, first - 0x40);
    EXPECT_EQ(ctx().stackStart, first);
}

TEST_F(W32ThreadContextTest, SavedRegistersComeBackExactlyAndASecondSaveKeepsTheFirst) {
    thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
    const RegState before = ctx()._regs;
    const kvn::W32Context beforeContext = ctx().context;
    ctx().saveRunState(true);
    // Each register gets its own wrong value, and the control word covers the floating point part,
    // so a restore that missed a piece would show in the whole-record comparison.
    ctx()._regs.r32.eax = 1, ctx()._regs.r32.eip = 2, ctx()._regs.r32.esp = 3;
    ctx()._regs.r32.fsa.ControlWord = 0x1234;
    ctx().syncRegs(false);
    ctx().saveRunState(true);
    // A change made after the second, ignored save has to vanish too, since the restore goes back
    // to the first save.
    ctx()._regs.r32.ebx = 4;
    ctx().saveRunState(false);
    EXPECT_EQ(std::memcmp(&ctx()._regs, &before, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&ctx().context, &beforeContext, sizeof beforeContext), 0);
    // Only the restored registers reach the thread; with the eip of 2 set above it could not run
    // on to its normal exit.
    thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
    cont();
    expectExit(4);
    EXPECT_EQ(word(addr(OUT_DATA)), 0x11111111u);
}

TEST_F(W32ThreadContextTest, AWriteBackOnVistaAndLaterAllowsANewWaitChainQuery) {
    struct Row {
        bool vista, win7;
        bool marked;
    };
    // Either flag alone is enough: with both off nothing is marked, and with one on both the
    // session and the thread are marked.
    for (const Row& r : {Row{false, false, false}, Row{true, false, true}, Row{false, true, true}}) {
        SCOPED_TRACE(testing::Message() << "vista " << r.vista << " win7 " << r.win7);
        session->isVista = r.vista;
        session->isWin7Up = r.win7;
        // Both marks are cleared for each row, as a mark left by the row before would hide a
        // missing one.
        session->waitChainQueryOk = false;
        thread->waitChain.needsQuery = false;
        thread->markSuspended(DbkTSuspend_EVENT_REPORTED);
        thread->markSuspended(DbkTSuspend_NOT_SUSPENDED);
        EXPECT_EQ(session->waitChainQueryOk, r.marked);
        EXPECT_EQ(thread->waitChain.needsQuery, r.marked);
    }
}

#endif

}  // namespace
