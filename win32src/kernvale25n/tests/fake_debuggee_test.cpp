// The fake 32-bit debuggee the native kernel's tests run on: it must behave as the OS does, or the
// kernel's tests would prove the kernel against the wrong debuggee. Scenes of a nasm program and an
// i686 program run in it (where unicorn exists) from the loader breakpoint to their end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeW32Debuggee.h"
#include "MissingPrerequisite.h"
#include "ProxyW32Debuggee.h"

namespace {

using fakew32::FakeW32Debuggee;
using kvn::W32Context;
using kvn::W32DebugEvent;

// The scripted side of the fake, served in every build.
TEST(FakeW32DebuggeeServes, MemoryPagesAndProtectionsAsTheOsDoes) {
    FakeW32Debuggee fake;
    // A two-page block, so that later lines can give its halves different protections. Addresses
    // come back on a 64 KiB boundary, the allocation granularity of Windows.
    const uint64_t a = fake.virtualAllocEx(nullptr, 0, 0x2000, kvn::kW32MemCommit, kvn::kW32PageReadWrite);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a % 0x10000, 0u);
    const char text[] = "page-crossing text";
    size_t done = 0;
    // The 19 bytes, terminator included, straddle the page boundary: 5 end the first page and 14
    // begin the second. Both directions must therefore carry on across pages.
    ASSERT_TRUE(fake.writeProcessMemory(nullptr, a + 0x1000 - 5, text, sizeof text, &done));
    char back[sizeof text] = {};
    ASSERT_TRUE(fake.readProcessMemory(nullptr, a + 0x1000 - 5, back, sizeof back, &done));
    EXPECT_STREQ(back, text);

    uint32_t old = 0;
    // A size of 1 still changes the whole page holding that byte. The second page turns
    // inaccessible while the first keeps its read-write protection.
    ASSERT_TRUE(fake.virtualProtectEx(nullptr, a + 0x1000, 1, kvn::kW32PageNoAccess, &old));
    EXPECT_EQ(old, kvn::kW32PageReadWrite);
    // A read that reaches the inaccessible page stops at it.
    EXPECT_FALSE(fake.readProcessMemory(nullptr, a + 0x1000 - 5, back, sizeof back, &done));
    // Of the 19 bytes asked for, the 5 before the boundary were copied. A failed read still
    // reports how far it got.
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(fake.lastError(), kvn::kW32ErrorPartialCopy);
    // A read-only page is written as WriteProcessMemory writes it.
    ASSERT_TRUE(fake.virtualProtectEx(nullptr, a, 1, kvn::kW32PageReadOnly, &old));
    EXPECT_TRUE(fake.writeProcessMemory(nullptr, a, "x", 1, &done));

    kvn::NatMemoryInfo info;
    // A region ends where the protection changes, so it spans one page although two were allocated
    // together. The read-only protection is still there, so the write above did not leave the page
    // writable.
    ASSERT_NE(fake.virtualQueryEx(nullptr, a, info), 0u);
    EXPECT_EQ(info.baseAddress, a);
    EXPECT_EQ(info.regionSize, 0x1000u);
    EXPECT_EQ(info.protect, kvn::kW32PageReadOnly);
    EXPECT_EQ(info.state, kvn::kW32MemCommit);
    // An address past the allocation is still answered with a nonzero length. Free memory is told
    // by its state, not by a failing call.
    ASSERT_NE(fake.virtualQueryEx(nullptr, a + 0x2000, info), 0u);
    EXPECT_EQ(info.state, kvn::kW32MemFree);
}

TEST(FakeW32DebuggeeServes, ContextGroupsAndTheX87StateThroughBothRecords) {
    FakeW32Debuggee fake;
    const uint32_t tid = fake.addThread(0x401000);
    kvn::NatHandle h = fake.threadHandle(tid);
    ASSERT_NE(h, nullptr);
    W32Context c{};
    c.ContextFlags = kvn::kW32ContextFull | kvn::kW32ContextExtendedRegisters;
    ASSERT_TRUE(fake.getThreadContext(h, c));
    EXPECT_EQ(c.Eax, 0x401000u);
    EXPECT_EQ(c.FloatSave.ControlWord & 0xFFFF, 0x27Fu);
    // Two tag bits per register, 11 meaning empty, make 0xFFFF for eight empty registers. The mask
    // keeps the low 16 bits, since the x87 word sits in a 32-bit field.
    EXPECT_EQ(c.FloatSave.TagWord & 0xFFFF, 0xFFFFu);  // every register empty
    uint32_t mxcsr = 0;
    std::memcpy(&mxcsr, c.ExtendedRegisters + kvn::kW32FxMxcsr, 4);
    EXPECT_EQ(mxcsr, 0x1F80u);

    // ST(0) = 1.0 with TOP 7 through FLOAT_SAVE comes back the same, tagged valid.
    const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
    // The flags name the floating-point group alone, so the zeroed Eip and the other registers of
    // this record are not meant for the thread.
    W32Context w{};
    w.ContextFlags = 0x10008;
    w.FloatSave.ControlWord = 0x27F;
    // TOP lives in bits 11 to 13 of the status word. With TOP at 7, ST(0) is physical register 7.
    w.FloatSave.StatusWord = 7u << 11;
    // Tags go by physical register, whereas RegisterArea starts at ST(0). Register 7 owns bits 14
    // and 15: 00 there marks it valid, and the ones below leave the other seven empty, which gives
    // 0x3FFF.
    w.FloatSave.TagWord = 0x3FFF;
    std::memcpy(w.FloatSave.RegisterArea, one, 10);
    ASSERT_TRUE(fake.setThreadContext(h, w));
    W32Context r{};
    r.ContextFlags = 0x10008;
    ASSERT_TRUE(fake.getThreadContext(h, r));
    EXPECT_EQ(std::memcmp(r.FloatSave.RegisterArea, one, 10), 0);
    EXPECT_EQ(r.FloatSave.TagWord & 0xFFFF, 0x3FFFu);
    EXPECT_EQ((r.FloatSave.StatusWord >> 11) & 7, 7u);

    EXPECT_FALSE(fake.getThreadContext(reinterpret_cast<kvn::NatHandle>(uintptr_t(0x99)), r));
    EXPECT_EQ(fake.lastError(), kvn::kW32ErrorInvalidHandle);
}

}  // namespace

#ifndef _WIN32

#include "FakeW32SceneRun.h"

namespace {

// Joins the googletest fixture to the scene runner, so that test bodies use its state (fake,
// started, mainTid, last) and its helpers directly. A test that runs several programs puts a new
// debuggee in fake for each.
class FakeW32Run : public ::testing::Test, public FakeW32SceneRun {};

TEST_F(FakeW32Run, BothProgramsReportTheProcessItsDllsAndTheLoaderBreakpointFirst) {
    for (const char* program : {FAKE_W32_SCENES, FAKE_W32_MINGW_PROG}) {
        SCOPED_TRACE(program);
        fake = std::make_unique<FakeW32Debuggee>();
        start(program);
        // A skip or fatal failure inside a helper returns from that helper alone, so the test has
        // to look for it and leave by itself.
        if (IsSkipped() || HasFatalFailure()) return;
        W32DebugEvent ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32CreateProcessEvent);
        EXPECT_EQ(ev.dwProcessId, started.processId);
        EXPECT_EQ(ev.dwThreadId, started.threadId);
        EXPECT_EQ(ev.u.CreateProcessInfo.lpBaseOfImage, fake->image().base);
        EXPECT_EQ(ev.u.CreateProcessInfo.lpStartAddress, fake->image().entry);
        cont();
        ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32LoadDllEvent);
        EXPECT_EQ(ev.u.LoadDll.lpBaseOfDll, fake->kernel32().base);
        ASSERT_EQ(ev.u.LoadDll.fUnicode, 1u);
        // lpImageName is the address, in the debuggee, of a pointer to the name rather than of the
        // name itself. One word is read to get the pointer, then the UTF-16 text behind it.
        const uint32_t namePtr = word(ev.u.LoadDll.lpImageName);
        // 64 units are read whatever the length of the name, then cut at the first terminator. The
        // expected path takes 32 of them.
        std::u16string name(64, u'\0');
        ASSERT_TRUE(fake->readProcessMemory(nullptr, namePtr, name.data(), 2 * name.size(), nullptr));
        EXPECT_EQ(name.substr(0, name.find(u'\0')), u"C:\\windows\\system32\\kernel32.dll");
        cont();
        ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
        EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
        EXPECT_EQ(ev.u.Exception.dwFirstChance, 1u);
        EXPECT_EQ(ev.dwThreadId, started.threadId);
        // Nothing more until the breakpoint is continued.
        EXPECT_FALSE(fake->waitForDebugEvent(ev, 0));
        cont();
    }
    // The i686 program's debug string, then its exit code.
    W32DebugEvent ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32DebugStringEvent);
    // The reported length counts the terminator, which is why the expected text has a '\0'
    // appended.
    std::string text(ev.u.DebugString.nDebugStringLength, '\0');
    ASSERT_TRUE(
        fake->readProcessMemory(nullptr, ev.u.DebugString.lpDebugStringData, text.data(), text.size(), nullptr));
    EXPECT_EQ(text, std::string("fake debuggee says hello") + '\0');
    cont();
    expectExit(5);
}

// The record names the int3 itself while Eip is already one byte on, the length of that
// instruction. Continuing without touching Eip therefore resumes after it, and the scene runs to
// its exit.
TEST_F(FakeW32Run, AnInt3ReportsItsAddressWithEipPastIt) {
    startScene(SCENE_INT3);
    if (IsSkipped() || HasFatalFailure()) return;
    W32DebugEvent ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(SCENE_INT3));
    EXPECT_EQ(context(ev.dwThreadId).Eip, addr(SCENE_INT3) + 1);
    cont();
    expectExit(0);
}

TEST_F(FakeW32Run, SingleStepsAdvanceByTheInstructionLengthsOfTheDisassembler) {
    // The trap flag set at the loader breakpoint takes effect at the scene's first instruction.
    startScene(STEPS, [](W32Context& c) { c.EFlags |= 0x100; });
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string objdump = FAKE_W32_OBJDUMP;
    // NOTFOUND is what a CMake search leaves in its variable when it finds no program.
    if (objdump.empty() || objdump.find("NOTFOUND") != std::string::npos) SKIP_OR_FAIL_MISSING("llvm-objdump");
    std::vector<uint32_t> starts = fakeObjdumpStarts(addr(STEPS), addr(STEPS_END));
    ASSERT_GE(starts.size(), 8u);
    // The end label is added as the landing place of the last step. The loop starts at 1 because
    // starts[0] is where execution begins: the first event comes after that instruction, with Eip
    // at starts[1].
    starts.push_back(addr(STEPS_END));
    for (size_t i = 1; i < starts.size(); ++i) {
        W32DebugEvent ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
        ASSERT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32SingleStep);
        W32Context c = context(mainTid);
        EXPECT_EQ(c.Eip, starts[i]) << "step " << i;
        EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, starts[i]);
        EXPECT_EQ(c.EFlags & 0x100, 0u) << "the trap flag is cleared by the step";
        // Bit 14 of Dr6 marks a single step caused by the trap flag, as opposed to a debug
        // register hit.
        EXPECT_NE(c.Dr6 & 0x4000, 0u);
        // Each step clears the trap flag, so it is set again for the next one. After the last step
        // it stays clear and the program runs freely to its exit.
        if (i + 1 < starts.size()) {
            c.EFlags |= 0x100;
            setContext(mainTid, c);
        }
        cont();
    }
    expectExit(0);
}

TEST_F(FakeW32Run, AWriteToAReadOnlyPageIsRefusedBeforeItHappens) {
    startScene(SCENE_RO_WRITE);
    if (IsSkipped() || HasFatalFailure()) return;
    W32DebugEvent ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    // A reference into ev, not a copy: the next assignment to ev changes what it shows. The checks
    // through it come before that, and the second event is read from ev directly.
    const kvn::W32ExceptionRecord& r = ev.u.Exception.ExceptionRecord;
    EXPECT_EQ(r.ExceptionCode, kvn::kW32AccessViolation);
    EXPECT_EQ(r.ExceptionAddress, addr(SCENE_RO_WRITE));
    ASSERT_EQ(r.NumberParameters, 2u);
    // For an access violation the first parameter is the kind of access, 1 for a write, and the
    // second is the address it touched.
    EXPECT_EQ(r.ExceptionInformation[0], 1u);
    EXPECT_EQ(r.ExceptionInformation[1], addr(RO_DATA));
    // The old contents and an Eip still on the instruction show a fault, reported before the write
    // has any effect.
    EXPECT_EQ(word(addr(RO_DATA)), 0xA5A5A5A5u);
    EXPECT_EQ(context(ev.dwThreadId).Eip, addr(SCENE_RO_WRITE));
    // Continued as handled, the write runs again into the same refusal.
    cont();
    ev = next();
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32AccessViolation);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(SCENE_RO_WRITE));
}

TEST_F(FakeW32Run, ADebugRegisterOnAWrittenWordReportsASingleStepAfterTheWrite) {
    uint32_t rw = 0;
    startScene(SCENE_DR_WRITE, [&](W32Context& c) {
        rw = addr(RW_DATA);
        c.Dr1 = rw;
        // Works out to 0xD00004: bit 2 enables Dr1 locally, bits 20 and 21 choose the access, bits
        // 22 and 23 the length.
        c.Dr7 = (1u << 2) | (1u << 20) | (3u << 22);  // L1, RW1 = 01 (write), LEN1 = 11 (4 bytes)
    });
    if (IsSkipped() || HasFatalFailure()) return;
    W32DebugEvent ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32SingleStep);
    // A data breakpoint is a trap: it is reported once the writing instruction is done, so the
    // address is that of the following one and memory already holds the new value.
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, addr(DR_WRITE_END));
    W32Context c = context(ev.dwThreadId);
    EXPECT_EQ(c.Eip, addr(DR_WRITE_END));
    // The low four bits of Dr6 tell which debug register matched. Bit 1 stands for Dr1, hence 2.
    EXPECT_EQ(c.Dr6 & 0xF, 2u);
    EXPECT_EQ(word(addr(RW_DATA)), 0x55667788u);
    cont();
    expectExit(2);
}

TEST_F(FakeW32Run, AnUnhandledFirstChanceGoesToTheProgramsHandlerElseComesBackAsTheSecond) {
    struct Row {
        FakeSceneAddr scene;
        bool handled;
        uint32_t exitCode;
    };
    // With a handler in the program, the refused first chance is settled there and the exit code
    // is the program's own 77. Without one, a second chance follows, and refusing that ends the
    // process with the exception code as its exit code.
    for (const Row& row : {Row{SCENE_DIV_HANDLED, true, 77}, Row{SCENE_DIV_UNHANDLED, false, 0xC0000094u}}) {
        SCOPED_TRACE(row.scene);
        fake = std::make_unique<FakeW32Debuggee>();
        startScene(row.scene);
        if (IsSkipped() || HasFatalFailure()) return;
        W32DebugEvent ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
        EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32IntegerDivideByZero);
        EXPECT_EQ(ev.u.Exception.dwFirstChance, 1u);
        const uint32_t at = ev.u.Exception.ExceptionRecord.ExceptionAddress;
        // A divide error is a fault, so Eip stays on the dividing instruction, unlike int3, where
        // it has moved past.
        EXPECT_EQ(context(ev.dwThreadId).Eip, at);
        cont(kvn::kW32DbgExceptionNotHandled);
        if (!row.handled) {
            ev = next();
            ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
            EXPECT_EQ(ev.u.Exception.dwFirstChance, 0u);
            EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32IntegerDivideByZero);
            EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionAddress, at);
            EXPECT_EQ(context(ev.dwThreadId).Eip, at);
            cont(kvn::kW32DbgExceptionNotHandled);
        }
        expectExit(row.exitCode);
    }
}

TEST_F(FakeW32Run, ARaisedExceptionCarriesItsArgumentsAndReturnsToItsCallerWhenHandled) {
    struct Row {
        uint32_t status;
        uint32_t exitCode;
    };
    // Continued as handled, the raise just returns and the program exits with 6. Refused at both
    // chances, it ends the process with the raised code 0xE0001234.
    for (const Row& row : {Row{kvn::kW32DbgContinue, 6}, Row{kvn::kW32DbgExceptionNotHandled, 0xE0001234u}}) {
        SCOPED_TRACE(row.exitCode);
        fake = std::make_unique<FakeW32Debuggee>();
        startScene(SCENE_RAISE);
        if (IsSkipped() || HasFatalFailure()) return;
        kvn::W32DebugEvent ev = next();
        ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
        const kvn::W32ExceptionRecord& r = ev.u.Exception.ExceptionRecord;
        EXPECT_EQ(r.ExceptionCode, 0xE0001234u);
        EXPECT_EQ(r.ExceptionAddress, fake->kernel32Export("RaiseException"));
        ASSERT_EQ(r.NumberParameters, 2u);
        EXPECT_EQ(r.ExceptionInformation[0], 0xAAAA0001u);
        EXPECT_EQ(r.ExceptionInformation[1], 0xBBBB0002u);
        // The record's address is the entry of RaiseException, yet the context already stands at
        // the caller's return point. That is where a handled exception resumes.
        EXPECT_EQ(context(ev.dwThreadId).Eip, addr(RAISE_RETURN));
        cont(row.status);
        if (row.status == kvn::kW32DbgExceptionNotHandled) {
            ev = next();
            EXPECT_EQ(ev.u.Exception.dwFirstChance, 0u);
            cont(row.status);
        }
        expectExit(row.exitCode);
    }
}

TEST_F(FakeW32Run, RtlUnwindCallsTheHandlersOfTheFramesItRemoves) {
    startScene(SCENE_UNWIND);
    if (IsSkipped() || HasFatalFailure()) return;
    kvn::W32DebugEvent ev = next();
    ASSERT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32IntegerDivideByZero);
    cont(kvn::kW32DbgExceptionNotHandled);
    expectExit(89);
    // Read after the exit check, when the program can no longer change the word.
    EXPECT_EQ(word(addr(UNWIND_SEEN)), 1u);
}

TEST_F(FakeW32Run, BreakInIsANewThreadHittingInt3AndTerminateEndsWithItsCode) {
    startScene(SCENE_SPIN);
    if (IsSkipped() || HasFatalFailure()) return;
    // The scene is still running, so the break comes from a thread added to the process. It gives
    // three events in order: its creation, its int3, and its exit once the breakpoint is
    // continued.
    ASSERT_TRUE(fake->debugBreakProcess(started.hProcess));
    W32DebugEvent ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32CreateThreadEvent);
    const uint32_t breaker = ev.dwThreadId;
    EXPECT_NE(breaker, mainTid);
    cont();
    ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(ev.dwThreadId, breaker);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    cont();
    ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExitThreadEvent);
    EXPECT_EQ(ev.dwThreadId, breaker);
    cont();

    ASSERT_TRUE(fake->terminateProcess(started.hProcess, 99));
    expectExit(99);
    // The exit code can still be asked for through the process handle after the exit event.
    uint32_t code = 0;
    ASSERT_TRUE(fake->getExitCodeProcess(started.hProcess, &code));
    EXPECT_EQ(code, 99u);
}

TEST_F(FakeW32Run, AnAttachReportsTheProcessThenBreaksIn) {
    if (!FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
    if (fakeSceneProgram(FAKE_W32_SCENES).empty()) SKIP_OR_FAIL_MISSING(FAKE_W32_SCENES);
    // Creation flags of 0 start the program undebugged, so no event may arrive until the attach.
    ASSERT_TRUE(fake->createProcess(FAKE_W32_SCENES, nullptr, 0, nullptr, nullptr, started)) << fake->loadError();
    kvn::W32DebugEvent ev{};
    EXPECT_FALSE(fake->waitForDebugEvent(ev, 100)) << "no events before the attach";
    ASSERT_TRUE(fake->debugActiveProcess(started.processId));
    // An attach replays the process and its DLL as events, then adds a thread whose breakpoint
    // stops the debuggee. After the loop, ev still holds that breakpoint.
    const uint32_t codes[] = {kvn::kW32CreateProcessEvent, kvn::kW32LoadDllEvent, kvn::kW32CreateThreadEvent,
                              kvn::kW32ExceptionEvent};
    for (uint32_t code : codes) {
        ev = next();
        EXPECT_EQ(ev.dwDebugEventCode, code);
        cont();
    }
    EXPECT_NE(ev.dwThreadId, started.threadId);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    // Once detached, the debuggee goes on without reporting, so the wait must run out.
    ASSERT_TRUE(fake->debugActiveProcessStop(started.processId));
    EXPECT_FALSE(fake->waitForDebugEvent(ev, 100));
}

TEST(FakeW32Wait, AWaitWithNothingToReportBlocksUntilAnotherThreadsCallGivesItAnEvent) {
    if (!FakeW32Debuggee::executes()) SKIP_OR_FAIL_MISSING("unicorn (libunicorn-dev)");
    if (fakeSceneProgram(FAKE_W32_SCENES).empty()) SKIP_OR_FAIL_MISSING(FAKE_W32_SCENES);
    ProxyW32Debuggee dbg;
    kvn::NatStartedProcess started{};
    ASSERT_TRUE(dbg.createProcess(FAKE_W32_SCENES, nullptr, kvn::kW32DebugOnlyThisProcess, nullptr, nullptr, started));
    W32DebugEvent ev{};
    ASSERT_TRUE(dbg.waitForDebugEvent(ev, kvn::kNatInfinite));
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32CreateProcessEvent);
    // The only thread is suspended: once the event is continued, nothing can come.
    const kvn::NatHandle h = dbg.fake().threadHandle(ev.dwThreadId);
    // Suspended while its event is still pending. Done after the continue, the thread could
    // already have reached its next event. The returned 0 is the previous suspend count.
    EXPECT_EQ(dbg.suspendThread(h), 0u);
    ASSERT_TRUE(dbg.continueDebugEvent(ev.dwProcessId, ev.dwThreadId, kvn::kW32DbgContinue));
    // Atomic because both threads use it while running. Plain got and ev suffice for the rest,
    // since this thread reads them only after the join.
    std::atomic<bool> waiting{false};
    bool got = false;
    std::thread waiter([&] {
        waiting = true;
        got = dbg.waitForDebugEvent(ev, kvn::kNatInfinite);
    });
    while (!waiting) std::this_thread::yield();
    // The waiter blocks meanwhile, as the system's wait does; the resume gives it the next event.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dbg.resumeThread(h), 1u);
    waiter.join();
    ASSERT_TRUE(got) << "the wait ended with the event";
    EXPECT_EQ(ev.dwDebugEventCode, kvn::kW32LoadDllEvent);
}

TEST_F(FakeW32Run, TwoSuspendsNeedTwoResumes) {
    start(FAKE_W32_SCENES);
    if (IsSkipped() || HasFatalFailure()) return;
    // Takes the three startup events and leaves the third, the loader breakpoint, pending, so the
    // suspends below are in place before the thread can run on.
    for (int i = 0; i < 3; ++i) {
        next();
        if (i < 2) cont();
    }
    kvn::NatHandle h = fake->threadHandle(last.dwThreadId);
    // Both calls return the count from before the call. Two suspends give 0 then 1 and leave it at
    // 2; the resumes return 2 then 1, and the thread runs only when the count reaches 0.
    EXPECT_EQ(fake->suspendThread(h), 0u);
    EXPECT_EQ(fake->suspendThread(h), 1u);
    cont();
    W32DebugEvent ev{};
    EXPECT_FALSE(fake->waitForDebugEvent(ev, 100));
    // A wait that times out is told from other failures by this error code.
    EXPECT_EQ(fake->lastError(), kvn::kW32ErrorSemTimeout);
    EXPECT_EQ(fake->resumeThread(h), 2u);
    EXPECT_FALSE(fake->waitForDebugEvent(ev, 100));
    EXPECT_EQ(fake->resumeThread(h), 1u);
    ev = next();
    ASSERT_EQ(ev.dwDebugEventCode, kvn::kW32ExceptionEvent);
    EXPECT_EQ(ev.u.Exception.ExceptionRecord.ExceptionCode, kvn::kW32Breakpoint);
    // Resuming a thread that is not suspended returns 0 and leaves the count there.
    EXPECT_EQ(fake->resumeThread(h), 0u);
}

}  // namespace

#endif
