// Through a whole compile: a call whose result is an argument of another call. A record result
// comes back in a temporary that a record parameter takes by address, an Int64 result in EDX:EAX
// that an Int64 parameter takes on the stack; both were taken for values arriving in a register
// (internal errors C4111 and C4109). Run in unicorn against the callees' own code.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

constexpr std::uint32_t kFirstCalleeBase = 0x480000;
constexpr std::uint32_t kSecondCalleeBase = 0x481000;

class CallResultArgumentsTest : public CompiledBodiesTest {};

TEST_F(CallResultArgumentsTest, RecordAndInt64ResultsArePassedOn) {
    for (const char* optimize : {"{$O-}", "{$O+}"}) {
        SCOPED_TRACE(optimize);
        Source("R", std::string(optimize) +
                        "\nunit R; interface\n"
                        "type TPoint = record X, Y: Integer end;\n"
                        "var S, N: Integer;\n"
                        "implementation\n"
                        "function MakePoint(X, Y: Integer): TPoint; begin MakePoint.X := X; MakePoint.Y := Y end;\n"
                        "function Spread(P: TPoint): Integer; begin Spread := P.X * 100 + P.Y end;\n"
                        "function Widened(N: Integer): Int64; begin Widened := N end;\n"
                        "function Low(V: Int64; K: Integer): Integer; begin Low := Integer(V) * 3 + K end;\n"
                        "procedure PassRecord; begin S := Spread(MakePoint(N, N - 9)) end;\n"
                        "procedure PassInt64; begin S := Low(Widened(N), 4) end;\n"
                        "end.");
        UnitRecord* unit = Compile("R");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        {
            X86Emulator probe;
            if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        }
        const struct {
            const char* routine;
            const char* first;   // the inner call
            const char* second;  // the outer call
            std::int32_t n;
            std::int32_t expected;
        } rows[] = {
            {"PassRecord", "MakePoint", "Spread", 7, 698},
            {"PassRecord", "MakePoint", "Spread", -2, -211},
            {"PassInt64", "Widened", "Low", 11, 37},
            {"PassInt64", "Widened", "Low", -5, -11},
        };
        for (const auto& row : rows) {
            const std::string what = std::string(row.routine) + " with " + std::to_string(row.n);
            ASSERT_TRUE(bodies.count(row.routine) && bodies.count(row.first) && bodies.count(row.second)) << what;
            const Body& first = bodies[row.first];
            const Body& second = bodies[row.second];
            ASSERT_TRUE(first.fixes.empty() && second.fixes.empty()) << "the callees name no other symbol";
            EmulatedBody e;
            e.m.Place(first.routine, kFirstCalleeBase);
            e.m.Place(second.routine, kSecondCalleeBase);
            e.Load(bodies[row.routine]);
            e.m.Write(kFirstCalleeBase, first.code.data(), first.code.size());
            e.m.Write(kSecondCalleeBase, second.code.data(), second.code.size());
            e.Put<std::int32_t>("N", row.n);
            e.Put<std::int32_t>("S", 0x55555555);
            e.m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
            ASSERT_EQ(e.m.error, "") << what;
            EXPECT_EQ(e.Get<std::int32_t>("S"), row.expected) << what;
            EXPECT_EQ(e.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
        }
        ReleaseCompiledUnits();
    }
}

}  // namespace
