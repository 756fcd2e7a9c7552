// Concatenations and Variant operators as their helper calls: a chain becomes one call with every
// piece (pushed in source order for strings, right to left for dynamic arrays), two pieces one
// three-operand call, short strings a copy and an append into a temporary, and a Variant operator
// a copy of its operand into a temporary and the operator's helper on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls_fixture.h"
#include "codegen_state.h"
#include "concat.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class ConcatTest : public CallsTest {
public:
    Node* Cat(int kind, TypeRecord* t, Node* a, Node* b) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), t, a, b);
        SetNeed(n, TrsMarkCall(TrsMax(NeedOf(a), b ? NeedOf(b) : 0)));
        return n;
    }
    // The data symbols the code names, in the order of their fixups.
    std::vector<Symbol*> DataNamed() const {
        std::vector<Symbol*> out;
        for (const Fix& f : EmittedFixes())
            if (f.kind == 4) out.push_back(f.target);
        return out;
    }
};

TEST_F(ConcatTest, AChainOfLongStringsIsOneCallWithEveryPieceInSourceOrder) {
    TypeRecord* u = NewUnicodeStringType();
    Symbol* s[4] = {Global("a", u), Global("b", u), Global("c", u), Global("d", u)};
    Symbol* dest = Global("dest", u);
    Node* chain =
        Cat(x86::kNodeConcatLStr, u,
            Cat(x86::kNodeConcatLStr, u, Cat(x86::kNodeConcatLStr, u, SymNode(s[0]), SymNode(s[1])), SymNode(s[2])),
            SymNode(s[3]));
    x86::GenLStrCatInto(SymNode(dest), chain);
    EXPECT_EQ(HexOf(Emitted()),
              "FF 35 00 00 00 00 FF 35 00 00 00 00 FF 35 00 00 00 00 FF 35 00 00 00 00 B8 00 00 00 00 "
              "BA 04 00 00 00 E8 00 00 00 00");
    std::vector<Symbol*> named = DataNamed();
    ASSERT_EQ(named.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(named[static_cast<std::size_t>(k)], s[k]);
    EXPECT_EQ(named[4], dest);
    EXPECT_EQ(CalledNames(), std::vector<std::string>{"@UStrCatN"});
    // The helper removes the pieces itself.
    EXPECT_EQ(cg.stackAdjust, 0);
}

TEST_F(ConcatTest, TwoLongStringsAreOneThreeOperandCall) {
    struct Case {
        const char* name;
        TypeRecord* type;
        const char* helper;
    } cases[] = {
        {"UnicodeString", NewUnicodeStringType(), "@UStrCat3"},
        {"AnsiString", NewAnsiStringType(), "@LStrCat3"},
    };
    for (const Case& k : cases) {
        Restart();
        Symbol* a = Global("a", k.type);
        Symbol* b = Global("b", k.type);
        Symbol* dest = Global("dest", k.type);
        x86::GenLStrCatInto(SymNode(dest), Cat(x86::kNodeConcatLStr, k.type, SymNode(a), SymNode(b)));
        EXPECT_EQ(CalledNames(), std::vector<std::string>{k.helper}) << k.name;
        // EAX = the destination's address, EDX = a, ECX = b, in whichever order the needs give.
        std::string hex = HexOf(Emitted());
        EXPECT_NE(hex.find("B8 00 00 00 00"), std::string::npos) << k.name << ": " << hex;
        EXPECT_NE(hex.find("8B 15 00 00 00 00"), std::string::npos) << k.name << ": " << hex;
        EXPECT_NE(hex.find("8B 0D 00 00 00 00"), std::string::npos) << k.name << ": " << hex;
    }
}

TEST_F(ConcatTest, AChainOfDynamicArraysIsPushedRightToLeftWithItsAddress) {
    TypeRecord* d = NewDynamicArrayType(Std(kStdInteger));
    DeclareType("TInts", d);
    Symbol* s[3] = {Global("a", d), Global("b", d), Global("c", d)};
    Symbol* dest = Global("dest", d);
    Node* chain =
        Cat(x86::kNodeConcatDynArray, d, Cat(x86::kNodeConcatDynArray, d, SymNode(s[0]), SymNode(s[1])), SymNode(s[2]));
    x86::GenDynArrayCatInto(SymNode(dest), chain);
    std::string hex = HexOf(Emitted());
    EXPECT_EQ(hex.substr(0, 3 * 18 + 2), "FF 35 00 00 00 00 FF 35 00 00 00 00 FF 35 00 00 00 00 54") << hex;
    EXPECT_NE(hex.find("BA 03 00 00 00"), std::string::npos) << hex;
    EXPECT_EQ(hex.substr(hex.size() - 23), "E8 00 00 00 00 83 C4 0C") << hex;
    std::vector<Symbol*> named = DataNamed();
    ASSERT_GE(named.size(), 3u);
    EXPECT_EQ(named[0], s[2]);
    EXPECT_EQ(named[1], s[1]);
    EXPECT_EQ(named[2], s[0]);
    EXPECT_EQ(CalledNames(), std::vector<std::string>{"@DynArrayCatN"});
    EXPECT_EQ(cg.stackAdjust, 0);
}

TEST_F(ConcatTest, WithoutADestinationTheConcatenationFillsAFreshTemporary) {
    TypeRecord* u = NewUnicodeStringType();
    Node* node = Cat(x86::kNodeConcatLStr, u, Var("s", u), Var("t", u));
    GenNode(node, cg.allRegs);
    EXPECT_EQ(node->kind, kNodeEmpty);
    EXPECT_EQ(LocOf(node), kLocFrame);
    EXPECT_LT(DispOf(node), 0);
    EXPECT_EQ(CalledNames(), std::vector<std::string>{"@UStrCat3"});
    // The destination passed is the temporary: LEA EAX, [EBP + disp].
    EXPECT_NE(HexOf(Emitted()).find("8D 45"), std::string::npos) << HexOf(Emitted());
}

TEST_F(ConcatTest, ShortStringsAreCopiedAndAppendedInATemporary) {
    TypeRecord* s255 = NewStringType(256);
    TypeRecord* s20 = NewStringType(21);
    struct Case {
        const char* name;
        TypeRecord* type;
        std::vector<std::string> helpers;
    } cases[] = {
        {"string", s255, {"@pstrcpy", "@pstrcat"}},
        {"string[20]", s20, {"@pstrcpy", "@pstrncat"}},
    };
    for (const Case& k : cases) {
        Restart();
        Node* node = Cat(x86::kNodeConcatStr, k.type, Var("a", k.type), Var("b", k.type));
        GenNode(node, cg.allRegs);
        EXPECT_EQ(CalledNames(), k.helpers) << k.name;
        EXPECT_EQ(node->kind, kNodeEmpty) << k.name;
    }
}

TEST_F(ConcatTest, VariantOperatorsWorkOnACopyInATemporary) {
    TypeRecord* v = NewVariantType(0);
    struct Case {
        const char* name;
        int kind;
        bool unary;
        std::vector<std::string> helpers;
    } cases[] = {
        {"negation", 161, true, {"@VarCopy", "@VarNeg"}},
        {"addition", 151, false, {"@VarCopy", "@VarAdd"}},
    };
    for (const Case& k : cases) {
        Restart();
        Node* node = Cat(k.kind, v, Var("w", v), k.unary ? nullptr : Var("x", v));
        if (k.unary) SetNeed(node, TrsMarkCall(0));
        GenNode(node, cg.allRegs);
        EXPECT_EQ(CalledNames(), k.helpers) << k.name;
        EXPECT_EQ(node->kind, kNodeEmpty) << k.name;
    }
    Restart();
    Node* inPlace = Cat(x86::kNodeAsgSubVar, v, Var("w", v), Var("x", v));
    GenNode(inPlace, cg.allRegs);
    EXPECT_EQ(CalledNames(), std::vector<std::string>{"@VarSub"});
    EXPECT_STREQ(x86::VariantOpHelper(163), "@VarRDiv");
    EXPECT_EQ(x86::VariantOpHelper(164), nullptr);
}

}  // namespace
