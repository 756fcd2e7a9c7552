// Concatenation helpers as unicorn sees them called: the three-operand form with the destination's
// address in EAX and the two pieces in EDX and ECX, the chain forms with the count in EDX and the
// pieces on the stack (long strings in source order from the highest address down, dynamic arrays
// in source order upwards from the address pushed last), and the type information in ECX.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "calls_fixture.h"
#include "concat.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

class ConcatEmulatedTest : public CallsTest {
protected:
    void SetUp() override {
        CallsTest::SetUp();
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }

public:
    Node* Cat(int kind, TypeRecord* t, Node* a, Node* b) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), t, a, b);
        SetNeed(n, TrsMarkCall(TrsMax(NeedOf(a), NeedOf(b))));
        return n;
    }
    // Runs the code emitted so far with the pieces' values stored; answers the helper calls seen. The
    // emulator's stubs return without removing what the real helpers remove (helperPops bytes),
    // which the code's end makes good before its return.
    std::vector<X86Emulator::HelperCall> Run(X86Emulator& m, const std::vector<Symbol*>& pieces,
                                             std::uint8_t helperPops = 0) {
        Bytes code = Emitted();
        if (helperPops) code.insert(code.end(), {0x83, 0xC4, helperPops});
        code.push_back(0xC3);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& fx : EmittedFixes()) fixes.push_back({fx.offset, fx.kind, fx.target});
        m.Load(code, fixes);
        // Every other variable the code reads (the type information's cell) holds a marker.
        for (const Fix& fx : EmittedFixes())
            if (fx.target->name[0] != '@') m.Write(m.AddressOf(fx.target), &kMarker, 4);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::uint32_t v = 0x1000u * static_cast<std::uint32_t>(i + 1) + 0xAB;
            m.Write(m.AddressOf(pieces[i]), &v, 4);
        }
        m.Call({});
        return m.calls;
    }
    static constexpr std::uint32_t kMarker = 0x7E57;
    static std::uint32_t PieceValue(std::size_t i) { return 0x1000u * static_cast<std::uint32_t>(i + 1) + 0xAB; }
    std::uint32_t StackWord(X86Emulator& m, std::uint32_t at) {
        std::vector<std::uint8_t> b = m.Read(at, 4);
        std::uint32_t w;
        std::memcpy(&w, b.data(), 4);
        return w;
    }
};

TEST_F(ConcatEmulatedTest, TwoPiecesGoToTheThreeOperandHelperInEdxAndEcx) {
    TypeRecord* u = NewUnicodeStringType();
    std::vector<Symbol*> pieces = {Global("a", u), Global("b", u)};
    Symbol* dest = Global("dest", u);
    x86::GenLStrCatInto(SymNode(dest), Cat(x86::kNodeConcatLStr, u, SymNode(pieces[0]), SymNode(pieces[1])));
    X86Emulator m;
    std::vector<X86Emulator::HelperCall> calls = Run(m, pieces);
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "@UStrCat3");
    EXPECT_EQ(calls[0].eax, m.AddressOf(dest));
    EXPECT_EQ(calls[0].edx, PieceValue(0));
    EXPECT_EQ(calls[0].ecx, PieceValue(1));
}

TEST_F(ConcatEmulatedTest, ChainsPassTheirCountAndEveryPieceOnTheStack) {
    TypeRecord* u = NewUnicodeStringType();
    std::vector<Symbol*> s = {Global("a", u), Global("b", u), Global("c", u), Global("d", u)};
    Symbol* dest = Global("dest", u);
    Node* chain =
        Cat(x86::kNodeConcatLStr, u,
            Cat(x86::kNodeConcatLStr, u, Cat(x86::kNodeConcatLStr, u, SymNode(s[0]), SymNode(s[1])), SymNode(s[2])),
            SymNode(s[3]));
    x86::GenLStrCatInto(SymNode(dest), chain);
    X86Emulator m;
    std::vector<X86Emulator::HelperCall> calls = Run(m, s, 16);
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "@UStrCatN");
    EXPECT_EQ(calls[0].eax, m.AddressOf(dest));
    EXPECT_EQ(calls[0].edx, 4u);
    // Above the return address: d, c, b, a (a pushed first).
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(StackWord(m, calls[0].esp + 4 + 4 * k), PieceValue(3 - k)) << k;

    Restart();
    TypeRecord* d = NewDynamicArrayType(Std(kStdInteger));
    DeclareType("TInts", d);
    std::vector<Symbol*> arrays = {Global("x", d), Global("y", d), Global("z", d)};
    Symbol* into = Global("into", d);
    Node* dyn = Cat(x86::kNodeConcatDynArray, d,
                    Cat(x86::kNodeConcatDynArray, d, SymNode(arrays[0]), SymNode(arrays[1])), SymNode(arrays[2]));
    x86::GenDynArrayCatInto(SymNode(into), dyn);
    X86Emulator m2;
    calls = Run(m2, arrays, 4);
    ASSERT_EQ(m2.error, "");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "@DynArrayCatN");
    EXPECT_EQ(calls[0].eax, m2.AddressOf(into));
    EXPECT_EQ(calls[0].edx, 3u);
    EXPECT_EQ(calls[0].ecx, kMarker);
    // The word pushed last addresses the pieces, in source order upwards.
    std::uint32_t list = StackWord(m2, calls[0].esp + 4);
    EXPECT_EQ(list, calls[0].esp + 8);
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(StackWord(m2, list + 4 * k), PieceValue(k)) << k;
}

}  // namespace
