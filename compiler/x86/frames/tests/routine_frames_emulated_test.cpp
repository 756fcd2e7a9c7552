// Finished routines run in unicorn: the page probes touch each new page of a large frame from the
// top down and hand EAX back unchanged, and a zero-filled frame reads zero over stale stack bytes
// while ECX keeps the parameter it brought.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MissingPrerequisite.h"
#include "codegen_state.h"
#include "frame_fixture.h"
#include "locations.h"
#include "proc_state.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

class RoutineFramesEmulatedTest : public FrameTest {
protected:
    std::uint32_t Dword(X86Emulator& m, std::uint32_t address) {
        std::vector<std::uint8_t> b = m.Read(address, 4);
        std::uint32_t v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
    void Prefill(X86Emulator& m, std::uint8_t byte, std::uint32_t bytes) {
        std::vector<std::uint8_t> fill(bytes, byte);
        m.Write(X86Emulator::kStackTop - 0x100 - bytes, fill.data(), fill.size());
    }
};

TEST_F(RoutineFramesEmulatedTest, PageProbesTouchEachPageInOrderAndKeepEax) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Begin(-12288);
    m.Load(Finish(), {});
    Prefill(m, 0xCC, 0x4000);
    X86Emulator::Regs in;
    in.eax = 0x11223344;
    in.ebp = 0x0BADF00D;
    X86Emulator::Regs out = m.Call(in);
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(out.eax, in.eax);
    EXPECT_EQ(out.ebp, in.ebp);
    std::uint32_t ebp = m.Esp() - 8;  // the return address and the saved EBP above the frame
    // Each probe's push lands one page below the last, the counter going down as the pages do.
    for (std::uint32_t page = 1; page <= 3; ++page)
        EXPECT_EQ(Dword(m, ebp - 4 - page * 4096), 4 - page) << "page " << page;
    EXPECT_EQ(Dword(m, ebp - 4), in.eax);  // the saved EAX lies in the frame's top slot
}

TEST_F(RoutineFramesEmulatedTest, AZeroFilledFrameReadsZeroAndEcxKeepsItsParameter) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Begin(-160);
    proc->paramRegs = RegBit(kECX);
    for (int i = 0; i < 10; ++i) FrameLocal("V", Form(kFormVariant, 16), -16 * (i + 1));
    m.Load(Finish(), {});
    Prefill(m, 0xCC, 0x400);
    X86Emulator::Regs in;
    in.ecx = 0xC0FFEE01;
    X86Emulator::Regs out = m.Call(in);
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(out.ecx, in.ecx);
    std::uint32_t ebp = m.Esp() - 8;
    std::vector<std::uint8_t> frame = m.Read(ebp - 160, 160);
    EXPECT_EQ(frame, std::vector<std::uint8_t>(160, 0));
    // Nothing below the frame was pushed.
    EXPECT_EQ(Dword(m, ebp - 164), 0xCCCCCCCCu);
}

}  // namespace
