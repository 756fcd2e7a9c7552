// Through a whole compile: an Integer call result assigned to an Int64 variable is widened after
// the call, whatever the argument (a record variable passed by address, a record built in a
// temporary), so the call still gets EAX for its argument; run in unicorn against the callee's own
// code, the Int64 holds the callee's result sign-extended. An Int64 or real call result passed as
// an argument is pushed as the value it is, beside the arguments in registers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

constexpr std::uint32_t kCalleeBase = 0x480000;
constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;

class WidenedCallResultsTest : public CompiledBodiesTest {};

TEST_F(WidenedCallResultsTest, IntegerResultsWidenIntoInt64Variables) {
    Source("W",
           "unit W; interface\n"
           "type TNamed = record Name: string; Size: Integer end;\n"
           "var Q: Int64; N: TNamed;\n"
           "implementation\n"
           "function Sized(const R: TNamed): Integer; begin Result := R.Size - 3 end;\n"
           "procedure FromVar; begin Q := Sized(N) end;\n"
           "procedure FromDefault; begin Q := Sized(Default(TNamed)) end;\n"
           "end.");
    UnitRecord* unit = Compile("W");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    ASSERT_TRUE(bodies.count("Sized"));
    const Body& callee = bodies["Sized"];
    const struct {
        const char* routine;
        std::int32_t size;  // N.Size before the call
        std::int64_t expected;
    } rows[] = {
        {"FromVar", 10, 7},
        {"FromVar", 1, -2},
        {"FromVar", -2147483647 + 2, -2147483647 - 1},
        {"FromDefault", 55, -3},
    };
    for (const auto& row : rows) {
        std::string what = std::string(row.routine) + " with Size " + std::to_string(row.size);
        ASSERT_TRUE(bodies.count(row.routine)) << what;
        EmulatedBody e;
        // The temporary's finalization runs in a protected block, whose frame FS addresses.
        e.m.SetFsBase(kThreadBlock);
        e.m.Place(callee.routine, kCalleeBase);
        e.Load(bodies[row.routine]);
        ASSERT_TRUE(callee.fixes.empty()) << "the callee names no other symbol";
        e.m.Write(kCalleeBase, callee.code.data(), callee.code.size());
        if (std::uint32_t n = e.Address("N")) {
            e.m.Write(n + 4, &row.size, 4);
        }
        e.Put<std::int64_t>("Q", 0x5555555555555555);
        e.m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        ASSERT_EQ(e.m.error, "") << what;
        EXPECT_EQ(e.Get<std::int64_t>("Q"), row.expected) << what;
        EXPECT_EQ(e.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
    }
}

// The inner call's result goes to the stack as the outer callee's value parameter: not taken for
// an address bound for a register, as a write helper's file is.
TEST_F(WidenedCallResultsTest, Int64AndRealResultsArePushedAsArgumentValues) {
    Source("V",
           "unit V; interface\n"
           "var Q: Int64; D: Double; N: Integer;\n"
           "implementation\n"
           "function Wide(X: Integer): Int64; begin Result := X; Result := Result + Result end;\n"
           "function Less(A: Integer; B: Int64; C: Integer): Int64; begin Result := B - A - C end;\n"
           "function Real(X: Integer): Double; begin Result := X end;\n"
           "function Minus(A: Integer; B: Double): Double; begin Result := B - A end;\n"
           "procedure PassWide; begin Q := Less(N, Wide(N + 1), 7) end;\n"
           "procedure PassReal; begin D := Minus(3, Real(N)) end;\n"
           "end.");
    UnitRecord* unit = Compile("V");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const struct {
        const char* routine;
        const char* inner;
        const char* outer;
        std::int32_t n;
        std::int64_t q;
        double d;
    } rows[] = {
        {"PassWide", "Wide", "Less", 1500000000, 3000000002 - 1500000000 - 7, 0},
        {"PassWide", "Wide", "Less", -5, -8 + 5 - 7, 0},
        {"PassReal", "Real", "Minus", 10, 0, 7.0},
        {"PassReal", "Real", "Minus", -2, 0, -5.0},
    };
    for (const auto& row : rows) {
        std::string what = std::string(row.routine) + " with N " + std::to_string(row.n);
        ASSERT_TRUE(bodies.count(row.routine) && bodies.count(row.inner) && bodies.count(row.outer)) << what;
        EmulatedBody e;
        std::uint32_t at = kCalleeBase;
        for (const char* name : {row.inner, row.outer}) {
            const Body& callee = bodies[name];
            ASSERT_TRUE(callee.fixes.empty()) << name << " names no other symbol";
            e.m.Place(callee.routine, at);
            e.m.Write(at, callee.code.data(), callee.code.size());
            at += 0x1000;
        }
        e.Load(bodies[row.routine]);
        e.Put<std::int32_t>("N", row.n);
        e.Put<std::int64_t>("Q", 0x5555555555555555);
        e.Put<double>("D", 99.5);
        e.m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        ASSERT_EQ(e.m.error, "") << what;
        if (e.Address("Q")) EXPECT_EQ(e.Get<std::int64_t>("Q"), row.q) << what;
        if (e.Address("D")) EXPECT_EQ(e.Get<double>("D"), row.d) << what;
        EXPECT_TRUE(e.Address(row.q ? "Q" : "D")) << what;
        EXPECT_EQ(e.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
    }
}

}  // namespace
