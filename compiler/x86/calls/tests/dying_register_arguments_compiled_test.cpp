// Through a whole compile, optimising: a parameter that arrives in EAX and is last read in the
// argument of a call keeps EAX as its register variable, and a result assigned from the call shares
// that register, so EAX stays held through the statement. The argument computed from the parameter
// lands in another register and must still reach EAX before the call (it ended in internal error
// C5107, the argument shuffle finding no way home); run in unicorn against the callee's own code,
// the caller answers what the callee makes of the argument.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

constexpr std::uint32_t kDyingCalleeBase = 0x480000;

class DyingRegisterArgumentsTest : public CompiledBodiesTest {};

TEST_F(DyingRegisterArgumentsTest, AnArgumentReachesTheRegisterOfTheVariableItWasComputedFrom) {
    Source("D",
           "{$O+}\nunit D; interface implementation\n"
           "function Next(N: Integer): Integer; begin Next := N * 3 + 1 end;\n"
           "function Above(N: Integer): Boolean; begin Above := N > 2 end;\n"
           "function ViaSum(N: Integer): Integer; begin ViaSum := Next(N - 1) end;\n"
           "function ViaFlag(N: Integer): Boolean; begin ViaFlag := Above(N + 5) end;\n"
           "end.");
    UnitRecord* unit = Compile("D");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const struct {
        const char* routine;
        const char* callee;
        std::int32_t argument;
        std::uint32_t expected;  // EAX after the call (AL for a Boolean)
        std::uint32_t mask;
    } rows[] = {
        {"ViaSum", "Next", 10, 28, 0xFFFFFFFF},
        {"ViaSum", "Next", -4, static_cast<std::uint32_t>(-14), 0xFFFFFFFF},
        {"ViaFlag", "Above", -3, 0, 0xFF},
        {"ViaFlag", "Above", -2, 1, 0xFF},
    };
    for (const auto& row : rows) {
        const std::string what = std::string(row.routine) + "(" + std::to_string(row.argument) + ")";
        ASSERT_TRUE(bodies.count(row.routine) && bodies.count(row.callee)) << what;
        const Body& callee = bodies[row.callee];
        EmulatedBody e;
        e.m.Place(callee.routine, kDyingCalleeBase);
        e.Load(bodies[row.routine]);
        ASSERT_TRUE(callee.fixes.empty()) << "the callee names no other symbol";
        e.m.Write(kDyingCalleeBase, callee.code.data(), callee.code.size());
        const X86Emulator::Regs out = e.m.Call({static_cast<std::uint32_t>(row.argument), 0x22, 0x33});
        ASSERT_EQ(e.m.error, "") << what;
        EXPECT_EQ(out.eax & row.mask, row.expected) << what;
    }
}

}  // namespace
