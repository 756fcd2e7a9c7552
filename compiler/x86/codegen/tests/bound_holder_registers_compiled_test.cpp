// Through a whole compile, optimising: a common subexpression bound and read again within one
// statement (G mod 13 in two divisors), its value stored in a global. Its holder is a register variable that the
// temporaries pass counts neither as read nor as live in that statement, so its register was the statement's scratch:
// the running difference computed before the binding sat in it and was overwritten by the binding. Run in unicorn: the
// routine answers what the statement computes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

class BoundHolderRegistersTest : public CompiledBodiesTest {};

TEST_F(BoundHolderRegistersTest, AValueComputedBeforeTheBindingKeepsItsRegister) {
    Source("H",
           "{$O+}\nunit H; interface\n"
           "var G, P, Q, R: Integer; A: array[0..7] of Integer;\n"
           "implementation\n"
           "function Mixed(X, Y: Integer): Integer;\nvar L0, L2: Integer;\nbegin\n  L0 := P;\n  L2 := Q;\n"
           "  R := -19 * A[(X mod 8 + 8) mod 8] - G mod (L2 mod 13 + 30) - L0 mod (G mod 13 + 16)"
           " - L0 mod (G mod 13 + 14);\n  Mixed := L0 + L2 + Y;\nend;\n"
           "end.");
    UnitRecord* unit = Compile("H");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    ASSERT_TRUE(bodies.count("Mixed"));
    const struct {
        std::int32_t g, p, q, x, element;
    } rows[] = {
        {1716, -9655, -768, 2679, -707},
        {-40, 123, 45, -3, 9},
        {977, 5000, -1, 8, -1234},
    };
    auto mod = [](std::int32_t a, std::int32_t b) { return a % b; };  // truncating, as the language's mod
    for (const auto& row : rows) {
        const std::string what = "G " + std::to_string(row.g) + ", X " + std::to_string(row.x);
        const std::int32_t expected = -19 * row.element - mod(row.g, mod(row.q, 13) + 30) -
                                      mod(row.p, mod(row.g, 13) + 16) - mod(row.p, mod(row.g, 13) + 14);
        EmulatedBody e;
        e.Load(bodies["Mixed"]);
        e.Put<std::int32_t>("G", row.g);
        e.Put<std::int32_t>("P", row.p);
        e.Put<std::int32_t>("Q", row.q);
        const std::uint32_t a = e.Address("A");
        ASSERT_NE(a, 0u) << what;
        const std::uint32_t slot = static_cast<std::uint32_t>(mod(mod(row.x, 8) + 8, 8));
        e.m.Write(a + slot * 4, &row.element, 4);
        const X86Emulator::Regs out = e.m.Call({static_cast<std::uint32_t>(row.x), 5});
        ASSERT_EQ(e.m.error, "") << what;
        EXPECT_EQ(e.Get<std::int32_t>("R"), expected) << what;
        EXPECT_EQ(static_cast<std::int32_t>(out.eax), row.p + row.q + 5) << what;
    }
}

}  // namespace
