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
#include "options.h"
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

// Byte stores while register variables hold the byte-addressable registers: the three
// parameters arrive in EAX, EDX and ECX, and two counters live beside them (EBX is the offset
// table's register in position-independent code). The code generator has no way to move a
// register variable aside, so the store's byte register must be left to it.
constexpr const char* kByteCopyUnit =
    "unit U; {$O+} interface type TBytes = array[0..255] of Byte;\n"
    "procedure Cat(var Dest: TBytes; const Source: TBytes; MaxLen: Byte);\n"
    "procedure Copy(var Dest: TBytes; const Source: TBytes; MaxLen: Byte);\n"
    "implementation\n"
    "procedure Cat(var Dest: TBytes; const Source: TBytes; MaxLen: Byte);\n"
    "var At, I: Integer;\n"
    "begin\n"
    "  At := Dest[0];\n"
    "  I := 1;\n"
    "  while (I <= Source[0]) and (At < MaxLen) do\n"
    "  begin\n"
    "    At := At + 1;\n"
    "    Dest[At] := Source[I];\n"
    "    I := I + 1;\n"
    "  end;\n"
    "  Dest[0] := At;\n"
    "end;\n"
    "procedure Copy(var Dest: TBytes; const Source: TBytes; MaxLen: Byte);\n"
    "var Count, I: Integer;\n"
    "begin\n"
    "  Count := Source[0];\n"
    "  if Count > MaxLen then Count := MaxLen;\n"
    "  I := 1;\n"
    "  while I <= Count do\n"
    "  begin\n"
    "    Dest[I] := Source[I];\n"
    "    I := I + 1;\n"
    "  end;\n"
    "  Dest[0] := Count;\n"
    "end;\n"
    "end.";

// Each routine run on short strings (a length byte, then the characters) against the expected
// result; the bytes past the new length and the source stay as they were, and so do EBX, ESI and
// EDI.
void ExpectByteCopies(const char* compile) {
    ASSERT_TRUE(bodies.count("Cat") && bodies.count("Copy")) << compile;
    auto text = [](const std::string& s) {
        std::vector<std::uint8_t> b(256, 0xEE);
        b[0] = static_cast<std::uint8_t>(s.size());
        std::memcpy(b.data() + 1, s.data(), s.size());
        return b;
    };
    const struct {
        const char* routine;
        const char* dest;
        const char* source;
        std::uint32_t maxLen;
        const char* expected;
    } rows[] = {
        {"Cat", "abc", "defg", 255, "abcdefg"}, {"Cat", "abc", "defg", 5, "abcde"},
        {"Cat", "", "xyz", 255, "xyz"},         {"Cat", "abc", "", 255, "abc"},
        {"Cat", "abcdef", "gh", 6, "abcdef"},   {"Copy", "zzzzzzzz", "hello", 255, "hello"},
        {"Copy", "", "hello", 3, "hel"},        {"Copy", "abc", "", 255, ""},
    };
    constexpr std::uint32_t kDest = X86Emulator::kDataBase + 0x8000, kSource = kDest + 0x200;
    for (const auto& row : rows) {
        EmulatedBody mc;
        if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        mc.Load(bodies[row.routine]);
        std::vector<std::uint8_t> dest = text(row.dest), source = text(row.source);
        mc.m.Write(kDest, dest.data(), dest.size());
        mc.m.Write(kSource, source.data(), source.size());
        X86Emulator::Regs in;
        in.eax = kDest;
        in.edx = kSource;
        in.ecx = 0xABCDEF00u | row.maxLen;  // only CL is the length
        in.ebx = 0x11111111u;
        in.esi = 0x22222222u;
        in.edi = 0x33333333u;
        X86Emulator::Regs out = mc.m.Call(in);
        std::string name = std::string(compile) + " " + row.routine + "('" + row.dest + "', '" + row.source + "')";
        ASSERT_EQ(mc.m.error, "") << name;
        std::vector<std::uint8_t> want = text(row.expected);
        for (std::size_t i = std::strlen(row.expected) + 1; i < want.size(); ++i) want[i] = dest[i];
        EXPECT_EQ(mc.m.Read(kDest, 256), want) << name;
        EXPECT_EQ(mc.m.Read(kSource, 256), source) << name;
        EXPECT_EQ(out.ebx, in.ebx) << name;
        EXPECT_EQ(out.esi, in.esi) << name;
        EXPECT_EQ(out.edi, in.edi) << name;
    }
}

TEST_F(OrdinalAssignmentCompiledTest, ByteStoresKeepAByteRegisterFromTheRegisterVariables) {
    Source("U", kByteCopyUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ExpectByteCopies("plain");
}

TEST_F(OrdinalAssignmentCompiledTest, ByteStoresKeepAByteRegisterInPositionIndependentCode) {
    // The helper that sets up the offset table's base only returns in the emulator: these bodies
    // address nothing through EBX.
    Source("SysInit",
           "unit SysInit; interface var _GLOBAL_OFFSET_TABLE_: Integer; procedure _GetCallerEIP; "
           "implementation procedure _GetCallerEIP; begin end; end.");
    Source("U", kByteCopyUnit);
    ASSERT_NE(Compile("SysInit"), nullptr) << ::testing::PrintToString(Messages());
    defOptions.codeFlags |= kCodePositionIndependent;
    UnitRecord* unit = Compile("U");
    defOptions.codeFlags &= static_cast<std::uint8_t>(~kCodePositionIndependent);
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ExpectByteCopies("position-independent");
}

}  // namespace
