// Whole compiles through the code generator's start: routines of Int64 and UInt64 arithmetic,
// comparisons, shifts, Inc and Dec get their code from the front end's trees and run in unicorn
// against C++, the 64-bit run-time routines modelled by their contracts.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "node_dispatch.h"
#include "qword_operations.h"
#include "qword_runtime_stand_ins.h"
#include "symbol.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

class QWordCompiledTest : public CompiledBodiesTest {
protected:
    // The globals of these tests are 8-byte words.
    struct Machine : EmulatedBody {
        void Put(const char* name, std::uint64_t v) { EmulatedBody::Put<std::uint64_t>(name, v); }
        std::uint64_t Get(const char* name) { return EmulatedBody::Get<std::uint64_t>(name); }
    };
    // The 64-bit run-time routines are there before the body's calls are resolved.
    static void Load(Machine& mc, const Body& body) {
        qword_stand_ins::Install(mc.m);
        mc.Load(body);
    }
};

const std::uint64_t kValues[] = {0,
                                 1,
                                 7,
                                 0xFFFFFFFFull,
                                 0x100000000ull,
                                 0x7FFFFFFFFFFFFFFFull,
                                 0x8000000000000000ull,
                                 0xFFFFFFFFFFFFFFFFull,
                                 static_cast<std::uint64_t>(-98765432109ll),
                                 0x0123456789ABCDEFull};

TEST_F(QWordCompiledTest, Int64RoutinesGetTheirCodeAndComputeAsCxx) {
    EXPECT_EQ(genProcTable[x86::kNodeAddQWord], x86::GenBinopQWord);
    EXPECT_EQ(genProcTable[x86::kNodeEqQWord], x86::GenSccQWord);
    Source("U",
           "unit U; interface var A, B, R: Int64; W, V: UInt64; N: Integer; implementation\n"
           "procedure Mix; begin R := (A + B) - (A and B) xor (B or 5) + (A shl 3) - (B shr 40) end;\n"
           "procedure MulDiv; begin R := A * B; if B <> 0 then R := R + A div B + A mod B end;\n"
           "procedure Unsigned; begin if V <> 0 then W := W div V + W mod V; W := W * 3 end;\n"
           "procedure Order; begin if A < W then R := 1 else R := 2; if W >= A then R := R + 10 end;\n"
           "procedure Steps; begin R := A; R := R shl N; Inc(R, 5); Dec(R); R := -R; R := not R end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    auto s = [](std::uint64_t v) { return static_cast<std::int64_t>(v); };
    auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    const struct {
        const char* routine;
        std::function<void(std::uint64_t, std::uint64_t, std::uint64_t&, std::uint64_t&)> reference;
    } rows[] = {
        {"Mix",
         [&](std::uint64_t a, std::uint64_t b, std::uint64_t& r, std::uint64_t&) {
             // and binds as a multiplication, xor and or as an addition; shr is logical.
             r = ((((a + b) - (a & b)) ^ (b | 5)) + (a << 3)) - (b >> 40);
         }},
        {"MulDiv",
         [&](std::uint64_t a, std::uint64_t b, std::uint64_t& r, std::uint64_t&) {
             r = a * b;
             if (b != 0 && !(a == 0x8000000000000000ull && b == ~0ull)) r = r + u(s(a) / s(b)) + u(s(a) % s(b));
         }},
        {"Unsigned",
         [&](std::uint64_t a, std::uint64_t b, std::uint64_t&, std::uint64_t& w) {
             w = a;
             if (b != 0) w = w / b + w % b;
             w = w * 3;
         }},
        {"Order",
         [&](std::uint64_t a, std::uint64_t b, std::uint64_t& r, std::uint64_t& w) {
             w = b;
             bool less = s(a) < 0 || a < w;
             r = less ? 1 : 2;
             if (!(s(a) >= 0 && w < a)) r += 10;
         }},
        {"Steps",
         [&](std::uint64_t a, std::uint64_t b, std::uint64_t& r, std::uint64_t&) {
             r = a << (b & 63);
             r += 5;
             r -= 1;
             r = ~(0 - r);
         }},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine << " got no code";
        for (std::uint64_t a : kValues)
            for (std::uint64_t b : kValues) {
                std::string routine = row.routine;
                if (routine == "MulDiv" && a == 0x8000000000000000ull && b == ~0ull) continue;
                Machine mc;
                if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
                Load(mc, bodies[row.routine]);
                std::uint64_t r = 0x1111, w = 0x2222;
                mc.Put("R", r);
                mc.Put("W", routine == "Unsigned" ? a : (routine == "Order" ? b : w));
                mc.Put("V", b);
                mc.Put("A", a);
                mc.Put("B", b);
                std::uint32_t n = static_cast<std::uint32_t>(b & 63);
                if (std::uint32_t at = mc.Address("N")) mc.m.Write(at, &n, 4);
                mc.m.Call({});
                ASSERT_EQ(mc.m.error, "") << row.routine;
                row.reference(a, b, r, w);
                if (mc.Address("R")) EXPECT_EQ(mc.Get("R"), r) << row.routine << " " << a << ", " << b;
                if (routine == "Unsigned") EXPECT_EQ(mc.Get("W"), w) << row.routine << " " << a << ", " << b;
                EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << row.routine;
            }
    }
}

}  // namespace
