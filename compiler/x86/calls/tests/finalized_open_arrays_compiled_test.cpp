// Through a whole compile: an open array passed on to an out parameter has its old elements
// released first, and "@FinalizeArray" gets the element count the array holds at run time: its
// high bound + 1, times the elements of each fixed inner dimension. In unicorn the helper, which
// returns the address it was given, sees the array's address, the element's type information
// and that count, under the register convention and under cdecl.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace finalized_open_arrays {

using namespace compiled_bodies;

class FinalizedOpenArraysCompiledTest : public CompiledBodiesTest {
protected:
    // Out parameters of managed open arrays are initialised on the callee's side.
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; procedure _InitializeArray; " QX_TEST_HELPER_DECLARATIONS
               "implementation procedure _InitializeArray; begin end; " QX_TEST_HELPER_BODIES "end.");
    }
    // The body with the routines it calls, which only return.
    static void Load(EmulatedBody& mc, const Body& body) {
        constexpr std::uint32_t kReturns = 0x470000;
        const std::uint8_t ret = 0xC3;
        mc.m.Write(kReturns, &ret, 1);
        for (const BodyFix& f : body.fixes)
            if (f.target && std::string(f.target->name).rfind("Clear", 0) == 0) mc.m.Place(f.target, kReturns);
        mc.Load(body);
    }
};

TEST_F(FinalizedOpenArraysCompiledTest, TheReleaseCountsTheElementsTheArrayHoldsAtRunTime) {
    Source("F",
           "unit F; interface type TRow = array[0..2] of string; TGrid = array[1..2, 0..1] of string;\n"
           "implementation\n"
           "procedure Clear(out A: array of string); begin end;\n"
           "procedure ClearRows(out A: array of TRow); begin end;\n"
           "procedure ClearGrids(out A: array of TGrid); begin end;\n"
           "procedure ClearC(out A: array of string); cdecl; external 'clear.dll';\n"
           "procedure Open(var A: array of string); begin Clear(A) end;\n"
           "procedure Rows(var A: array of TRow); begin ClearRows(A) end;\n"
           "procedure Grids(var A: array of TGrid); begin ClearGrids(A) end;\n"
           "procedure OpenC(var A: array of string); cdecl; begin ClearC(A) end;\n"
           "procedure Fixed; var S: array[0..4] of string; begin Clear(S) end;\n"
           "end.");
    ASSERT_NE(Compile("F"), nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    constexpr std::uint32_t kArray = X86Emulator::kDataBase + 0x4000;
    const struct {
        const char* routine;
        bool cdecl;
        std::uint32_t high;
        std::uint32_t count;  // elements released
    } rows[] = {
        {"Open", false, 6, 7},   {"Open", false, 0, 1},  {"Rows", false, 4, 15},
        {"Grids", false, 2, 12}, {"OpenC", true, 9, 10}, {"OpenC", true, 0, 1},
    };
    for (const auto& row : rows) {
        std::string what = std::string(row.routine) + " with high " + std::to_string(row.high);
        ASSERT_TRUE(bodies.count(row.routine)) << what;
        EmulatedBody mc;
        Load(mc, bodies[row.routine]);
        // The type information is reached through its reference cell.
        constexpr std::uint32_t kStringInfo = 0x7E5700;
        mc.Put("string", kStringInfo);
        X86Emulator::Regs in;
        if (row.cdecl) {
            // The caller's pushes: the address, then the high bound, below the return address.
            std::uint32_t args[2] = {kArray, row.high};
            mc.m.Write(X86Emulator::kStackTop - 0x100 + 4, args, sizeof args);
        } else {
            in.eax = kArray;
            in.edx = row.high;
        }
        mc.m.Call(in);
        ASSERT_EQ(mc.m.error, "") << what;
        const X86Emulator::HelperCall* release = nullptr;
        for (const auto& c : mc.m.calls)
            if (c.name == "@FinalizeArray") release = &c;
        ASSERT_NE(release, nullptr) << what;
        EXPECT_EQ(release->eax, kArray) << what;
        EXPECT_EQ(release->edx, kStringInfo) << what << ": the element's type information";
        EXPECT_EQ(release->ecx, row.count) << what;
    }
    // A static array's count is a constant: MOV ECX, 5.
    ASSERT_TRUE(bodies.count("Fixed"));
    EmulatedBody fixed;
    Load(fixed, bodies["Fixed"]);
    fixed.m.SetFsBase(X86Emulator::kDataBase + 0x8000);
    fixed.m.Call({});
    ASSERT_EQ(fixed.m.error, "");
    std::vector<std::uint32_t> counts;
    for (const auto& c : fixed.m.calls)
        if (c.name == "@FinalizeArray") counts.push_back(c.ecx);
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.front(), 5u);
}

}  // namespace finalized_open_arrays
