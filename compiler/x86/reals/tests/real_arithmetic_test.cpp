// The instructions of the real operators: one load and FMUL ST(0), ST(0) for x * x, the reversed
// memory forms of an in-place subtraction on a Double, the safe division's helpers and the
// duplicated top for x / x, FCHS for negation.

#include <gtest/gtest.h>

#include <string>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "real_arithmetic.h"
#include "real_types.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class RealArithmeticTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallRealArithmetic();
        dbl = MakeRealTypeEx(kRealDouble, 0);
        x = Global("X", dbl);
        y = Global("Y", dbl);
    }
    void TearDown() override {
        compOptions.switches['U' - 'A'] = 0;
        CodeGenTest::TearDown();
    }
    Node* Op(int kind, Node* l, Node* r) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), dbl, l, r);
        SetNeed(n, 0x0001);
        return n;
    }
    // The code without the addresses' bytes, each of which the fixups fill.
    std::string Shape() {
        Bytes code = Emitted();
        std::string s;
        std::size_t k = 0;
        for (const Fix& f : EmittedFixes()) {
            Bytes part(code.begin() + static_cast<std::ptrdiff_t>(k), code.begin() + f.offset);
            s += HexOf(part) + (f.target ? std::string(" <") + f.target->name + "> " : " <?> ");
            k = static_cast<std::size_t>(f.offset) + 4;
        }
        s += HexOf(Bytes(code.begin() + static_cast<std::ptrdiff_t>(k), code.end()));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    TypeRecord* dbl = nullptr;
    Symbol* x = nullptr;
    Symbol* y = nullptr;
};

TEST_F(RealArithmeticTest, InstructionsChosenForEachShape) {
    const struct {
        const char* what;
        int kind;
        bool same;
        bool safe;
        const char* shape;
    } rows[] = {
        {"x * x", kNodeRealMul, true, false, "DD 05 <X> D8 C8"},
        {"x * y", kNodeRealMul, false, false, "DD 05 <X> DC 0D <Y>"},
        {"x - y", x86::kNodeSubReal, false, false, "DD 05 <X> DC 25 <Y>"},
        {"x / y", kNodeRealDiv, false, false, "DD 05 <X> DC 35 <Y>"},
        {"x / y safely", kNodeRealDiv, false, true, "DD 05 <X> DD 05 <Y> E8 <@FSafeDivide>"},
        {"x / x safely", kNodeRealDiv, true, true, "DD 05 <X> D9 C0 E8 <@FSafeDivide>"},
    };
    for (const auto& row : rows) {
        StartRoutine();
        cg.fpuDepth = 0;
        compOptions.switches['U' - 'A'] = row.safe ? 1 : 0;
        Node* n = Op(row.kind, SymNode(x), SymNode(row.same ? x : y));
        GenNode(n, cg.allRegs);
        EXPECT_EQ(LocOf(n), kLocFpuTop) << row.what;
        EXPECT_EQ(cg.fpuDepth, 1) << row.what;
        EXPECT_EQ(Shape(), row.shape) << row.what;
    }
}

TEST_F(RealArithmeticTest, InPlaceSubtractionOnADoubleUsesTheReversedMemoryForm) {
    // x := x - y: FLD y; FSUBR x; FSTP x; FWAIT.
    Node* n = MakeStatement(x86::kNodeAsgAddReal + 1, SymNode(x), SymNode(y));
    GenNode(n, cg.allRegs);
    EXPECT_EQ(Shape(), "DD 05 <Y> DC 2D <X> DD 1D <X> 9B");
    EXPECT_EQ(cg.fpuDepth, 0);
}

TEST_F(RealArithmeticTest, NegationIsFchsAfterTheLoad) {
    Node* n = MakeOp(x86::kNodeNegReal, dbl, SymNode(x), nullptr);
    GenNode(n, cg.allRegs);
    EXPECT_EQ(Shape(), "DD 05 <X> D9 E0");
    EXPECT_EQ(LocOf(n), kLocFpuTop);
}

}  // namespace
