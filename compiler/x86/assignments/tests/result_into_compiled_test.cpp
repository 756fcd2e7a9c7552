// Whole compiles through the code generator's start: sources the front end lets write straight
// into the destination get no temporary: long-string and dynamic-array concatenations fill it
// through their helpers, a function's hidden result is the destination itself, and the Default of
// a record clears it (finalizing a managed one first), each run in unicorn.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assignments.h"
#include "byte_patterns.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "symbol.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

using byte_patterns::Hex;

class ResultIntoCompiledTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS
               "procedure _UStrCat3; procedure _UStrCatN; procedure _DynArrayCat3; procedure _DynArrayCatN; "
               "implementation " QX_TEST_HELPER_BODIES
               "procedure _UStrCat3; begin end; procedure _UStrCatN; begin end; "
               "procedure _DynArrayCat3; begin end; procedure _DynArrayCatN; begin end; end.");
    }
    // Runs a body with a thread block for the frames that link themselves at FS:[0].
    static void Run(EmulatedBody& mc, const char* routine) {
        mc.Load(bodies[routine]);
        constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
        mc.m.SetFsBase(kThreadBlock);
        std::uint32_t head = 0x12345678;
        mc.m.Write(kThreadBlock, &head, 4);
        mc.m.Call({});
        EXPECT_EQ(mc.m.error, "") << routine;
    }
    // A helper that removes n bytes of stack arguments on its return.
    static void DropArguments(X86Emulator& m, X86Emulator::HelperState& st, std::uint32_t n) {
        std::vector<std::uint8_t> back = m.Read(st.esp, 4);
        m.Write(st.esp + n, back.data(), 4);
        st.esp += n;
    }
    static std::vector<std::string> Names(const X86Emulator& m) {
        std::vector<std::string> n;
        for (const auto& c : m.calls) n.push_back(c.name);
        return n;
    }
};

constexpr const char* kUnit =
    "unit U; interface\n"
    "type TA = array of Integer; TM = record S: UnicodeString; I: Integer end;\n"
    "  TP = packed record A, B, C, D: Integer; E: Byte end; PM = ^TM;\n"
    "var S, A, B, C, D, G: UnicodeString; X, Y, Z, W: TA; M: TM; R: TP; P: PM;\n"
    "function F: UnicodeString;\n"
    "implementation\n"
    "function F: UnicodeString; begin end;\n"
    "procedure Two; begin S := A + B end;\n"
    "procedure Four; begin S := A + B + C + D end;\n"
    "procedure Arrays; begin W := X + Y + Z end;\n"
    "procedure Call; var L: UnicodeString; begin L := F; G := L end;\n"
    "procedure Defaults; begin M := Default(TM); R := Default(TP) end;\n"
    "procedure Through; begin P^ := Default(TM) end;\n"
    "end.";

TEST_F(ResultIntoCompiledTest, SourcesLandInTheDestinationWithoutATemporary) {
    Source("U", kUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"Two", "Four", "Arrays", "Call", "Defaults", "Through"})
        ASSERT_TRUE(bodies.count(r)) << r << " got no code";
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    {
        // One call with EAX = @S, EDX = A, ECX = B.
        EmulatedBody mc;
        mc.Load(bodies["Two"]);
        mc.Put<std::uint32_t>("A", 0xA0A0);
        mc.Put<std::uint32_t>("B", 0xB0B0);
        Run(mc, "Two");
        ASSERT_EQ(Names(mc.m), std::vector<std::string>{"@UStrCat3"}) << Hex(bodies["Two"].code);
        EXPECT_EQ(mc.m.calls[0].eax, mc.Address("S"));
        EXPECT_EQ(mc.m.calls[0].edx, 0xA0A0u);
        EXPECT_EQ(mc.m.calls[0].ecx, 0xB0B0u);
    }
    {
        // Four pieces pushed in source order, their count in EDX; the helper removes them.
        EmulatedBody mc;
        mc.Load(bodies["Four"]);
        const char* names[] = {"A", "B", "C", "D"};
        for (std::uint32_t i = 0; i < 4; ++i) mc.Put<std::uint32_t>(names[i], 0x100 + i);
        X86Emulator::HelperCall seen{};
        std::vector<std::uint8_t> pieces;
        mc.m.behaviours["@UStrCatN"] = [&](X86Emulator::HelperState& st) {
            pieces = mc.m.Read(st.esp + 4, 16);
            DropArguments(mc.m, st, 16);
        };
        Run(mc, "Four");
        ASSERT_EQ(Names(mc.m), std::vector<std::string>{"@UStrCatN"}) << Hex(bodies["Four"].code);
        seen = mc.m.calls[0];
        EXPECT_EQ(seen.eax, mc.Address("S"));
        EXPECT_EQ(seen.edx, 4u);
        ASSERT_EQ(pieces.size(), 16u);
        // A first: the deepest of the four.
        std::uint32_t deepest = 0;
        std::memcpy(&deepest, pieces.data() + 12, 4);
        EXPECT_EQ(deepest, 0x100u);
        EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    }
    {
        // The pieces pushed last first, the address of that array pushed, the count in EDX; the
        // caller drops the pieces.
        EmulatedBody mc;
        mc.Load(bodies["Arrays"]);
        mc.Put<std::uint32_t>("X", 0x11);
        mc.Put<std::uint32_t>("Y", 0x22);
        mc.Put<std::uint32_t>("Z", 0x33);
        std::vector<std::uint8_t> array;
        mc.m.behaviours["@DynArrayCatN"] = [&](X86Emulator::HelperState& st) {
            std::vector<std::uint8_t> at = mc.m.Read(st.esp + 4, 4);
            std::uint32_t address = 0;
            std::memcpy(&address, at.data(), 4);
            array = mc.m.Read(address, 12);
            DropArguments(mc.m, st, 4);
        };
        Run(mc, "Arrays");
        ASSERT_EQ(Names(mc.m), std::vector<std::string>{"@DynArrayCatN"}) << Hex(bodies["Arrays"].code);
        EXPECT_EQ(mc.m.calls[0].eax, mc.Address("W"));
        EXPECT_EQ(mc.m.calls[0].edx, 3u);
        EXPECT_EQ(array, (std::vector<std::uint8_t>{0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0}));
        EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    }
    {
        // F writes its result through the address in EAX: the local gets it without any
        // assignment helper, and G := L hands on that value.
        EmulatedBody mc;
        mc.Load(bodies["Call"]);
        Symbol* f = FixTarget(bodies["Call"], "F");
        ASSERT_NE(f, nullptr) << Hex(bodies["Call"].code);
        const std::uint8_t writer[] = {0xC7, 0x00, 0x78, 0x56, 0x34, 0x12, 0xC3};  // MOV [EAX], imm; RET
        mc.m.Write(mc.m.AddressOf(f), writer, sizeof writer);
        Run(mc, "Call");
        std::vector<std::string> n = Names(mc.m);
        ASSERT_FALSE(n.empty()) << Hex(bodies["Call"].code);
        EXPECT_EQ(n[0], "@UStrAsg") << Hex(bodies["Call"].code);
        EXPECT_EQ(mc.m.calls[0].eax, mc.Address("G"));
        EXPECT_EQ(mc.m.calls[0].edx, 0x12345678u);
        for (const std::string& name : n) EXPECT_NE(name, "@UStrLAsg");
    }
    {
        // The managed record is finalized at its own address, then cleared; the plain one is
        // only cleared, to its last byte and no further.
        EmulatedBody mc;
        mc.Load(bodies["Defaults"]);
        std::vector<std::uint8_t> fill(20, 0xEE);
        mc.m.Write(mc.Address("M"), fill.data(), 8);
        mc.m.Write(mc.Address("R"), fill.data(), 18);
        Run(mc, "Defaults");
        ASSERT_EQ(Names(mc.m), std::vector<std::string>{"@FinalizeRecord"}) << "code " << Hex(bodies["Defaults"].code);
        EXPECT_EQ(mc.m.calls[0].eax, mc.Address("M"));
        EXPECT_EQ(mc.m.Read(mc.Address("M"), 8), std::vector<std::uint8_t>(8, 0));
        std::vector<std::uint8_t> r(17, 0);
        r.push_back(0xEE);
        EXPECT_EQ(mc.m.Read(mc.Address("R"), 18), r);
    }
    {
        // Through a pointer: the address is computed once and kept across the helper.
        EmulatedBody mc;
        mc.Load(bodies["Through"]);
        std::uint32_t target = X86Emulator::kDataBase + 0x4000;
        std::vector<std::uint8_t> fill(8, 0xEE);
        mc.m.Write(target, fill.data(), 8);
        mc.Put<std::uint32_t>("P", target);
        mc.m.behaviours["@FinalizeRecord"] = [](X86Emulator::HelperState& st) {
            st.eax = 0xDEAD;  // the helper may leave anything in the call registers
            st.edx = 0xDEAD;
            st.ecx = 0xDEAD;
        };
        Run(mc, "Through");
        ASSERT_EQ(Names(mc.m), std::vector<std::string>{"@FinalizeRecord"}) << Hex(bodies["Through"].code);
        EXPECT_EQ(mc.m.calls[0].eax, target);
        EXPECT_EQ(mc.m.Read(target, 8), std::vector<std::uint8_t>(8, 0));
    }
}

// A function's hidden result is the local destination under each convention: last in the
// registers (EDX after Self for a method), first on the stack for cdecl and stdcall; a record
// result likewise. Each callee here writes a mark through the address it got; the local then
// holds the mark, which the assignment to the global hands on.
TEST_F(ResultIntoCompiledTest, EachConventionReceivesTheDestinationAsItsResult) {
    Source("U",
           "unit U; interface type TBig = record A, B, C, D: Integer end;\n"
           "  TC = class function Get: UnicodeString; end;\n"
           "var G: UnicodeString; GR: TBig; O: TC;\n"
           "function FC: UnicodeString; cdecl; function FS: UnicodeString; stdcall; function FR: TBig;\n"
           "implementation\n"
           "function FC: UnicodeString; begin end; function FS: UnicodeString; begin end;\n"
           "function FR: TBig; begin end; function TC.Get: UnicodeString; begin end;\n"
           "procedure ByCdecl; var L: UnicodeString; begin L := FC; G := L end;\n"
           "procedure ByStdcall; var L: UnicodeString; begin L := FS; G := L end;\n"
           "procedure ByMethod; var L: UnicodeString; begin L := O.Get; G := L end;\n"
           "procedure ByRecord; var L: TBig; begin L := FR; GR := L end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const struct {
        const char* routine;
        const char* callee;
        std::vector<std::uint8_t> code;
    } rows[] = {
        // MOV EAX, [ESP+4]; MOV DWORD PTR [EAX], mark; RET (the caller removes the address).
        {"ByCdecl", "FC", {0x8B, 0x44, 0x24, 0x04, 0xC7, 0x00, 0x78, 0x56, 0x34, 0x12, 0xC3}},
        // The same, RET 4.
        {"ByStdcall", "FS", {0x8B, 0x44, 0x24, 0x04, 0xC7, 0x00, 0x78, 0x56, 0x34, 0x12, 0xC2, 0x04, 0x00}},
        // Self in EAX, the result's address in EDX: MOV DWORD PTR [EDX], mark; RET.
        {"ByMethod", "Get", {0xC7, 0x02, 0x78, 0x56, 0x34, 0x12, 0xC3}},
        {"ByRecord", "FR", {0xC7, 0x00, 0x78, 0x56, 0x34, 0x12, 0xC3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        ASSERT_TRUE(bodies.count(row.routine)) << "no code";
        const Body& body = bodies[row.routine];
        EmulatedBody mc;
        mc.Load(body);
        // The callee: the first direct call's target that is no run-time helper.
        Symbol* callee = nullptr;
        for (const BodyFix& f : body.fixes)
            if (!callee && f.kind == 5 && f.target && f.target->name[0] != '@') callee = f.target;
        ASSERT_NE(callee, nullptr) << Hex(body.code);
        EXPECT_NE(std::string(callee->name).find(row.callee), std::string::npos) << callee->name;
        mc.m.Write(mc.m.AddressOf(callee), row.code.data(), row.code.size());
        Run(mc, row.routine);
        EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << Hex(body.code);
        for (const auto& c : mc.m.calls) EXPECT_NE(c.name, "@UStrLAsg") << Hex(body.code);
        if (std::string(row.routine) == "ByRecord") {
            EXPECT_EQ(mc.Get<std::uint32_t>("GR"), 0x12345678u) << Hex(body.code);
            continue;
        }
        std::vector<std::string> n = Names(mc.m);
        ASSERT_FALSE(n.empty()) << Hex(body.code);
        EXPECT_EQ(n[0], "@UStrAsg") << Hex(body.code);
        EXPECT_EQ(mc.m.calls[0].edx, 0x12345678u) << Hex(body.code);
    }
}

// A record constructor builds its record in the local destination: the nil it gets in place of
// the record's address becomes the destination's address (EAX), its argument follows in EDX.
TEST_F(ResultIntoCompiledTest, ARecordConstructorBuildsInTheDestination) {
    Source("U",
           "unit U; interface type TBig = record A, B, C, D: Integer; constructor Make(X: Integer); end;\n"
           "var GR: TBig;\n"
           "implementation\n"
           "constructor TBig.Make(X: Integer); begin A := X end;\n"
           "procedure Build; var L: TBig; begin L := TBig.Make(5); GR := L end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("Build")) << "no code";
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const Body& body = bodies["Build"];
    EmulatedBody mc;
    mc.Load(body);
    Symbol* callee = nullptr;
    for (const BodyFix& f : body.fixes)
        if (!callee && f.kind == 5 && f.target && f.target->name[0] != '@') callee = f.target;
    ASSERT_NE(callee, nullptr) << Hex(body.code);
    // MOV [EAX], EDX; MOV [EAX+12], EAX (the address it built at); RET.
    const std::uint8_t make[] = {0x89, 0x10, 0x89, 0x40, 0x0C, 0xC3};
    mc.m.Write(mc.m.AddressOf(callee), make, sizeof make);
    Run(mc, "Build");
    EXPECT_EQ(mc.Get<std::uint32_t>("GR"), 5u) << Hex(body.code);
    // One copy of the record, L to GR: none from a temporary into L.
    std::string code = Hex(body.code);
    EXPECT_NE(code.find("A5 A5 A5 A5"), std::string::npos) << code;
    EXPECT_EQ(code.find("A5 A5 A5 A5"), code.rfind("A5 A5 A5 A5")) << code;
    std::vector<std::uint8_t> gr = mc.m.Read(mc.Address("GR"), 16);
    std::uint32_t builtAt = 0;
    std::memcpy(&builtAt, gr.data() + 12, 4);
    // The record was built on the routine's stack (its local), not in a data temporary.
    EXPECT_GT(builtAt, X86Emulator::kStackTop - 0x10000) << Hex(body.code);
    EXPECT_EQ(mc.m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << Hex(body.code);
}

}  // namespace
