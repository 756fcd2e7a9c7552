// The exception frame runs in unicorn with FS addressing a thread block: while linked, FS:[0]
// points at the 12 bytes on the stack (the previous head, the handler, the saved EBP); unlinked, the
// previous head is back in FS:[0] and the stack is as before, in each of the forms. (The handler's
// address is the label's, which the branch optimiser settles at the routine's end.)

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "exception_frames.h"
#include "locations.h"
#include "x86_emulator.h"

using namespace x86;

namespace {

class ExceptionFramesEmulatedTest : public CodeGenTest {
protected:
    static std::uint32_t Dword(X86Emulator& m, std::uint32_t address) {
        std::vector<std::uint8_t> b = m.Read(address, 4);
        std::uint32_t v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
};

TEST_F(ExceptionFramesEmulatedTest, TheChainHeadIsLinkedAndRestored) {
    constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
    constexpr std::uint32_t kPreviousHead = 0x12345678;
    const struct { std::uint32_t linkFree, unlinkFree; } rows[] = {{0x07, 0x07}, {RegBit(kESI), 0}, {0, 0}};
    for (const auto& row : rows) {
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        Restart();
        StartRoutine();
        cg.regsAvail = 0x3F;
        FreeOnly(row.linkFree);
        Label* handler = NewLabel();
        PushExceptFrame(handler);
        // MOV EDI, FS:[0]; MOV EBX, ESP: where the head points while linked, and the stack there.
        Gen3Bytes(0x64, 0x8B, 0x3D);
        GenLong(0);
        Gen2Bytes(0x8B, 0xDC);
        FreeOnly(row.unlinkFree);
        PopExceptFrame();
        GenByte(0xC3);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(routine, X86Emulator::kCodeBase);
        m.Load(Emitted(), fixes);
        m.SetFsBase(kThreadBlock);
        ASSERT_EQ(m.error, "");
        m.Write(kThreadBlock, &kPreviousHead, 4);
        X86Emulator::Regs in;
        in.ebp = 0x0BADF00D;
        X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "") << row.linkFree;
        EXPECT_EQ(out.edi, out.ebx) << "FS:[0] points at the frame";
        EXPECT_EQ(Dword(m, out.ebx), kPreviousHead);
        EXPECT_EQ(Dword(m, out.ebx + 8), in.ebp);
        EXPECT_EQ(Dword(m, kThreadBlock), kPreviousHead);
        // The return address popped: the stack is where the call left it.
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    }
}

}  // namespace
