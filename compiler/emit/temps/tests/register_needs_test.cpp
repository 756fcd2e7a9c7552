// The need words the handlers give compiled statements.

#include <gtest/gtest.h>

#include "need_words.h"
#include "temp_fields.h"
#include "temps_fixture.h"
#include "tree_nodes.h"

namespace {

struct NeedCase {
    const char* statement;
    int kind;              // the node looked at
    int minG;              // at least this many general registers
    int minF;              // and floating-point slots
    NeedWord registers;    // these registers needed
    NeedWord noRegisters;  // and none of these
};

TEST_F(TempsTest, OperatorsNeedTheirInstructionsRegisters) {
    const NeedCase cases[] = {
        {"x := y div 8", 45, 1, 0, 0, kNeedEAX | kNeedEDX},
        {"x := y mod 16", 46, 1, 0, 0, kNeedEAX | kNeedEDX},
        {"x := y div 10", 45, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"x := y div z", 45, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"x := y shl z", 50, 2, 0, kNeedECX, 0},
        {"x := y shr z", 51, 2, 0, kNeedECX, 0},
        {"x := y shl 3", 50, 1, 0, 0, kNeedECX},
        {"x := y + z", 42, 1, 0, 0, kNeedAllRegs},
        {"x := y - z", 43, 1, 0, 0, kNeedAllRegs},
        {"Q(x, y, z, x, y)", kNodeCall, 3, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"pv(x, y, z, x, y)", kNodeCall, 4, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"Q2(x)", kNodeCall, 1, 0, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"i := j + k", 70, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"i := j * k", 72, 0, 1, kNeedEAX | kNeedEDX | kNeedECX, 0},
        {"i := x", kNodeConvert, 1, 0, kNeedEAX | kNeedEDX, 0},
        {"r := r2 * r3", 102, 0, 1, 0, kNeedAllRegs},
    };
    for (const NeedCase& c : cases) {
        NeedWord need = 0;
        bool found = false;
        ASSERT_TRUE(Prepare(
            std::string("procedure Q(a, b, c, d, e: Integer); begin end; procedure Q2(a: Integer); "
                        "begin end; type TQ = procedure(a, b, c, d, e: Integer); "
                        "procedure P; var x, y, z: Integer; pv: TQ; i, j, k: Int64; r, r2, r3: Double; begin ") +
                c.statement + "; end;",
            "P",
            [&](Node* body) {
                if (Node* n = First(body, c.kind)) {
                    found = true;
                    need = NodeTemps(n);
                }
            }))
            << c.statement;
        ASSERT_TRUE(found) << c.statement;
        EXPECT_GE(NeedGCount(need), c.minG) << c.statement;
        EXPECT_GE(NeedFCount(need), c.minF) << c.statement;
        EXPECT_EQ(need & c.registers, c.registers) << c.statement;
        EXPECT_EQ(need & c.noRegisters, 0) << c.statement;
    }
}

TEST_F(TempsTest, ARegisterLocalTargetIsADefinitionThatNeedsNothing) {
    NeedWord need = 0, valueNeed = 0;
    StmtSets sets;
    std::uint32_t xBit = 0, yBit = 0;
    ASSERT_TRUE(Prepare("procedure P; var x, y: Integer; begin x := y + 1; end;", "P", [&](Node* body) {
        Node* assignment = First(body, kNodeAssignOrd);
        need = NodeTemps(assignment);
        valueNeed = NodeTemps(assignment->op2);
        sets = StmtSetsOf(assignment);
        xBit = 1u << SymVarNum(Local("x"));
        yBit = 1u << SymVarNum(Local("y"));
    }));
    EXPECT_EQ(sets.dDef, xBit);
    EXPECT_EQ(sets.pDef, xBit);
    EXPECT_EQ(sets.use, yBit);
    EXPECT_EQ(need, NeedAtLeastG(valueNeed, 1));
}

}  // namespace
