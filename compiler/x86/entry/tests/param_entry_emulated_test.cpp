// The entry code run in unicorn between a hand-made frame and its return: a too-long short string
// clamped in the callee's copy, open arrays copied onto the stack (an empty one leaving its
// address at ESP), one reference taken on an AnsiString value parameter, and an out parameter
// cleared through its pointer unless the pointer is nil.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "entry_fixture.h"
#include "locations.h"
#include "param_entry.h"
#include "symbol.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

// Runs the code emitted for a routine's parameters in an emulator and checks the memory and
// registers it leaves behind. Each test describes its parameters with Param, then emits the frame
// opening, the parameter code and the frame closing in that order, since the emulator executes
// them as one routine. Run then loads the bytes, lays the stack arguments above the return address
// and makes the call. The tests share the frame addresses below, so the offsets given to Param
// must agree with the order of the arguments given to Run.
constexpr std::uint32_t kEsp0 = X86Emulator::kStackTop - 0x100;  // the return address
// EBP once the caller's EBP has been pushed just under the return address. The first stack
// argument is therefore at kEbp + 8 and the second at kEbp + 12.
constexpr std::uint32_t kEbp = kEsp0 - 4;
constexpr std::uint32_t kSource = X86Emulator::kDataBase + 0x800;

class ParamEntryEmulatedTest : public EntryTest {
protected:
    void Run(X86Emulator& m, const std::vector<std::uint32_t>& stackParams, X86Emulator::Regs in = {}) {
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
        // Argument 0 goes to kEsp0 + 4, which the routine sees as [EBP+8], and argument 1 to kEsp0
        // + 8, or [EBP+12].
        for (std::size_t i = 0; i < stackParams.size(); ++i)
            Put(m, kEsp0 + 4 + 4 * static_cast<std::uint32_t>(i), stackParams[i]);
        out = m.Call(in);
    }
    void Put(X86Emulator& m, std::uint32_t at, std::uint32_t v) { m.Write(at, &v, 4); }
    std::uint32_t Get(X86Emulator& m, std::uint32_t at) {
        std::vector<std::uint8_t> b = m.Read(at, 4);
        std::uint32_t v;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
    // After the entry code: EAX = the array parameter's address, EDX = ESP.
    void CaptureArrayAndEsp() {
        Gen3Bytes(0x8B, 0x45, 0x08);
        Gen2Bytes(0x8B, 0xD4);
    }
    // The registers at the end of the last Run; it does not look at m.error, so a test checks that
    // before trusting these.
    X86Emulator::Regs out;
};

TEST_F(ParamEntryEmulatedTest, ALongerStringIsClampedToTheDeclaredLength) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // Size 11 is the length byte and ten characters. The copy fills EBP-12 to EBP-2, and the
    // argument at EBP+8 is the source's address.
    Param("S", kSymValParam, Form(kFormShortString, 11), -12, kLocFrame, 8, kPassAddress);
    OpenFrame();
    x86::GenParamEntry(0, 0);
    CloseFrame();
    std::string twenty = "abcdefghijklmnopqrst";
    std::vector<std::uint8_t> source = {20};
    source.insert(source.end(), twenty.begin(), twenty.end());
    m.Write(kSource, source.data(), source.size());
    // A recognisable filler under the copy, written before the run, so that a byte stored past the
    // eleventh shows up at index 11.
    std::vector<std::uint8_t> stale(16, 0xCC);
    m.Write(kEbp - 12, stale.data(), stale.size());
    Run(m, {kSource});
    ASSERT_EQ(m.error, "");
    std::vector<std::uint8_t> copy = m.Read(kEbp - 12, 12);
    // The source says 20; CMP CL, 10 does not take the JB, so CL becomes 10 and is stored as the
    // copy's length.
    EXPECT_EQ(copy[0], 10);
    EXPECT_EQ(std::string(copy.begin() + 1, copy.begin() + 11), "abcdefghij");
    EXPECT_EQ(copy[11], 0xCC);  // nothing beyond the declared string
}

TEST_F(ParamEntryEmulatedTest, OpenArraysAreCopiedOntoTheStack) {
    struct Case {
        const char* what;
        std::int32_t elementSize;
        std::int32_t high;
        // Whole dwords are pushed: for two 3-byte records the high bound 1 gives 1 * 3 + 2 = 5,
        // shifted right by 2 is 1, so dwords 1 and 0 make 8 bytes. A bound of -1 stays negative
        // and JS skips the loop.
        std::uint32_t copied;  // bytes pushed
    } cases[] = {
        {"an empty array of Integer", 4, -1, 0},
        {"two 3-byte records", 3, 1, 8},
        {"three Integers", 4, 2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        StartRoutine();
        proc = NewProcState(routine, nullptr, nullptr);
        slots.clear();
        Param("High", kSymValParam, Std(kStdInteger), 12, kLocFrame, 12, kPassValue);
        Param("A", kSymValParam, Form(kFormArray, -1, Form(kFormRecord, c.elementSize)), 8, kLocFrame, 8,
              kPassOpenArray);
        OpenFrame();
        x86::GenParamEntry(0, 0);
        CaptureArrayAndEsp();
        CloseFrame();
        std::vector<std::uint8_t> source;
        for (int i = 0; i < 16; ++i) source.push_back(static_cast<std::uint8_t>(0x10 + i));
        m.Write(kSource, source.data(), source.size());
        // The address lands at EBP+8 and the high bound at EBP+12, matching the two Param calls.
        Run(m, {kSource, static_cast<std::uint32_t>(c.high)});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(out.eax, out.edx);  // the parameter now addresses the copy at ESP
        // The 256 is the frame's own space below EBP; the pushed elements lie directly under it.
        EXPECT_EQ(out.edx, kEbp - 256 - c.copied);
        // For the 3-byte records this also compares the two bytes after the array's six, which
        // come along with the last dword.
        EXPECT_EQ(m.Read(out.edx, c.copied), std::vector<std::uint8_t>(source.begin(), source.begin() + c.copied));
    }
}

TEST_F(ParamEntryEmulatedTest, AnAnsiStringValueParameterGetsOneReference) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Param("S", kSymValParam, Form(kFormAnsiString, 4), -4, kEAX, 0, kPassValue, 0x12);
    OpenFrame();
    ASSERT_EQ(FailureOf([] { x86::GenParamEntry(RegBit(kEAX), 0); }), "");
    CloseFrame();
    X86Emulator::Regs in;
    in.eax = 0x00ABC123;
    Run(m, {}, in);
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.calls.size(), 1u);
    EXPECT_EQ(m.calls[0].name, "@LStrAddRef");
    EXPECT_EQ(m.calls[0].eax, in.eax);
    // The call receives the string in EAX, and the parameter's home at EBP-4 must hold the same
    // pointer.
    EXPECT_EQ(Get(m, kEbp - 4), in.eax);  // brought home first
}

TEST_F(ParamEntryEmulatedTest, AnOutParameterIsClearedThroughItsPointerUnlessItIsNil) {
    for (bool nil : {true, false}) {
        SCOPED_TRACE(nil ? "nil" : "a pointer");
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        StartRoutine();
        proc = NewProcState(routine, nullptr, nullptr);
        slots.clear();
        Param("S", kSymVarParam, Form(kFormAnsiString, 4), 8, kLocFrame, 8, kPassValue, 0x92);
        OpenFrame();
        x86::GenParamEntry(0, 0);
        CloseFrame();
        Put(m, kSource, 0x12345678);
        Run(m, {nil ? 0u : kSource});
        ASSERT_EQ(m.error, "");
        // With nil the routine never gets kSource, so the marker must survive; with a pointer the
        // dword there becomes zero.
        EXPECT_EQ(Get(m, kSource), nil ? 0x12345678u : 0u);
        EXPECT_TRUE(m.calls.empty());
    }
}

}  // namespace
