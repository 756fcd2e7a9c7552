// The Win64 register context against the stand-in server: registers fetched once per stop and
// again after a continue, groups that never arrive on their own, refused fetches, debug registers
// written only when changed, the CONTEXT round trip and the client's register calls.
#include "ContextPacking.h"
#include "ThreadFixture.h"

using namespace w64test;

namespace {

// Adds nothing to ThreadTest; it only gives the register-context tests a suite name of their own.
class ContextTest : public ThreadTest {};

TEST_F(ContextTest, RegistersAreFetchedOncePerStopAndAgainAfterAContinue) {
    W64Thread* t = newThread(0x31);
    W64TContext& c = t->tcontext();
    regs64 r;
    BOOL valid = FALSE;
    ASSERT_EQ(c.getRegs(&r, &valid), S_OK);
    EXPECT_TRUE(valid);
    // Zeroed first because the comparison below covers the whole struct: whatever contextToRegs
    // leaves alone must be zero on both sides.
    regs64 expected{};
    CONTEXT rec = standinContext(0x31);
    contextToRegs(rec, expected);
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
    EXPECT_EQ(c.currAddr(), expected.rip);
    ASSERT_EQ(c.getRegs(&r, &valid), S_OK);
    auto gets = commands(PCntrlCmd_GET_REGS);
    // Two getRegs calls and one currAddr have run, yet a single command went out: the later ones
    // are answered from the block fetched first.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].rec.cmdGetRegs.pid, 0x31);

    // Continuing invalidates the registers, so the next getRegs has to ask the server. The command
    // log is not cleared in between, hence a total of two.
    t->applyContParm();
    EXPECT_FALSE(c.isValid());
    ASSERT_EQ(c.getRegs(&r, &valid), S_OK);
    EXPECT_TRUE(valid);
    EXPECT_EQ(commands(PCntrlCmd_GET_REGS).size(), 2u);
}

TEST_F(ContextTest, FullAndSaveAnswerFalseButTheBlockHoldsFloatingPointAndXmm) {
    W64Thread* t = newThread(0x40);
    W64TContext& c = t->tcontext();
    // False here does not mean the fetch failed: the first call brings in the whole record and
    // leaves the context valid. A caller that needs floating point or XMM values must look at the
    // block, not at this answer.
    EXPECT_FALSE(c.get(RContext_FULL));
    EXPECT_FALSE(c.get(RContext_SAVE));
    EXPECT_TRUE(c.isValid());
    CONTEXT rec = standinContext(0x40);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
    // In the FXSAVE layout a 32-byte header is followed by eight 16-byte floating-point slots, so
    // XMM data begins at 32 + 128 = 160 and runs for 16 * 16 = 256 bytes.
    EXPECT_EQ(std::memcmp(c._regs.r64.fsa64.XmmRegisters, bytes + ctx::FltSave + 160, 256), 0);
    EXPECT_EQ(std::memcmp(c._regs.r64.fsa64.FloatRegisters, bytes + ctx::FltSave + 32, 128), 0);
    RegState* block = nullptr;
    ASSERT_EQ(c.regs(&block), S_OK);
    EXPECT_EQ(block, &c._regs);
    EXPECT_EQ(block->cpuTy, DbkCpu_AMD64);
    EXPECT_EQ(commands(PCntrlCmd_GET_REGS).size(), 1u);  // groups never marked are not asked for again
}

TEST_F(ContextTest, ARefusedFetchLeavesTheRegistersInvalid) {
    W64Thread* t = newThread(0xBAD);
    W64TContext& c = t->tcontext();
    regs64 r;
    // A fill pattern makes an untouched buffer recognisable, and valid starts as TRUE so that the
    // FALSE must have been written by the call. The call itself still returns S_OK, so callers
    // have to check valid.
    std::memset(&r, 0x5A, sizeof r);
    BOOL valid = TRUE;
    ASSERT_EQ(c.getRegs(&r, &valid), S_OK);
    EXPECT_FALSE(valid);
    EXPECT_EQ(r.rax, 0x5A5A5A5A5A5A5A5Aull);  // nothing copied
    EXPECT_EQ(c.currAddr(), 0u);
    DbkProcAddr_t a{};
    ASSERT_EQ(c.currAddr(&a), S_OK);
    EXPECT_EQ(a.form, DAF_64);
    EXPECT_EQ(a.u.a64.off, 0u);
    // One attempt each from getRegs and the two forms of currAddr; a refusal is not remembered.
    EXPECT_EQ(commands(PCntrlCmd_GET_REGS).size(), 3u);  // tried again each time
}

TEST_F(ContextTest, DebugRegistersAreWrittenOnlyWhenAFetchedOneChanged) {
    W64Thread* t = newThread(0x22);
    W64TContext& c = t->tcontext();
    EXPECT_TRUE(c.set());  // never fetched: nothing to write
    ASSERT_TRUE(c.get(RContext_GP));
    // The reference leads into the context's own block, so edits made through d are what the next
    // set() finds changed.
    DbgRegs& d = c.dregs();
    // The expected values follow the thread id: 0x22 * 0x100 plus the index plus one, giving
    // 0x2201 for register 0 and 0x2208 for register 7.
    EXPECT_EQ(d.r[0], 0x2201u);
    EXPECT_EQ(d.r[7], 0x2208u);
    EXPECT_TRUE(c.haveRegs(RContext_GP | RContext_DBG));
    EXPECT_TRUE(c.set());  // unchanged
    EXPECT_TRUE(commands(PCntrlCmd_SET_DBG_REGS).empty());

    // Two edits travel in one command that carries the full set, so the untouched register 0 is
    // sent along with its fetched value.
    d.r[1] = 0x401000;
    d.r[7] = 0x4;
    EXPECT_TRUE(c.set());
    auto sets = commands(PCntrlCmd_SET_DBG_REGS);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].rec.cmdSetDbgRegs.osTid, 0x22);
    EXPECT_EQ(sets[0].rec.cmdSetDbgRegs.regs[0], 0x2201u);
    EXPECT_EQ(sets[0].rec.cmdSetDbgRegs.regs[1], 0x401000u);
    EXPECT_EQ(sets[0].rec.cmdSetDbgRegs.regs[7], 0x4u);
    EXPECT_EQ(commands(PCntrlCmd_GET_DBG_REGS).size(), 1u);

    // The continue writes them too, and afterwards they are fetched anew.
    d.r[2] = 0x8000;
    t->applyContParm();
    EXPECT_EQ(commands(PCntrlCmd_SET_DBG_REGS).size(), 2u);
    EXPECT_FALSE(c.haveRegs(RContext_DBG));
}

TEST_F(ContextTest, ARefusedDebugRegisterFetchWritesNothing) {
    W64Thread* t = newThread(0xBAD);
    W64TContext& c = t->tcontext();
    CONTEXT rec = standinContext(1);
    // The server refuses this thread, so the registers are filled in and marked valid by hand.
    // That leaves the debug register fetch as the only thing that can fail.
    c.packRegs(true, rec);
    c.setIsValid(true);
    DbgRegs& d = c.dregs();
    EXPECT_FALSE(c.haveRegs(RContext_DBG));
    d.r[0] = 0x1234;
    // The edit is not sent because the debug registers were never marked as fetched; set() still
    // answers true.
    EXPECT_TRUE(c.set());
    EXPECT_TRUE(commands(PCntrlCmd_SET_DBG_REGS).empty());
}

TEST_F(ContextTest, PackRegsKeepsTheRecordAndWritesBackOnlyWhatChanged) {
    W64Thread* t = newThread(7);
    W64TContext& c = t->tcontext();
    CONTEXT in;
    auto* b = reinterpret_cast<uint8_t*>(&in);
    // Multiplying by 7 gives neighbouring bytes different values and repeats only after 256 bytes,
    // so a shifted or swapped field shows up. Byte 0 holds 3, byte 1 holds 10, and byte 37 wraps
    // from 262 to 6.
    for (size_t i = 0; i < sizeof in; ++i) b[i] = uint8_t(i * 7 + 3);
    c.packRegs(true, in);
    CONTEXT out = c.getCONTEXTrecord();
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);

    regs64 r = c._regs.r64;
    r.rax = 0x1122334455667788ull;
    ASSERT_EQ(c.setRegs(&r), S_OK);
    out = c.getCONTEXTrecord();
    const auto* o = reinterpret_cast<const uint8_t*>(&out);
    for (size_t i = 0; i < sizeof out; ++i) {
        // Only the eight bytes of Rax may differ; the rest must still match the packed record,
        // including anything the register block does not carry.
        if (i >= ctx::Rax && i < ctx::Rax + 8) continue;
        ASSERT_EQ(o[i], b[i]) << "byte " << i;
    }
    uint64_t rax;
    std::memcpy(&rax, o + ctx::Rax, 8);
    EXPECT_EQ(rax, 0x1122334455667788ull);
}

TEST_F(ContextTest, XmmCallsGoThroughTheSaveAreaAndLeaveTheGeneralRegisters) {
    W64Thread* t = newThread(0x50);
    W64TContext& c = t->tcontext();
    DbkXmmRegs_t x{};
    BOOL valid = FALSE;
    ASSERT_EQ(c.getXmmRegs(&x, &valid), S_OK);
    EXPECT_TRUE(valid);
    EXPECT_EQ(std::memcmp(&x.xmm0, c._regs.r64.fsa64.XmmRegisters, 16), 0);
    EXPECT_EQ(x.mxcsr, c._regs.r64.fsa64.MxCsr);

    regs64 before = c._regs.r64;
    DbkXmmRegs_t set{};
    // Treats the sixteen registers from xmm0 on as an array and gives each its own low word, so
    // register 15 holds 0x10F, as checked below.
    for (int i = 0; i < 16; ++i) (&set.xmm0)[i].r[0] = 0x100u + unsigned(i);
    set.mxcsr = 0x1F80;
    ASSERT_EQ(c.setXmmRegs(&set), S_OK);
    DbkXmmRegs_t back{};
    ASSERT_EQ(c.getXmmRegs(&back, &valid), S_OK);
    EXPECT_EQ(std::memcmp(&back, &set, sizeof set), 0);
    EXPECT_EQ(c._regs.r64.fsa64.XmmRegisters[15].Low & 0xFFFFFFFFu, 0x10Fu);
    EXPECT_EQ(c._regs.r64.fsa64.MxCsr, 0x1F80u);
    // Compares only the part in front of the save area, since the area itself was meant to change.
    EXPECT_EQ(std::memcmp(&before, &c._regs.r64, offsetof(regs64, fsa64)), 0);
}

TEST_F(ContextTest, RegistersSetBeforeAnyFetchAreNotWrittenAtTheContinue) {
    W64Thread* t = newThread(0x60);
    // The thread must be the reporting one, as others send no registers anyway and the haveRegs
    // check below would prove nothing.
    proc->reporting = t;
    W64TContext& c = t->tcontext();
    regs64 r{};
    r.rip = 0x1234;
    ASSERT_EQ(c.setRegs(&r), S_OK);
    EXPECT_EQ(c._regs.r64.rip, 0x1234u);
    t->applyContParm();
    auto conts = commands(PCntrlCmd_THREAD_SET_CONT_PARM);
    ASSERT_EQ(conts.size(), 1u);
    // setRegs stored the value but did not make the context valid, and only valid registers go out
    // with the continue.
    EXPECT_FALSE(conts[0].rec.cmdThreadSetContParm.haveRegs);
    EXPECT_TRUE(commands(PCntrlCmd_GET_REGS).empty());
}

TEST_F(ContextTest, BreakpointAdjustmentTraceBitAndSmallQueries) {
    AssertCapture cap;
    W64Thread* t = newThread(0xBAD);
    W64TContext& c = t->tcontext();
    c.adjustIpForAddrBreak();  // no registers: an assertion, nothing moves
    EXPECT_EQ(cap.messages.size(), 1u);
    EXPECT_EQ(c._regs.r64.rip, 0u);

    CONTEXT rec = standinContext(9);
    c.packRegs(true, rec);
    c.setIsValid(true);
    uint64_t rip = c._regs.r64.rip;
    c.adjustIpForAddrBreak();
    // An int3 is one byte long and leaves rip behind it: a breakpoint at 0x401000 is reported as
    // 0x401001, and taking one off gives its address again.
    EXPECT_EQ(c._regs.r64.rip, rip - 1);
    DbkProcAddr_t a{};
    ASSERT_EQ(c.currAddr(&a), S_OK);
    EXPECT_EQ(a.form, DAF_64);
    EXPECT_EQ(a.u.a64.off, rip - 1);

    EXPECT_FALSE(c.traceBit());
    ASSERT_EQ(cap.conditions().size(), 2u);
    // Index 1, because entry 0 is the assertion from the first adjustIpForAddrBreak.
    EXPECT_EQ(cap.conditions()[1], "!\"DBK not implemented: W64TContext::traceBit\"");

    DbkCpuTy_t cpu = DbkCpu_IA32;
    ASSERT_EQ(c.cpuType(&cpu), S_OK);
    EXPECT_EQ(cpu, DbkCpu_AMD64);
    proc->excpt.ExceptionCode = DWORD(0xC0000094);
    int32_t code = 0;
    c.faultNo(&code);
    // Compared as unsigned because the code has its top bit set and is negative as an int32_t.
    EXPECT_EQ(uint32_t(code), 0xC0000094u);

    // Kernel code reaches the base from the client's interface.
    EXPECT_EQ(dynamic_cast<ITContext*>(t->iGetContext()), static_cast<ITContext*>(&c));
    void* ia64 = nullptr;
    // The IA64 interface is granted although the context reports AMD64. The query hands out a
    // reference, which is released right after.
    EXPECT_EQ(t->iGetContext()->QueryInterface(IID_IDbkTContextIA64, &ia64), S_OK);
    static_cast<IUnknown*>(ia64)->Release();
}

}  // namespace
