// Whole compiles through the code generator's start: assignments of ordinals and pointers from the
// front end's trees get their code (a cleared register for zero, immediate stores of words and
// bytes, SETcc straight into a Boolean, one MOV of a global's address, NEG and NOT in place) and
// run in unicorn.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assignments.h"
#include "byte_patterns.h"
#include "compiled_bodies_fixture.h"
#include "node_dispatch.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

using byte_patterns::Hex;
using byte_patterns::Matches;

class OrdinalAssignmentCompiledTest : public CompiledBodiesTest {
protected:
    // The globals of these tests are 4-byte words.
    struct Machine : EmulatedBody {
        std::uint32_t At(const char* name) { return Address(name); }
        void Put(const char* name, std::uint32_t v) { EmulatedBody::Put<std::uint32_t>(name, v); }
        std::uint32_t Get(const char* name) { return EmulatedBody::Get<std::uint32_t>(name); }
    };
    static void Load(Machine& mc, const Body& body) { mc.Load(body); }
};

constexpr const char* kOrdinalUnit =
    "unit U; interface var I, X, Y, G: Integer; W: Word; B8: Byte; F: Boolean; P: Pointer; C: Cardinal;\n"
    "implementation\n"
    "procedure Zero; begin I := 0 end;\n"
    "procedure ZeroSmall; begin W := 0; B8 := 0 end;\n"
    "procedure Less; begin F := X < Y end;\n"
    "procedure AddrOf; begin P := @G end;\n"
    "procedure NegX; begin X := -X end;\n"
    "procedure NotC; begin C := not C end;\n"
    "procedure Values; begin I := 7; W := 65535; B8 := 200; X := Y; G := X + Y end;\n"
    "end.";

TEST_F(OrdinalAssignmentCompiledTest, TheShortFormsOfOrdinalAssignments) {
    EXPECT_EQ(genProcTable[kNodeAssignOrd], x86::GenAsgOrdPtr);
    Source("U", kOrdinalUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // XOR EAX, EAX; MOV [I], EAX.
        {"Zero", "33 C0 A3 ?? ?? ?? ?? C3"},
        // MOV WORD PTR [W], 0; MOV BYTE PTR [B8], 0.
        {"ZeroSmall", "66 C7 05 ?? ?? ?? ?? 00 00 C6 05 ?? ?? ?? ?? 00 C3"},
        // MOV EAX, [X]; CMP EAX, [Y]; SETL BYTE PTR [F]: no register holds the Boolean.
        {"Less", "A1 ?? ?? ?? ?? 3B 05 ?? ?? ?? ?? 0F 9C 05 ?? ?? ?? ?? C3"},
        // MOV DWORD PTR [P], imm32.
        {"AddrOf", "C7 05 ?? ?? ?? ?? ?? ?? ?? ?? C3"},
        // NEG DWORD PTR [X]; NOT DWORD PTR [C].
        {"NegX", "F7 1D ?? ?? ?? ?? C3"},
        {"NotC", "F7 15 ?? ?? ?? ?? C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine << " got no code";
        EXPECT_TRUE(Matches(bodies[row.routine].code, row.code))
            << row.routine << ": " << Hex(bodies[row.routine].code);
    }
    // The address is an absolute fixup to G at the immediate.
    const Body& addr = bodies["AddrOf"];
    bool absoluteToG = false;
    for (const BodyFix& f : addr.fixes)
        if (f.offset == 6 && f.kind == 4 && f.target && std::strcmp(f.target->name, "G") == 0) absoluteToG = true;
    EXPECT_TRUE(absoluteToG);
}

TEST_F(OrdinalAssignmentCompiledTest, AssignedValuesLandInTheirVariables) {
    Source("U", kOrdinalUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    {
        Machine mc;
        if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        Load(mc, bodies["Less"]);
        const struct {
            std::int32_t x, y;
        } pairs[] = {{1, 2}, {2, 1}, {-5, 3}, {3, -5}, {7, 7}, {INT32_MIN, INT32_MAX}};
        for (const auto& p : pairs) {
            mc.Put("F", 0xAAAAAA55u);
            mc.Put("X", static_cast<std::uint32_t>(p.x));
            mc.Put("Y", static_cast<std::uint32_t>(p.y));
            mc.m.Call({});
            ASSERT_EQ(mc.m.error, "");
            // Only the Boolean's byte changes.
            EXPECT_EQ(mc.Get("F"), 0xAAAAAA00u | (p.x < p.y ? 1u : 0u)) << p.x << " < " << p.y;
        }
    }
    const struct {
        const char* routine;
        const char* variable;
        std::uint32_t before, after;
    } rows[] = {
        {"Zero", "I", 0x12345678u, 0},
        {"ZeroSmall", "W", 0xAAAABBBBu, 0xAAAA0000u},
        {"NegX", "X", 5, static_cast<std::uint32_t>(-5)},
        {"NegX", "X", 0x80000000u, 0x80000000u},
        {"NotC", "C", 0x0F0F0000u, 0xF0F0FFFFu},
    };
    for (const auto& row : rows) {
        Machine mc;
        Load(mc, bodies[row.routine]);
        mc.Put(row.variable, row.before);
        mc.m.Call({});
        ASSERT_EQ(mc.m.error, "") << row.routine;
        EXPECT_EQ(mc.Get(row.variable), row.after) << row.routine;
    }
    Machine addr;
    Load(addr, bodies["AddrOf"]);
    addr.m.Call({});
    EXPECT_EQ(addr.Get("P"), addr.At("G"));
    Machine values;
    Load(values, bodies["Values"]);
    values.Put("W", 0xCCCC0000u);
    values.Put("B8", 0xCCCCCC00u);
    values.Put("Y", static_cast<std::uint32_t>(-40));
    values.m.Call({});
    ASSERT_EQ(values.m.error, "");
    EXPECT_EQ(values.Get("I"), 7u);
    EXPECT_EQ(values.Get("W"), 0xCCCCFFFFu);
    EXPECT_EQ(values.Get("B8"), 0xCCCCCCC8u);
    EXPECT_EQ(values.Get("X"), static_cast<std::uint32_t>(-40));
    EXPECT_EQ(values.Get("G"), static_cast<std::uint32_t>(-80));
}

}  // namespace
