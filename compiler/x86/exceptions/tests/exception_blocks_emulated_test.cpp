// Protected blocks run in unicorn with FS addressing a thread block: on the normal path and when
// Exit or Break leaves them, each finally part runs once, in order, and FS:[0] and the stack are
// as the routine found them. "@TryFinallyExit" is modelled as the run-time library has it: it
// unlinks the frame above its return address, calls the finally part through the handler's second
// jump (the first, to "@HandleFinally", is 5 bytes) and returns past the frame.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "exception_blocks_fixture.h"
#include "x86_emulator.h"

namespace {

using compiled_bodies::bodies;
using namespace exception_blocks_test;

constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
constexpr std::uint32_t kPreviousHead = 0x12345678;
constexpr std::uint32_t kModels = X86Emulator::kStubBase + 0x10000;

const std::vector<std::uint8_t> kTryFinallyExit = {
    0x8B, 0x44, 0x24, 0x04,              // mov eax, [esp+4]: the frame's previous head
    0x64, 0xA3, 0x00, 0x00, 0x00, 0x00,  // mov fs:[0], eax
    0x8B, 0x4C, 0x24, 0x08,              // mov ecx, [esp+8]: the handler
    0x83, 0xC1, 0x05,                    // add ecx, 5
    0xFF, 0xD1,                          // call ecx: the finally part, which returns here
    0xC2, 0x0C, 0x00,                    // ret 12
};

class ExceptionBlocksEmulatedTest : public ExceptionBlocksTest {
protected:
    struct Run {
        std::uint32_t g = 0, h = 0, head = 0, esp = 0, ebp = 0;
        std::vector<std::string> calls;
        std::string error;
    };

    Run Execute(const char* routine, std::uint32_t g) {
        Run run;
        const Body& body = bodies[routine];
        X86Emulator m;
        if (!m.error.empty()) {
            run.error = "unicorn";
            return run;
        }
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        for (const BodyFix& f : body.fixes)
            if (f.target && std::strcmp(f.target->name, "@TryFinallyExit") == 0) {
                // The stub (which records the call) jumps to the model.
                std::uint32_t stub = m.AddressOf(f.target);
                std::uint8_t jump[5] = {0xE9};
                std::uint32_t rel = kModels - (stub + 5);
                std::memcpy(jump + 1, &rel, 4);
                m.Write(stub, jump, sizeof jump);
                m.Write(kModels, kTryFinallyExit.data(), kTryFinallyExit.size());
            }
        m.SetFsBase(kThreadBlock);
        m.Write(kThreadBlock, &kPreviousHead, 4);
        std::uint32_t gAt = Address(m, body, "G"), hAt = Address(m, body, "H");
        if (gAt) m.Write(gAt, &g, 4);
        X86Emulator::Regs in;
        in.ebp = 0x0BADF00D;
        X86Emulator::Regs out = m.Call(in);
        run.error = m.error;
        run.g = gAt ? Dword(m, gAt) : 0;
        run.h = hAt ? Dword(m, hAt) : 0;
        run.head = Dword(m, kThreadBlock);
        run.esp = m.Esp();
        run.ebp = out.ebp;
        for (const auto& c : m.calls) run.calls.push_back(c.name);
        return run;
    }
    static std::uint32_t Address(X86Emulator& m, const Body& body, const char* name) {
        for (const BodyFix& f : body.fixes)
            if (f.target && std::strcmp(f.target->name, name) == 0) return m.AddressOf(f.target);
        return 0;
    }
    static std::uint32_t Dword(X86Emulator& m, std::uint32_t address) {
        std::vector<std::uint8_t> b = m.Read(address, 4);
        std::uint32_t v = 0;
        std::memcpy(&v, b.data(), 4);
        return v;
    }
};

// Each finally part appends its digit to H, so H shows which ran, how often and in what order.
constexpr char kRunUnit[] =
    "unit U; interface var G, H: Integer; implementation\n"
    "procedure Nested; begin\n"
    "  try try H := H * 10 + 1; except H := 99; end;\n"
    "    try H := H * 10 + 2; finally H := H * 10 + 3; end;\n"
    "  finally H := H * 10 + 4; end; end;\n"
    "procedure ExitNested; begin\n"
    "  try try if G = 1 then Exit; H := 1; finally H := H * 10 + 2; end; finally H := H * 10 + 3; end; end;\n"
    "procedure ExitInExcept; begin try if G = 1 then Exit; H := 1; except H := 99; end; end;\n"
    "procedure BreakFinally; begin\n"
    "  while G < 100 do try Inc(G); if G = 3 then Break; finally H := H * 10 + 5; end; end;\n"
    "end.";

TEST_F(ExceptionBlocksEmulatedTest, FinallyPartsRunOnceAndTheChainIsRestored) {
    Source("U", kRunUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const std::vector<std::string> none, twice = {"@TryFinallyExit", "@TryFinallyExit"};
    const struct {
        const char* routine;
        std::uint32_t g;
        std::uint32_t h, gAfter;
        std::vector<std::string> calls;
    } rows[] = {
        {"Nested", 0, 1234, 0, none},    {"ExitNested", 0, 123, 0, none},
        {"ExitNested", 1, 23, 1, twice}, {"ExitInExcept", 0, 1, 0, none},
        {"ExitInExcept", 1, 0, 1, none}, {"BreakFinally", 0, 555, 3, {"@TryFinallyExit"}},
    };
    for (const auto& row : rows) {
        Run run = Execute(row.routine, row.g);
        if (run.error == "unicorn") SKIP_OR_FAIL_MISSING("unicorn");
        ASSERT_EQ(run.error, "") << row.routine << " " << row.g;
        EXPECT_EQ(run.h, row.h) << row.routine << " " << row.g;
        EXPECT_EQ(run.g, row.gAfter) << row.routine << " " << row.g;
        EXPECT_EQ(run.head, kPreviousHead) << row.routine << " " << row.g;
        EXPECT_EQ(run.esp, X86Emulator::kStackTop - 0x100 + 4) << row.routine << " " << row.g;
        EXPECT_EQ(run.ebp, 0x0BADF00Du) << row.routine << " " << row.g;
        EXPECT_EQ(run.calls, row.calls) << row.routine << " " << row.g;
    }
}

}  // namespace
