// The safe-call routine as the debuggee runs it, in the fake processor: a call that returns and a
// call that raises both come back to the address that was in ebp with the registers the evaluator
// reads, and the thread's exception chain as it was. The system's dispatcher and RtlUnwind are
// played by the test: the dispatcher calls the chain's first handler, the fake RtlUnwind returns.
#include <gtest/gtest.h>

#include <cstring>

#include "FakeW32Cpu.h"
#include "FakeW32Memory.h"
#include "MissingPrerequisite.h"
#include "NatEvalFixtures.h"
#include "W32Proc.h"

// The fake processor runs code on the hosts that have unicorn, never in the Windows builds.
#ifndef _WIN32
namespace {

constexpr uint32_t scPage = 0x00370000u, scCode = 0x00400000u, scStack = 0x00200000u, scTeb = 0x7FFDE000u;
constexpr uint32_t scRtlUnwind = 0x7C900010u, scBack = scCode + 0xF00, scDispatcherBack = scCode + 0xF80;
constexpr uint32_t scPrevFrame = 0x0012FFB0u;

class NatSafeCallProc : public NatEvalProc {
public:
    using NatEvalProc::NatEvalProc;
    kvn::SafeCallParm* stackArea() override { return &area; }
    uint32_t rtlUnwindAddress() override { return scRtlUnwind; }
    int32_t setMemInternal(uint32_t addr, const void* buf, int32_t count) override {
        return int32_t(memory.debuggerWrite(addr, buf, size_t(count)));
    }
    kvn::SafeCallParm area;
    fakew32::FakeW32Memory memory;
};

class NatSafeCallRunTest : public NatEvalHostTest {
protected:
    void SetUp() override {
        NatEvalHostTest::SetUp();
        if (!fakew32::FakeW32Cpu::available()) SKIP_OR_FAIL_MISSING("unicorn for the fake processor");
        sproc = new NatSafeCallProc(*session, 3, &procClient);
        cpu = new fakew32::FakeW32Cpu(sproc->memory);
        fakew32::FakeW32Memory& m = sproc->memory;
        ASSERT_TRUE(m.commit(scPage, 4096, 0x40));
        ASSERT_TRUE(m.commit(scCode, 4096, 0x20));
        ASSERT_TRUE(m.commit(scStack, 0x10000, 0x04));
        ASSERT_TRUE(m.commit(scTeb, 4096, 0x04));
        ASSERT_TRUE(m.commit(scRtlUnwind & ~0xFFFu, 4096, 0x20));
        // f(a, b) = a - b, edx 0x77; the raising function is a breakpoint; RtlUnwind returns.
        const uint8_t f[] = {0x8B, 0x44, 0x24, 0x04, 0x2B, 0x44, 0x24, 0x08, 0xBA, 0x77, 0, 0, 0, 0xC3};
        m.poke(scCode, f, sizeof f);
        const uint8_t raising[] = {0xCC};
        m.poke(scCode + 0x100, raising, 1);
        // g(a, b, c, d) = a - b + c + d of the register convention: a, b, c in eax, edx, ecx, d on
        // the stack, popped by the callee.
        const uint8_t g[] = {0x29, 0xD0, 0x01, 0xC8, 0x03, 0x44, 0x24, 0x04, 0xC2, 0x04, 0x00};
        m.poke(scCode + 0x200, g, sizeof g);
        const uint8_t unwind[] = {0xC2, 0x10, 0x00};
        m.poke(scRtlUnwind, unwind, sizeof unwind);
        const uint8_t stop[] = {0xCC};
        m.poke(scBack, stop, 1);
        m.poke(scDispatcherBack, stop, 1);
        m.poke32(scTeb, scPrevFrame);
        m.poke32(scStack + 0x8000, 50);
        m.poke32(scStack + 0x8004, 8);
        sproc->area.pageStart = scPage;
        sproc->area.pageNAvail = 4096;
        host = new kvn::NatEval32(DbkEval_OSTREL, *sproc);
        host->initSafeCall(true);
        ASSERT_EQ(sproc->area.safeCallCode, scPage);
    }
    void TearDown() override {
        if (host) host->DbkRelease();
        delete cpu;
        if (sproc) sproc->Release();
        NatEvalHostTest::TearDown();
    }
    // Enters the routine to call fn with the first words at the stack's argument area (two unless
    // said) and the registers the evaluator set.
    void enter(uint32_t fn, uint32_t words = 2, uint32_t eax = 0, uint32_t edx = 0, uint32_t ecx = 0) {
        kvn::W32Context c{};
        c.Eax = eax;
        c.Edx = edx;
        c.Ecx = ecx;
        c.Ebx = fn;
        c.Esi = words;
        c.Edi = scStack + 0x8000;
        c.Ebp = scBack;
        c.Esp = scStack + 0xF000;
        c.Eip = scPage;
        c.EFlags = 0x202;
        uint16_t fcw = 0x027F;
        std::memcpy(c.ExtendedRegisters, &fcw, 2);
        cpu->load(c, scTeb);
    }
    // Runs until the thread reaches the return address; the dispatcher's part is played on a
    // breakpoint in the called function.
    kvn::W32Context runToBack() {
        fakew32::FakeW32Memory& m = sproc->memory;
        for (int i = 0; i < 2000 && cpu->eip() != scBack && cpu->eip() != scDispatcherBack; ++i) {
            if (cpu->eip() == scRtlUnwind) {
                kvn::W32Context c{};
                cpu->unload(c);
                for (int k = 0; k < 4; ++k) unwindArgs[k] = m.peek32(c.Esp + 4 + 4 * uint32_t(k));
                cpu->load(c, scTeb);
            }
            const uint32_t at = cpu->eip();
            fakew32::FakeStep s = cpu->step();
            if (s.kind == fakew32::FakeStep::DONE) continue;
            EXPECT_EQ(s.kind, fakew32::FakeStep::INT3) << std::hex << at << " " << s.faultAddress << " " << s.faultKind;
            // The dispatcher: an exception record below the stack, the handler called as the
            // system calls it.
            kvn::W32Context c{};
            cpu->unload(c);
            const uint32_t sp = c.Esp - 0x400;
            record = sp + 0x100;
            const uint32_t rec[7] = {raiseCode, recordFlags, 0, at, 2, 0x11, 0x22};
            m.poke(record, rec, sizeof rec);
            const uint32_t frame = m.peek32(scTeb);
            const uint32_t call[5] = {scDispatcherBack, record, frame, sp + 0x200, 0};
            m.poke(sp, call, sizeof call);
            c.Esp = sp;
            c.Eip = m.peek32(frame + 4);
            cpu->load(c, scTeb);
        }
        kvn::W32Context c{};
        cpu->unload(c);
        return c;
    }
    NatSafeCallProc* sproc = nullptr;
    fakew32::FakeW32Cpu* cpu = nullptr;
    kvn::NatEval32* host = nullptr;
    uint32_t unwindArgs[4] = {};
    uint32_t record = 0;
    uint32_t raiseCode = 0;
    uint32_t recordFlags = 0;
};

TEST_F(NatSafeCallRunTest, ACallReturnsToEbpWithItsResults) {
    enter(scCode);
    kvn::W32Context c = runToBack();
    EXPECT_EQ(c.Eip, scBack);
    EXPECT_EQ(c.Eax, 42u) << "f(50, 8), the arguments in declared order";
    EXPECT_EQ(c.Edx, 0x77u);
    EXPECT_EQ(c.Ecx, 0u);
    EXPECT_EQ(c.Esp, scStack + 0xF000) << "the stack as it was on entry";
    EXPECT_EQ(sproc->memory.peek32(scTeb), scPrevFrame) << "the previous exception frame is current again";
}

TEST_F(NatSafeCallRunTest, TheRegisterArgumentsReachTheFunctionAsTheEvaluatorSetThem) {
    enter(scCode + 0x200, 1, 100, 30, 5);
    kvn::W32Context c = runToBack();
    EXPECT_EQ(c.Eip, scBack);
    EXPECT_EQ(c.Eax, 125u) << "g(100, 30, 5, 50): eax, edx and ecx as set, the fourth on the stack";
    EXPECT_EQ(c.Ecx, 0u);
    EXPECT_EQ(c.Esp, scStack + 0xF000) << "the callee popped its stack argument; the stack as it was";
    EXPECT_EQ(sproc->memory.peek32(scTeb), scPrevFrame);
}

TEST_F(NatSafeCallRunTest, ARaisingCallIsUnwoundAndReturnsToEbp) {
    // The code, and what eax then holds: the exception's address, or for the evaluator's own code
    // its first parameter.
    const struct { uint32_t code, eax; } cases[] = {{0xE0001234u, scCode + 0x100}, {0x0EEDFACEu, 0x11}};
    for (const auto& k : cases) {
        raiseCode = k.code;
        enter(scCode + 0x100);
        kvn::W32Context c = runToBack();
        ASSERT_EQ(c.Eip, scBack) << "the handler did not continue the search";
        EXPECT_EQ(c.Ecx, k.code) << "the exception code";
        EXPECT_EQ(c.Edx, 0x22u) << "its second parameter";
        EXPECT_EQ(c.Eax, k.eax) << std::hex << k.code;
        uint16_t fcw = 0;
        std::memcpy(&fcw, c.ExtendedRegisters, 2);
        EXPECT_EQ(fcw, 0x1332);
        EXPECT_EQ(c.Esp, scStack + 0xF000);
        EXPECT_EQ(sproc->memory.peek32(scTeb), scPrevFrame);
        EXPECT_EQ(unwindArgs[0], scStack + 0xF000 - 12) << "RtlUnwind gets the routine's frame";
        EXPECT_EQ(unwindArgs[1], scPage + 127) << "continuing after the call";
        EXPECT_EQ(unwindArgs[2], record);
        EXPECT_EQ(unwindArgs[3], 0u);
        EXPECT_EQ(sproc->memory.peek32(record + 4) & 2u, 2u) << "the record is marked unwinding";
    }
}

TEST_F(NatSafeCallRunTest, DuringAnUnwindTheHandlerContinuesTheSearch) {
    raiseCode = 0xE0001234u;
    recordFlags = 2;
    enter(scCode + 0x100);
    kvn::W32Context c = runToBack();
    EXPECT_EQ(c.Eip, scDispatcherBack) << "back to the dispatcher";
    EXPECT_EQ(c.Eax, 1u);
    EXPECT_EQ(unwindArgs[0], 0u) << "no unwinding of its own";
}

}  // namespace
#endif
