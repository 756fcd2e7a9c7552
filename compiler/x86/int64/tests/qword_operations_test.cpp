// The bytes of the Int64 forms chosen for size: the constant forms of the logic operators and of
// subtraction, the half moves of shifts by 32, the comparisons that the carry decides alone, the
// sign pre-test of mixed signedness, and the run-time routine each multiplicative kind calls.

#include <gtest/gtest.h>

#include <string>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "qword_operands.h"
#include "qword_operations.h"
#include "register_moves.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class QWordBytesTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        a = Global("A", Std(kStdInt64));
        u = Global("U", Std(kStdUInt64));
    }
    Node* Op(int kind, TypeRecord* type, Node* l, Node* r) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), type, l, r);
        SetNeed(n, TrsAtLeastTwoGRegs(TrsBinopGRegs(NeedOf(l), r ? NeedOf(r) : 0)));
        return n;
    }
    // The text of the code of the node after the load of A into a pair.
    std::string AfterLoad(Node* n) {
        Restart();
        x86::GenBinopQWord(Op(x86::kNodeOrQWord, Std(kStdInt64), SymNode(a), MakeLongConst(Std(kStdInt64), 0)), 0);
        std::string load = HexOf(Emitted());
        Restart();
        GenNode(n, cg.allRegs);
        std::string all = HexOf(Emitted());
        if (all.compare(0, load.size(), load) != 0) return "no load: " + all;
        std::string rest = all.substr(load.size());
        return rest.empty() ? rest : rest.substr(1);
    }
    Node* C(std::int64_t v) { return MakeLongConst(Std(kStdInt64), v); }

    Symbol* a = nullptr;
    Symbol* u = nullptr;
};

TEST_F(QWordBytesTest, ConstantOperandsTakeTheirShortestForms) {
    const struct {
        int kind;
        std::int64_t value;
        const char* bytes;
    } cases[] = {
        {x86::kNodeXorQWord, 0, "81 F0 00 00 00 00 81 F2 00 00 00 00"},  // xor always, 81 /6
        {x86::kNodeAndQWord, -1, ""},                                    // and -1: nothing
        {x86::kNodeAndQWord, 0, "33 C0 33 D2"},                          // and 0 clears both halves
        {x86::kNodeOrQWord, 0, ""},                                      // or 0: nothing
        {x86::kNodeSubQWord, 1, "83 E8 01 83 DA 00"},                    // sub low, 1; sbb high, 0
        {x86::kNodeSubQWord, 0x100000000ll, "4A"},                       // dec high only
        {x86::kNodeAddQWord, 0x500000000ll, "83 C2 05"},                 // add high only
        {x86::kNodeAddQWord, 0x1000, "05 00 10 00 00 83 D2 00"},         // EAX short form, then adc
    };
    for (const auto& c : cases)
        EXPECT_EQ(AfterLoad(Op(c.kind, Std(kStdInt64), SymNode(a), C(c.value))), c.bytes) << c.kind << " " << c.value;
}

TEST_F(QWordBytesTest, ShiftsFromThirtyTwoMoveHalvesWithoutAShift) {
    for (int n : {32, 33}) {
        Restart();
        GenNode(Op(x86::kNodeShlQWord, Std(kStdInt64), SymNode(a), Int(n)), cg.allRegs);
        std::string text = HexOf(Emitted());
        // mov edx, [A]; (add edx, edx for 33); xor eax, eax.
        EXPECT_EQ(text.substr(0, 5), "8B 15") << text;
        EXPECT_EQ(text.substr(text.size() - 5), "33 C0") << text;
        EXPECT_EQ(text.find("0F A4"), std::string::npos) << text;
        EXPECT_EQ(text.find("C1"), std::string::npos) << text;
        EXPECT_EQ(text.size(), n == 32 ? 23u : 29u) << text;
    }
}

TEST_F(QWordBytesTest, AnUnsignedAgainstANegativeConstantIsDecidedByTheClearedCarry) {
    const struct {
        int kind;
        const char* bytes;
    } cases[] = {
        {x86::kNodeEqQWord, "F8 0F 92 C0"},  // clc; setb: false
        {x86::kNodeGtQWord, "F8 0F 93 C0"},  // clc; setae: true
        {x86::kNodeLeQWord, "F8 0F 92 C0"},
        {x86::kNodeNeQWord, "F8 0F 93 C0"},
    };
    for (const auto& c : cases) {
        Restart();
        GenNode(Op(c.kind, Std(kStdBoolean), SymNode(u), C(-5)), cg.allRegs);
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.kind;
    }
}

TEST_F(QWordBytesTest, ASignedLeftAgainstAnUnsignedRightIsPreTestedForItsSign) {
    Restart();
    GenNode(Op(x86::kNodeLtQWord, Std(kStdBoolean), SymNode(a), SymNode(u)), cg.allRegs);
    // test high, high; stc; (js out, settled by the branch optimiser) ahead of the compare of the
    // high halves.
    std::string text = HexOf(Emitted());
    std::size_t pre = text.find("85 D2 F9");
    EXPECT_NE(pre, std::string::npos) << text;
    EXPECT_LT(pre, text.find("3B 15")) << text;
    Restart();
    GenNode(Op(x86::kNodeEqQWord, Std(kStdBoolean), SymNode(a), SymNode(u)), cg.allRegs);
    EXPECT_NE(HexOf(Emitted()).find("F7 C2 00 00 00 80"), std::string::npos) << HexOf(Emitted());
}

TEST_F(QWordBytesTest, EachMultiplicativeKindCallsItsRoutine) {
    const struct {
        int kind;
        int slot;
        bool check;
        const char* routine;
    } cases[] = {
        {x86::kNodeDivQWord, kStdInt64, false, "@_lldiv"},   {x86::kNodeDivQWord, kStdInt64, true, "@_lldivo"},
        {x86::kNodeDivQWord, kStdUInt64, false, "@_lludiv"}, {x86::kNodeDivQWord, kStdUInt64, true, "@_lludiv"},
        {x86::kNodeModQWord, kStdInt64, false, "@_llmod"},   {x86::kNodeModQWord, kStdInt64, true, "@_llmodo"},
        {x86::kNodeModQWord, kStdUInt64, true, "@_llumod"},  {x86::kNodeMulQWord, kStdInt64, false, "@_llmul"},
        {x86::kNodeMulQWord, kStdUInt64, false, "@_llmul"},  {x86::kNodeMulQWord, kStdInt64, true, "@_llmulo"},
        {x86::kNodeMulQWord, kStdUInt64, true, "@_llumulo"},
    };
    for (const auto& c : cases) {
        Restart();
        a->type = Std(c.slot);
        Node* n = Op(c.kind, Std(c.slot), SymNode(a), SymNode(a));
        if (c.check) n->nodeFlags |= kNodeOverflowCheck;
        std::int32_t depth = cg.stackAdjust;
        GenNode(n, cg.allRegs);
        EXPECT_EQ(cg.stackAdjust, depth) << "the routine removes its argument";
        EXPECT_EQ(LocOf(n), kLocPairEdxEax);
        bool called = false;
        for (const Fix& f : EmittedFixes())
            if (f.target && std::string(f.target->name) == c.routine) called = true;
        EXPECT_TRUE(called) << c.routine;
    }
}

TEST_F(QWordBytesTest, ANonConstantIncrementIsAnInternalError) {
    Node* n = MakeStatement(x86::kNodeIncQWord, SymNode(a), SymNode(a));
    n->type = VoidType();
    EXPECT_NE(FailureOf([&] { GenNode(n, 0); }).find("F2084"), std::string::npos);
}

}  // namespace
