// Whole compiles through the code generator's start: records copied in register pieces up to 12
// bytes and by the block move above, the 6-byte real as a 4-byte and a 2-byte piece, reals from
// constants (FLD1 and FSTP for 1.0, words through a cleared register for 0.0) and through the x87;
// in unicorn the destinations hold the source's bytes.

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
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

using byte_patterns::Hex;
using byte_patterns::Matches;

Symbol* TargetNamed(const Body& body, const char* name) {
    for (const BodyFix& f : body.fixes)
        if (f.target && std::strcmp(f.target->name, name) == 0) return f.target;
    return nullptr;
}

constexpr const char* kStructureUnit =
    "unit U; interface\n"
    "type R12 = record A, B, C: Integer end; R13 = packed record A, B, C: Integer; D: Byte end;\n"
    "var A12, B12: R12; A13, B13: R13; X48, Y48: Real48; D, E: Double; T: Extended; S: Single;\n"
    "implementation\n"
    "procedure Copy12; begin A12 := B12 end;\n"
    "procedure Copy13; begin A13 := B13 end;\n"
    "procedure Copy48; begin X48 := Y48 end;\n"
    "procedure One; begin D := 1.0 end;\n"
    "procedure Zero; begin D := 0.0 end;\n"
    "procedure Words; begin T := 2.5; S := -0.75 end;\n"
    "procedure CopyD; begin D := E end;\n"
    "procedure Sum; begin D := E + D end;\n"
    "end.";

class StructureAssignmentCompiledTest : public CompiledBodiesTest {};

TEST_F(StructureAssignmentCompiledTest, CopiesAndRealStoresTakeTheirShortForms) {
    Source("U", kStructureUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
    } rows[] = {
        // Three 4-byte pieces through EAX.
        {"Copy12",
         "8B 05 ?? ?? ?? ?? 89 05 ?? ?? ?? ?? 8B 05 ?? ?? ?? ?? 89 05 ?? ?? ?? ?? 8B 05 ?? ?? ?? ?? 89 05 ?? ?? "
         "?? ?? C3"},
        // A 4-byte and a 2-byte piece.
        {"Copy48", "8B 05 ?? ?? ?? ?? 89 05 ?? ?? ?? ?? 66 8B 05 ?? ?? ?? ?? 66 89 05 ?? ?? ?? ?? C3"},
        // FLD1; FSTP QWORD PTR [D]; FWAIT.
        {"One", "D9 E8 DD 1D ?? ?? ?? ?? 9B C3"},
        // XOR EAX, EAX and both words from it.
        {"Zero", "33 C0 89 05 ?? ?? ?? ?? 89 05 ?? ?? ?? ?? C3"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine << " got no code";
        EXPECT_TRUE(Matches(bodies[row.routine].code, row.code))
            << row.routine << ": " << Hex(bodies[row.routine].code);
    }
    // 13 bytes: the block move, three dwords and a byte.
    ASSERT_TRUE(bodies.count("Copy13"));
    EXPECT_NE(Hex(bodies["Copy13"].code).find("A5 A5 A5 A4"), std::string::npos) << Hex(bodies["Copy13"].code);
}

TEST_F(StructureAssignmentCompiledTest, DestinationsHoldTheSourceBytes) {
    Source("U", kStructureUnit);
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    auto run = [&](const char* routine, const std::vector<std::pair<const char*, std::vector<std::uint8_t>>>& in,
                   const char* out, std::size_t n) {
        X86Emulator m;
        const Body& body = bodies[routine];
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        std::vector<std::uint8_t> fill(n, 0xEE);
        Symbol* o = TargetNamed(body, out);
        if (!o) return std::vector<std::uint8_t>{};
        m.Write(m.AddressOf(o), fill.data(), n);
        for (const auto& [name, bytes] : in)
            if (Symbol* s = TargetNamed(body, name)) m.Write(m.AddressOf(s), bytes.data(), bytes.size());
        m.Call({});
        EXPECT_EQ(m.error, "") << routine;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << routine;
        return m.Read(m.AddressOf(o), n);
    };
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    std::vector<std::uint8_t> src16;
    for (int i = 0; i < 16; ++i) src16.push_back(static_cast<std::uint8_t>(0x11 * (i + 1)));
    auto prefix = [&](std::size_t n, std::size_t keep) {
        std::vector<std::uint8_t> v(src16.begin(), src16.begin() + static_cast<std::ptrdiff_t>(keep));
        v.resize(n, 0xEE);
        return v;
    };
    // The copies move exactly their size: the byte after stays.
    EXPECT_EQ(run("Copy12", {{"B12", src16}}, "A12", 13), prefix(13, 12));
    EXPECT_EQ(run("Copy13", {{"B13", src16}}, "A13", 14), prefix(14, 13));
    EXPECT_EQ(run("Copy48", {{"Y48", src16}}, "X48", 7), prefix(7, 6));
    auto doubleBytes = [](double v) {
        std::vector<std::uint8_t> b(8);
        std::memcpy(b.data(), &v, 8);
        return b;
    };
    EXPECT_EQ(run("One", {}, "D", 8), doubleBytes(1.0));
    EXPECT_EQ(run("Zero", {}, "D", 8), doubleBytes(0.0));
    EXPECT_EQ(run("CopyD", {{"E", doubleBytes(-3.25)}}, "D", 8), doubleBytes(-3.25));
    EXPECT_EQ(run("Sum", {{"E", doubleBytes(1.5)}, {"D", doubleBytes(40.25)}}, "D", 8), doubleBytes(41.75));
    // 2.5 as an Extended: mantissa 0xA000000000000000, exponent 0x4000; -0.75 as a Single.
    const std::vector<std::uint8_t> extended = {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40};
    EXPECT_EQ(run("Words", {}, "T", 10), extended);
    float single = -0.75f;
    std::vector<std::uint8_t> singleBytes(4);
    std::memcpy(singleBytes.data(), &single, 4);
    EXPECT_EQ(run("Words", {}, "S", 4), singleBytes);
}

// A method pointer built from an instance and a method: the instance is the data half; the code
// half is a static method's address, the entry of a virtual method's slot in the instance's table,
// or what the dynamic-method lookup answers for the instance and the method's index. The nil
// method pointer is both halves from one cleared register.
TEST_F(StructureAssignmentCompiledTest, MethodPointersTakeTheInstanceAndTheMethodsCode) {
    EXPECT_EQ(x86::loadMethodAddress, x86::LoadMethodAddress);
    Source("System",
           "unit System; interface type TObject = class end; IInterface = interface end; "
           "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS
           "procedure _FindDynaInst; procedure _FindDynaClass; "
           "implementation " QX_TEST_HELPER_BODIES
           "procedure _FindDynaInst; begin end; procedure _FindDynaClass; begin end; end.");
    Source("U",
           "unit U; interface type TC = class procedure M; procedure V1; virtual; procedure V2; virtual;\n"
           "  procedure D; dynamic; end; TP = procedure of object;\n"
           "var C: TC; P: TP; implementation procedure TC.M; begin end; procedure TC.V1; begin end;\n"
           "procedure TC.V2; begin end; procedure TC.D; begin end;\n"
           "procedure Build; begin P := C.M end; procedure BuildV1; begin P := C.V1 end;\n"
           "procedure BuildV2; begin P := C.V2 end; procedure BuildD; begin P := C.D end;\n"
           "procedure Clear; begin P := nil end; end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"Build", "BuildV1", "BuildV2", "BuildD", "Clear"})
        ASSERT_TRUE(bodies.count(r) && !bodies[r].code.empty()) << r << " got no code";
    // XOR EAX, EAX; MOV [P], EAX; MOV [P+4], EAX.
    EXPECT_TRUE(Matches(bodies["Clear"].code, "33 C0 89 05 ?? ?? ?? ?? 89 05 ?? ?? ?? ?? C3"))
        << Hex(bodies["Clear"].code);
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    constexpr std::uint32_t kInstance = X86Emulator::kDataBase + 0x4000;
    constexpr std::uint32_t kTable = X86Emulator::kDataBase + 0x5000;
    struct Halves {
        std::uint32_t code = 0, data = 0, target = 0;
        std::vector<X86Emulator::HelperCall> calls;
    };
    auto run = [&](const char* routine, const char* method) {
        Halves h;
        X86Emulator m;
        const Body& body = bodies[routine];
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        // The instance's first word is its table; the table's words are marked by their index,
        // from 16 words before it on.
        m.Write(kInstance, &kTable, 4);
        for (std::uint32_t i = 0; i < 32; ++i) {
            std::uint32_t word = 0xC0DE0000 + i;
            m.Write(kTable - 64 + 4 * i, &word, 4);
        }
        m.behaviours["@FindDynaInst"] = [](X86Emulator::HelperState& st) {
            st.eax = 0xD00D0000 + (st.edx & 0xFFFF);
            st.ecx = st.edx = 0xBAD;
        };
        Symbol* c = TargetNamed(body, "C");
        Symbol* p = TargetNamed(body, "P");
        if (!c || !p) return h;
        m.Write(m.AddressOf(c), &kInstance, 4);
        Symbol* target = method ? TargetNamed(body, method) : nullptr;
        if (target) h.target = m.AddressOf(target);
        m.Call({});
        EXPECT_EQ(m.error, "") << routine;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << routine;
        std::vector<std::uint8_t> bytes = m.Read(m.AddressOf(p), 8);
        std::memcpy(&h.code, bytes.data(), 4);
        std::memcpy(&h.data, bytes.data() + 4, 4);
        h.calls = m.calls;
        return h;
    };
    Halves fixed = run("Build", "M");
    EXPECT_EQ(fixed.data, kInstance);
    ASSERT_NE(fixed.target, 0u) << Hex(bodies["Build"].code);
    EXPECT_EQ(fixed.code, fixed.target);
    EXPECT_TRUE(fixed.calls.empty());
    // Two virtual methods: adjacent slots of the instance's table (the table's layout puts them
    // where it does; the words around the table's address are all marked).
    Halves v1 = run("BuildV1", nullptr);
    Halves v2 = run("BuildV2", nullptr);
    EXPECT_EQ(v1.data, kInstance);
    EXPECT_EQ(v2.data, kInstance);
    EXPECT_GE(v1.code, 0xC0DE0000u) << Hex(bodies["BuildV1"].code);
    EXPECT_LT(v1.code, 0xC0DE0020u) << Hex(bodies["BuildV1"].code);
    EXPECT_EQ(v2.code, v1.code + 1) << Hex(bodies["BuildV2"].code);
    // The dynamic lookup with the instance in EAX and the method's index in DX.
    Halves dyn = run("BuildD", nullptr);
    EXPECT_EQ(dyn.data, kInstance);
    ASSERT_EQ(dyn.calls.size(), 1u) << Hex(bodies["BuildD"].code);
    EXPECT_EQ(dyn.calls[0].name, "@FindDynaInst");
    EXPECT_EQ(dyn.calls[0].eax, kInstance);
    EXPECT_EQ(dyn.code, 0xD00D0000 + (dyn.calls[0].edx & 0xFFFF));
    // MOV DX, index: 66 BA.
    EXPECT_NE(Hex(bodies["BuildD"].code).find("66 BA"), std::string::npos) << Hex(bodies["BuildD"].code);
}

// Sets combined with the destination itself: register-sized ones by one OR, AND or NOT and AND on
// the variable (no load and store of the result), a single element by BTS, larger sets through
// the set helper with the destination's address; the values in unicorn against C++.
TEST_F(StructureAssignmentCompiledTest, SetsAreCombinedInPlace) {
    Source("System",
           "unit System; interface type TObject = class end; IInterface = interface end; "
           "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS
           "procedure _setunion; procedure _setintersect; procedure _setsub; "
           "implementation " QX_TEST_HELPER_BODIES
           "procedure _setunion; begin end; procedure _setintersect; begin end; procedure _setsub; begin end; end.");
    Source("U",
           "unit U; interface type TS = set of 0..31; TB = set of Byte;\n"
           "var S, T: TS; B, C: TB; X: Integer; implementation\n"
           "procedure Union; begin S := S + T end;\n"
           "procedure Diff; begin S := S - T end;\n"
           "procedure Swapped; begin S := T * S end;\n"
           "procedure Element; begin S := S + [X] end;\n"
           "procedure Big; begin B := C + B end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        const char* code;
        std::uint32_t (*expect)(std::uint32_t s, std::uint32_t t, std::uint32_t x);
    } rows[] = {
        // MOV EAX, [T] (A1); OR [S], EAX.
        {"Union", "A1 ?? ?? ?? ?? 09 05 ?? ?? ?? ?? C3",
         [](std::uint32_t s, std::uint32_t t, std::uint32_t) { return s | t; }},
        // NOT EAX; AND [S], EAX.
        {"Diff", "A1 ?? ?? ?? ?? F7 D0 21 05 ?? ?? ?? ?? C3",
         [](std::uint32_t s, std::uint32_t t, std::uint32_t) { return s & ~t; }},
        {"Swapped", "A1 ?? ?? ?? ?? 21 05 ?? ?? ?? ?? C3",
         [](std::uint32_t s, std::uint32_t t, std::uint32_t) { return s & t; }},
        {"Element", nullptr, [](std::uint32_t s, std::uint32_t, std::uint32_t x) { return s | (1u << x); }},
    };
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const std::uint32_t values[][3] = {{0x0F0F0F0F, 0x00FF00FF, 0}, {0, 0xFFFFFFFF, 31}, {0x80000001, 0x80000000, 17}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        ASSERT_TRUE(bodies.count(row.routine)) << "no code";
        const Body& body = bodies[row.routine];
        if (row.code) EXPECT_TRUE(Matches(body.code, row.code)) << Hex(body.code);
        for (const auto& v : values) {
            X86Emulator m;
            std::vector<X86Emulator::Fix> fixes;
            for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
            m.Place(body.routine, X86Emulator::kCodeBase);
            m.Load(body.code, fixes);
            const char* names[] = {"S", "T", "X"};
            for (int i = 0; i < 3; ++i)
                if (Symbol* sym = TargetNamed(body, names[i])) m.Write(m.AddressOf(sym), &v[i], 4);
            m.Call({});
            EXPECT_EQ(m.error, "");
            std::uint32_t got = 0;
            std::vector<std::uint8_t> bytes = m.Read(m.AddressOf(TargetNamed(body, "S")), 4);
            std::memcpy(&got, bytes.data(), 4);
            EXPECT_EQ(got, row.expect(v[0], v[1], v[2])) << std::hex << v[0] << " " << v[1] << " " << v[2];
        }
    }
    // The 32-byte set: the helper with EAX = @B (the destination, though it is the right operand),
    // EDX = @C and the size in CL.
    ASSERT_TRUE(bodies.count("Big"));
    const Body& big = bodies["Big"];
    X86Emulator m;
    std::vector<X86Emulator::Fix> fixes;
    for (const BodyFix& f : big.fixes) fixes.push_back({f.offset, f.kind, f.target});
    m.Place(big.routine, X86Emulator::kCodeBase);
    m.Load(big.code, fixes);
    m.Call({});
    EXPECT_EQ(m.error, "");
    ASSERT_EQ(m.calls.size(), 1u) << Hex(big.code);
    EXPECT_EQ(m.calls[0].name, "@setunion");
    EXPECT_EQ(m.calls[0].eax, m.AddressOf(TargetNamed(big, "B")));
    EXPECT_EQ(m.calls[0].edx, m.AddressOf(TargetNamed(big, "C")));
    EXPECT_EQ(m.calls[0].ecx & 0xFF, 32u);
}

// Conversions between Single, Double and Extended above a value: it is rounded once, to the
// narrowest kind among them, unless the store into the destination does that rounding itself; in
// unicorn the results equal C++'s single rounding.
TEST_F(StructureAssignmentCompiledTest, RealConversionChainsRoundOnceToTheNarrowestKind) {
    Source("U",
           "unit U; interface var D: Double; E: Extended; S: Single; implementation\n"
           "procedure ToSingle; begin S := Double(E) end;\n"
           "procedure ThroughSingle; begin D := Extended(Single(E)) end;\n"
           "procedure BackToExtended; begin E := Double(Single(E)) end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (const char* r : {"ToSingle", "ThroughSingle", "BackToExtended"})
        ASSERT_TRUE(bodies.count(r)) << r << " got no code";
    // FLD TBYTE [E]; FSTP DWORD [S]; FWAIT: no Double on the way.
    EXPECT_TRUE(Matches(bodies["ToSingle"].code, "DB 2D ?? ?? ?? ?? D9 1D ?? ?? ?? ?? 9B C3"))
        << Hex(bodies["ToSingle"].code);
    // One Single temporary (FSTP DWORD [ESP]), no Double one.
    std::string through = Hex(bodies["ThroughSingle"].code);
    EXPECT_NE(through.find("D9 1C 24"), std::string::npos) << through;
    EXPECT_EQ(through.find("DD 5C 24"), std::string::npos) << through;
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    auto run = [&](const char* routine, long double e, const char* out, std::size_t n) {
        X86Emulator m;
        const Body& body = bodies[routine];
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        std::uint8_t bytes[16] = {};
        std::memcpy(bytes, &e, 10);
        if (Symbol* s = TargetNamed(body, "E")) m.Write(m.AddressOf(s), bytes, 10);
        m.Call({});
        EXPECT_EQ(m.error, "") << routine;
        Symbol* o = TargetNamed(body, out);
        return o ? m.Read(m.AddressOf(o), n) : std::vector<std::uint8_t>{};
    };
    auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    for (long double e : {1.0L / 3.0L, -123456.789L, 1.0e30L, 2.0L / 7.0L}) {
        float single = static_cast<float>(e);
        EXPECT_EQ(run("ToSingle", e, "S", 4), bytesOf(&single, 4)) << static_cast<double>(e);
        double viaSingle = static_cast<double>(single);
        EXPECT_EQ(run("ThroughSingle", e, "D", 8), bytesOf(&viaSingle, 8)) << static_cast<double>(e);
        long double back = static_cast<long double>(single);
        EXPECT_EQ(run("BackToExtended", e, "E", 10), bytesOf(&back, 10)) << static_cast<double>(e);
    }
}

}  // namespace
