// Through a whole compile, optimising: a record variable passed twice by reference in one call has
// its address bound once as a common subexpression, and each argument is that binding. Its value is
// the variable's address, which the callee must receive (it was taken for a value to be passed by
// address, so the callee got the address of the binding's temporary); run in unicorn against the
// callee's own code, under the register convention and cdecl.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

constexpr std::uint32_t kBoundCalleeBase = 0x480000;

class BoundAddressArgumentsTest : public CompiledBodiesTest {};

TEST_F(BoundAddressArgumentsTest, ARecordPassedTwiceByReferenceArrivesAsItsAddress) {
    Source("B",
           "{$O+}\nunit B; interface\n"
           "type TPoint = record X, Y: Integer end;\n"
           "var Q: TPoint; S: Integer;\n"
           "implementation\n"
           "function Cross(const A, B: TPoint): Integer; begin Cross := A.X * 10 + B.Y end;\n"
           "function CrossC(const A, B: TPoint): Integer; cdecl; begin CrossC := A.X * 10 + B.Y end;\n"
           "function Moved(var A, B: TPoint): Integer; begin Moved := A.Y - B.X end;\n"
           "procedure ByRegisters; begin S := Cross(Q, Q) end;\n"
           "procedure ByStack; begin S := CrossC(Q, Q) end;\n"
           "procedure ByVar; begin S := Moved(Q, Q) end;\n"
           "end.");
    UnitRecord* unit = Compile("B");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const struct {
        const char* routine;
        const char* callee;
        std::int32_t x, y;
        std::int32_t expected;
    } rows[] = {
        {"ByRegisters", "Cross", 5, 7, 57},
        {"ByRegisters", "Cross", -3, 2, -28},
        {"ByStack", "CrossC", 4, 9, 49},
        {"ByVar", "Moved", 6, 20, 14},
    };
    for (const auto& row : rows) {
        const std::string what =
            std::string(row.routine) + " with " + std::to_string(row.x) + ", " + std::to_string(row.y);
        ASSERT_TRUE(bodies.count(row.routine) && bodies.count(row.callee)) << what;
        const Body& callee = bodies[row.callee];
        EmulatedBody e;
        e.m.Place(callee.routine, kBoundCalleeBase);
        e.Load(bodies[row.routine]);
        ASSERT_TRUE(callee.fixes.empty()) << "the callee names no other symbol";
        e.m.Write(kBoundCalleeBase, callee.code.data(), callee.code.size());
        ASSERT_NE(e.Address("Q"), 0u) << what;
        e.Put<std::int32_t>("Q", row.x);
        e.m.Write(e.Address("Q") + 4, &row.y, 4);
        e.Put<std::int32_t>("S", 0x55555555);
        e.m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        ASSERT_EQ(e.m.error, "") << what;
        EXPECT_EQ(e.Get<std::int32_t>("S"), row.expected) << what;
        EXPECT_EQ(e.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
    }
}

}  // namespace
