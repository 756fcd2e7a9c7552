// Whole compiles through the code generator's start: routines calling Abs, Sqr, Round, Trunc,
// SetLength of a two-dimensional dynamic array, Default, ReturnAddress, the atomics, the memory
// barrier and the x87 built-ins get their code from the front end's trees and run in unicorn
// against C++.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "intrinsics.h"
#include "node_dispatch.h"
#include "qword_runtime_stand_ins.h"
#include "symbol.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

// Each test hands Pascal source to Source, compiles it with Compile and then finds the generated
// code in `bodies` under the routine's name. Run puts one of these bodies into a fresh Machine.
// The test then stores inputs into the unit's globals by name, calls the routine and reads the
// globals back, comparing them with the same arithmetic done in C++. SetUp must supply System
// before a test compiles its own unit, because the intrinsics' code calls routines declared there.
// Calls that leave a body are logged in the machine, so tests can also check their names, order
// and registers.
class IntrinsicsCompiledTest : public CompiledBodiesTest {
protected:
    // The System of the bodies with the routines the intrinsics call besides.
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        // The extra routines need only exist for the compile to find them, so their bodies are
        // empty. They are declared with a leading underscore, while the call log names them with
        // an at sign: _Round is seen as "@Round".
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS
               "procedure _Round; procedure _Trunc; procedure _DynArraySetLength; procedure _IntOver; "
               "implementation " QX_TEST_HELPER_BODIES
               "procedure _Round; begin end; procedure _Trunc; begin end; procedure _DynArraySetLength; begin end; "
               "procedure _IntOver; begin end; end.");
    }
    struct Machine : EmulatedBody {
        // The comparison is exact and case-sensitive, so a caller that accepts two spellings has
        // to ask twice.
        bool Called(const char* name) const {
            for (const auto& c : m.calls)
                if (c.name == name) return true;
            return false;
        }
    };
    Machine& Run(Machine& mc, const char* routine) {
        // This has to be an EXPECT, since gtest's ASSERT macros return without a value and cannot
        // stand in a function returning a reference.
        EXPECT_TRUE(bodies.count(routine)) << routine << " got no code";
        qword_stand_ins::Install(mc.m);
        mc.Load(bodies[routine]);
        return mc;
    }
};

// One unit serves most of the tests. Its procedures take no parameters and work on globals, so
// inputs and results are plain memory found by name. The overflow check is switched on for
// AbsChecked alone, which makes AbsPlain its unchecked counterpart with the same expression.
constexpr const char* kIntrinsicsUnit =
    "unit U; interface\n"
    "type TGrid = array of array of Integer;\n"
    "var I, R, T, A, N: Integer; L, Q: Int64; W: Word; G: TGrid; Done: Boolean; X: Extended;\n"
    "implementation\n"
    "{$Q+} procedure AbsChecked; begin R := Abs(I) end; {$Q-}\n"
    "procedure AbsPlain; begin R := Abs(I) end;\n"
    "procedure Squares; begin R := Sqr(I); Q := Sqr(L) end;\n"
    "procedure Rounding; begin L := Round(X); Q := Trunc(X) end;\n"
    "procedure Grid; begin SetLength(G, 2, 3) end;\n"
    "procedure Counting; begin R := AtomicIncrement(T, A); N := AtomicDecrement(T); AtomicIncrement(W) end;\n"
    "procedure Swapping; begin R := AtomicCmpExchange(T, A, I, Done); N := AtomicExchange(I, 5) end;\n"
    "procedure Fence; begin MemoryBarrier end;\n"
    "procedure Roots; begin X := BuiltInSqrt(X) + BuiltInArcTan2(X, 2.0) end;\n"
    "type TPoint = record X, Y: Integer end; var P: TPoint; Back: Pointer;\n"
    "procedure Reset; begin P := Default(TPoint); Back := ReturnAddress end;\n"
    "end.";

TEST_F(IntrinsicsCompiledTest, RoutinesWithIntrinsicsGetTheirCodeAndComputeAsCxx) {
    // The handler must already stand in the dispatch table before anything is compiled, otherwise
    // the bodies below would not come from GenCallStd.
    EXPECT_EQ(genProcTable[x86::kNodeCallStd], x86::GenCallStd);
    Source("U", kIntrinsicsUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    // An emulator made only to learn whether unicorn is available. The compile above is checked
    // either way; just the execution depends on it.
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (std::int32_t v : {0, -5, 7, INT_MIN, INT_MAX}) {
        for (const char* routine : {"AbsChecked", "AbsPlain"}) {
            Machine mc;
            Run(mc, routine);
            mc.Put<std::int32_t>("I", v);
            mc.m.Call({});
            ASSERT_EQ(mc.m.error, "") << routine;
            auto u = static_cast<std::uint32_t>(v);
            EXPECT_EQ(mc.Get<std::uint32_t>("R"), v < 0 ? 0u - u : u) << routine << " " << v;
            bool checked = std::string(routine) == "AbsChecked";
            EXPECT_EQ(mc.Called("@IntOver") || mc.Called("@intover"), checked && v == INT_MIN) << routine << " " << v;
        }
        Machine mc;
        Run(mc, "Squares");
        mc.Put<std::int32_t>("I", v);
        // Widening before multiplying keeps the input exact and beyond 32 bits at the extremes.
        // INT_MIN gives -6442450944, whose square is 9 * 2^62; modulo 2^64 that leaves 2^62, so
        // the wrap of the 64-bit product is covered as well.
        mc.Put<std::int64_t>("L", std::int64_t{v} * 3);
        mc.m.Call({});
        ASSERT_EQ(mc.m.error, "");
        auto u = static_cast<std::uint32_t>(v);
        auto l = static_cast<std::uint64_t>(std::int64_t{v} * 3);
        EXPECT_EQ(mc.Get<std::uint32_t>("R"), u * u) << v;
        EXPECT_EQ(mc.Get<std::uint64_t>("Q"), l * l) << v;
    }
}

TEST_F(IntrinsicsCompiledTest, SetLengthPushesTheLengthsLastFirstAndRemovesThem) {
    Source("U", kIntrinsicsUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("Grid"));
    std::string text;
    // Every byte becomes two digits and a space, exactly filling the four characters with the
    // terminator. As spaces occur only after whole bytes, a search cannot match from the middle of
    // one.
    for (std::uint8_t b : bodies["Grid"].code) {
        char t[4];
        std::snprintf(t, sizeof t, "%02X ", b);
        text += t;
    }
    // push 3 and push 2: the last length goes first, so the first one ends at the lower address.
    EXPECT_NE(text.find("6A 03 6A 02 "), std::string::npos) << text;
    // mov ecx, 2 passes the number of dimensions.
    EXPECT_NE(text.find("B9 02 00 00 00 "), std::string::npos) << text;
    // add esp, 8 is the caller removing the two 4-byte lengths after the call.
    EXPECT_NE(text.find("83 C4 08 "), std::string::npos) << text;
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Machine mc;
    std::uint32_t first = 0, second = 0;
    // This runs at the moment of the call, while the lengths are still on the stack. The dword at
    // ESP is the return address, so they start at ESP + 4.
    mc.m.behaviours["@DynArraySetLength"] = [&](X86Emulator::HelperState& s) {
        std::vector<std::uint8_t> b = mc.m.Read(s.esp + 4, 8);
        std::memcpy(&first, b.data(), 4);
        std::memcpy(&second, b.data() + 4, 4);
    };
    Run(mc, "Grid");
    X86Emulator::Regs out = mc.m.Call({});
    ASSERT_EQ(mc.m.error, "");
    ASSERT_EQ(mc.m.calls.size(), 1u);
    EXPECT_EQ(mc.m.calls[0].eax, mc.Address("G")) << "the array's address";
    EXPECT_EQ(mc.m.calls[0].ecx, 2u) << "the number of lengths";
    EXPECT_EQ(first, 2u) << "the first length at the lowest address";
    EXPECT_EQ(second, 3u);
    // RET takes 4 bytes off the stack. Ending exactly 4 above the entry position therefore shows
    // that the pushed lengths are gone.
    EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    (void)out;
}

TEST_F(IntrinsicsCompiledTest, TheAtomicsAndTheBarrierAsCxx) {
    Source("U", kIntrinsicsUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    {
        Machine mc;
        Run(mc, "Counting");
        mc.Put<std::int32_t>("T", 100);
        mc.Put<std::int32_t>("A", 23);
        mc.Put<std::uint16_t>("W", 0xFFFF);
        mc.m.Call({});
        ASSERT_EQ(mc.m.error, "");
        // T goes from 100 to 123 by the increment and to 122 by the decrement, and each call
        // answers the new value. W wraps from 0xFFFF to 0 within its 16 bits although its result
        // is not used.
        EXPECT_EQ(mc.Get<std::int32_t>("R"), 123);
        EXPECT_EQ(mc.Get<std::int32_t>("N"), 122);
        EXPECT_EQ(mc.Get<std::int32_t>("T"), 122);
        EXPECT_EQ(mc.Get<std::uint16_t>("W"), 0);
    }
    // T holds 40 and is compared with I. With I = 40 it takes 77 and Done becomes 1; with I = 41
    // it stays 40 and Done becomes 0. R gets the old 40 in both cases, and the exchange afterwards
    // moves I's previous value to N and leaves 5 in I.
    for (bool equal : {true, false}) {
        Machine mc;
        Run(mc, "Swapping");
        mc.Put<std::int32_t>("T", 40);
        mc.Put<std::int32_t>("A", 77);
        mc.Put<std::int32_t>("I", equal ? 40 : 41);
        // Neither 0 nor 1, so a flag that was not written shows up in both cases.
        mc.Put<std::uint8_t>("Done", 0x55);
        mc.m.Call({});
        ASSERT_EQ(mc.m.error, "");
        EXPECT_EQ(mc.Get<std::int32_t>("R"), 40);
        EXPECT_EQ(mc.Get<std::int32_t>("T"), equal ? 77 : 40);
        EXPECT_EQ(mc.Get<std::uint8_t>("Done"), equal ? 1 : 0);
        EXPECT_EQ(mc.Get<std::int32_t>("N"), equal ? 40 : 41);
        EXPECT_EQ(mc.Get<std::int32_t>("I"), 5);
    }
    Machine mc;
    Run(mc, "Fence");
    // All values differ, so a swapped register is noticed as well as an overwritten one.
    X86Emulator::Regs in{1, 2, 3, 4, 5, 6, 7};
    X86Emulator::Regs out = mc.m.Call(in);
    ASSERT_EQ(mc.m.error, "");
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST_F(IntrinsicsCompiledTest, BuiltInsDefaultAndTheReturnAddress) {
    Source("U", kIntrinsicsUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (long double x : {2.0L, 0.5L, 9.0L}) {
        Machine mc;
        Run(mc, "Roots");
        // An Extended takes 10 bytes; the rest of the host's long double is padding and must not
        // reach the neighbouring globals.
        mc.m.Write(mc.Address("X"), &x, 10);
        mc.m.Call({});
        ASSERT_EQ(mc.m.error, "");
        long double got = 0;
        std::vector<std::uint8_t> b = mc.m.Read(mc.Address("X"), 10);
        std::memcpy(&got, b.data(), 10);
        // The routine reads X for both operands before storing to it, so both terms use the
        // original value. For 9 the sum is 3 + 1.352, about 4.352.
        long double expected = sqrtl(x) + atan2l(x, 2.0L);
        EXPECT_LE(std::fabs(got - expected), 1e-14L * std::fmax(1.0L, std::fabs(expected))) << x << ": " << got;
    }
    Machine mc;
    Run(mc, "Reset");
    // TPoint's two integers fill 8 bytes. Starting them non-zero makes the clearing visible.
    std::uint64_t filled = 0x1111111122222222ull;
    mc.Put<std::uint64_t>("P", filled);
    mc.Put<std::uint32_t>("Back", 0);
    // The caller's frame pointer is no return address: EBP must be the routine's own.
    mc.m.Call({0, 0, 0, 0, 0, 0, 0x7E0000});
    ASSERT_EQ(mc.m.error, "");
    EXPECT_EQ(mc.Get<std::uint64_t>("P"), 0u);
    EXPECT_EQ(mc.Get<std::uint32_t>("Back"), 0x400F00u) << "the return address the call left";
    EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
}

// An 8-byte atomic addition is no inline form: such a body ends the compile (the body driver's
// tests show it).
TEST_F(IntrinsicsCompiledTest, TheEightByteExchangeAndManagedDefaultsAreExpandedInline) {
    // TNamed holds a string, so its Default also has to finalize what the target held. Pass is
    // only checked for having code; Clear and Swap64 are run as well.
    Source("U",
           "unit U; interface\n"
           "type TNamed = record Name: string; Size: Integer end;\n"
           "var L, Q: Int64; N: TNamed;\n"
           "implementation\n"
           "procedure Swap64; begin Q := AtomicCmpExchange(L, Q, 5) end;\n"
           "procedure Clear; begin N := Default(TNamed) end;\n"
           "function Sized(const R: TNamed): Integer; begin Result := R.Size end;\n"
           "procedure Pass; begin N.Size := Sized(Default(TNamed)) end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_EQ(bodies.count("Swap64"), 1u);
    ASSERT_EQ(bodies.count("Clear"), 1u) << "a managed Default is finalized and cleared";
    ASSERT_EQ(bodies.count("Pass"), 1u) << "a managed Default as an argument gets its temporary";
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Machine clear;
    Run(clear, "Clear");
    // In little-endian order the low half is Name (0x1234) and the high half is Size (7), so one
    // 8-byte read checks both fields.
    clear.Put<std::uint64_t>("N", 0x0000000700001234ull);
    clear.m.Call({});
    ASSERT_EQ(clear.m.error, "");
    EXPECT_EQ(clear.Get<std::uint64_t>("N"), 0u);
    ASSERT_FALSE(clear.m.calls.empty()) << "the old name is released first";
    EXPECT_EQ(clear.m.calls[0].eax, clear.Address("N"));
    Machine mc;
    Run(mc, "Swap64");
    // L equals the comparand 5, so it takes Q's value while Q receives the old 5. The value
    // 0x123456789 needs more than 32 bits, which makes the upper half count too.
    mc.Put<std::int64_t>("L", 5);
    mc.Put<std::int64_t>("Q", 0x123456789ll);
    mc.m.Call({});
    ASSERT_EQ(mc.m.error, "");
    EXPECT_EQ(mc.Get<std::int64_t>("L"), 0x123456789ll);
    EXPECT_EQ(mc.Get<std::int64_t>("Q"), 5);
}

TEST_F(IntrinsicsCompiledTest, RoundAndTruncCallTheirRoutines) {
    Source("U", kIntrinsicsUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Machine mc;
    Run(mc, "Rounding");
    // X is left unset because only the calls matter here. Comparing the whole list also fails on
    // an additional call or a wrong order.
    mc.m.Call({});
    ASSERT_EQ(mc.m.error, "");
    std::vector<std::string> names;
    for (const auto& c : mc.m.calls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"@Round", "@Trunc"}));
}

}  // namespace
