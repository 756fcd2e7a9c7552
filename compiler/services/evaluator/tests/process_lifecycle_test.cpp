// The process life cycle over a fake kernel: the state table with its out-of-order calls, the
// stack reservation, the registers read on entry and written back on leaving, the skip-stack
// flag, and the line-cache generation with the package addresses of an ended process.

#include <gtest/gtest.h>

#include <cstring>

#include "call_stack_walk.h"
#include "compiler_fixture.h"
#include "fake_kernel.h"
#include "library_lifecycle.h"
#include "options.h"
#include "package_records.h"
#include "process_lifecycle.h"
#include "register_cache.h"

namespace {

// Counts the runs of the stub that replaces the stack walk. The stub captures nothing, so the
// counter stands at namespace scope and SetUp resets it.
int callStacksBuilt = 0;

// Binds the fake kernel but starts no process, so that each test makes the life-cycle calls itself
// and can make them out of order.
class ProcessLifecycleTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // The library is running before a kernel binds its evaluator.
        CompilerInit0();
        evalClientOps = &kernel;
        callStacksBuilt = 0;
        // Stands in for the real walk. The count of 3 lets a test tell a built stack from an
        // absent one, which has 0 frames.
        makeCallStackHook = [] {
            ++callStacksBuilt;
            processState.frameCount = 3;
        };
    }
    void TearDown() override {
        // The hook is global, so the real walk has to be put back for whatever runs next.
        makeCallStackHook = MakeCallStack;
        evalClientOps = nullptr;
        CompilerDone();
        CompilerTest::TearDown();
    }
    FakeKernel kernel;
};

TEST_F(ProcessLifecycleTest, TheStateTableWithOutOfOrderCallsChangingNothing) {
    initEvaluate();
    EXPECT_EQ(processState.state, kProcNone) << "no evaluation without a process";
    StartProcess();
    EXPECT_EQ(processState.state, kProcStopped);
    EXPECT_EQ(LineCacheGeneration, 1);
    doneEvaluate();
    EXPECT_EQ(processState.state, kProcStopped) << "leaving without entering";
    // Neither starting a process nor a stray doneEvaluate calls the kernel.
    EXPECT_TRUE(kernel.log.empty());

    initEvaluate();
    EXPECT_EQ(processState.state, kProcEvaluating);
    // The mark is the address the kernel answered for the reservation, here 0x7F000, and leaving
    // resets it to 0.
    EXPECT_EQ(processState.stackMark, kernel.reservations.at(0));
    EXPECT_EQ(processState.frameCount, 3);
    EXPECT_EQ(kernel.Count("getRegisters"), 1);
    initEvaluate();
    EXPECT_EQ(kernel.Count("reserveStackSpace"), 1) << "entering twice reserves once";
    EXPECT_EQ(callStacksBuilt, 1);

    doneEvaluate();
    EXPECT_EQ(processState.state, kProcStopped);
    EXPECT_EQ(processState.stackMark, 0u);
    EXPECT_EQ(processState.frameCount, 0);
    EXPECT_EQ(kernel.Count("releaseStackSpace"), 1);
    EXPECT_EQ(kernel.Count("setRegisters"), 0) << "nothing changed";

    DoneProcess();
    EXPECT_EQ(processState.state, kProcEnded);
    StartProcess();
    EXPECT_EQ(processState.state, kProcStopped);
}

TEST_F(ProcessLifecycleTest, LeavingWritesChangedRegistersBack) {
    StartProcess();
    initEvaluate();
    // The kernel's record starts as zeros, so 0x99 differs from what was read on entry; that
    // difference is what makes leaving call setRegisters.
    processState.working.gpr[0] = 0x99;  // an assignment to a variable held in rax
    doneEvaluate();
    ASSERT_EQ(kernel.Count("setRegisters"), 1);
    std::uint64_t rax;
    std::memcpy(&rax, &kernel.lastSet, 8);
    EXPECT_EQ(rax, 0x99u);
}

TEST_F(ProcessLifecycleTest, TheSkipStackFlagReadsNoRegistersAndBuildsNoStack) {
    StartProcess();
    // Has to be set before initEvaluate, which does the register read and the stack walk that the
    // flag suppresses.
    processState.skipStack = 1;
    initEvaluate();
    EXPECT_EQ(processState.state, kProcEvaluating);
    EXPECT_EQ(kernel.Count("getRegisters"), 0);
    EXPECT_EQ(kernel.Count("getExceptionRecord"), 0);
    EXPECT_EQ(callStacksBuilt, 0);
    EXPECT_EQ(processState.frameCount, 0);
}

TEST_F(ProcessLifecycleTest, EnteringTakesTheDefaultSwitchesAndEmptiesTheTemporaries) {
    StartProcess();
    // The exclusive or makes the switch differ from its default whatever that is, so the
    // comparison below cannot pass by chance.
    compOptions.switches['Y' - 'A'] = static_cast<std::uint8_t>(defOptions.switches['Y' - 'A'] ^ 1);
    // Any non-null pointer serves; the test only asks that entering clears it.
    processState.temporaries = &kernel;
    initEvaluate();
    EXPECT_EQ(std::memcmp(compOptions.switches, defOptions.switches, 26), 0);
    EXPECT_EQ(processState.temporaries, nullptr);
}

TEST_F(ProcessLifecycleTest, AnEndedProcessInvalidatesPackageAddressesOnTheNextStart) {
    // The flag marks the package as the debugger's, the kind dropped once a process has ended.
    EnterPackage("Debug")->flags |= kPkgForDebugger;
    std::int32_t generation = LineCacheGeneration;
    EXPECT_EQ(InitProcess(nullptr), 0);
    EXPECT_EQ(LineCacheGeneration, generation + 1);
    ASSERT_NE(packageList, nullptr) << "before any process only the generation moves";

    StartProcess();
    DoneProcess();
    // Two starts have been counted, one by InitProcess and one by StartProcess; ending the process
    // adds nothing, and the next InitProcess makes it 3.
    EXPECT_EQ(LineCacheGeneration, 2);
    EXPECT_EQ(InitProcess(nullptr), 0);
    EXPECT_EQ(LineCacheGeneration, 3);
    EXPECT_EQ(packageList, nullptr) << "the debugger's package was dropped";
}

}  // namespace
