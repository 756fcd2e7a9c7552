// The hidden high bound of an open string or open array parameter: a statement that reaches it only
// through a type still counts it as a use of its register, and a short-string destination's
// maximum length comes from it.

#include <gtest/gtest.h>

#include "block_operations.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class HiddenLengthTest : public CodeGenTest {
protected:
    // S: an open string var parameter at [EBP+12] whose high bound H is the value parameter at
    // [EBP+8] that follows it.
    void SetUp() override {
        CodeGenTest::SetUp();
        open = NewOpenString(Std(kStdAnsiChar));
        high = Declare(kSymValParam, "H", open->arr.indexType);
        high->level = 1;
        high->value = 8;
        open->arr.indexType->typeSym = high;
        s = Declare(kSymVarParam, "S", open);
        s->level = 1;
        s->value = 12;
        x = Local("X", Std(kStdInteger), -4);
    }
    // H and X register variables: H in ESI (entry 0), X in EDI (entry 1).
    void RegisterVariables() {
        SetVarIndex(high, 0);
        SetLoc(SymNode(high), kESI);
        SetVarIndex(x, 1);
        SetLoc(SymNode(x), kEDI);
        varTab[0] = {high, RegBit(kESI), 0};
        varTab[1] = {x, RegBit(kEDI), 0};
        varCnt = 2;
    }
    TypeRecord* open = nullptr;
    Symbol* high = nullptr;
    Symbol* s = nullptr;
    Symbol* x = nullptr;
};

TEST_F(HiddenLengthTest, UsesThroughATypeCountTheHiddenBound) {
    RegisterVariables();
    TypeRecord* fixed = NewStringType(21);
    Symbol* t = Global("T", fixed);
    Symbol* a = Global("A", NewAnsiStringType());
    Node* loop = MakeLoopStmt(kNodeWhile, 1, MakeOp(kNodeAdd, Std(kStdInteger), SymNode(x), SymNode(high)));
    struct Case {
        const char* what;
        Node* tree;
        std::int32_t esi, edi;
    };
    const Case cases[] = {
        {"assignment to the open string", MakeStatement(37, SymNode(s), SymNode(t)), 1, 0},
        {"assignment to a declared string", MakeStatement(37, SymNode(t), SymNode(s)), 0, 0},
        {"concatenation into the open string", MakeOp(148, open, SymNode(t), SymNode(x)), 1, 1},
        {"cast of the open string to a long string", MakeOp(kNodeConvert, NewAnsiStringType(), SymNode(s), nullptr), 1,
         0},
        {"cast of a long string to a long string", MakeOp(kNodeConvert, NewAnsiStringType(), SymNode(a), nullptr), 0,
         0},
        {"range check against the open bound", MakeOp(kNodeRangeCheck, open->arr.indexType, SymNode(x), nullptr), 1, 1},
        {"range check against a static range",
         MakeOp(kNodeRangeCheck, NewSubrangeType(Std(kStdInteger), 0, 9), SymNode(x), nullptr), 0, 1},
        {"break out of a loop that uses both", MakeStatement(191, loop, nullptr), 0, 0},
        {"continue of a loop that uses both", MakeStatement(192, loop, nullptr), 0, 0},
    };
    for (const Case& c : cases) {
        cg.regUseCount.fill(0);
        CountVarUses(c.tree);
        EXPECT_EQ(cg.regUseCount[kESI], c.esi) << c.what;
        EXPECT_EQ(cg.regUseCount[kEDI], c.edi) << c.what;
        EXPECT_EQ(TreeUsesVarLoc(c.tree, kESI), c.esi != 0) << c.what;
    }
}

TEST_F(HiddenLengthTest, DyingHiddenBoundIsFreedAfterItsTypeUse) {
    RegisterVariables();
    Node* stmt = MakeStatement(37, SymNode(s), SymNode(Global("T", NewStringType(21))));
    SetVarSets(stmt, {0x1, 0x1, 0x0});
    BeginStatement(stmt);
    EXPECT_EQ(cg.regUseCount[kESI], 1);
    UncountVarUse(kESI);
    EXPECT_TRUE(cg.freeRegs & RegBit(kESI));
}

TEST_F(HiddenLengthTest, MaximumLengthIntoEcx) {
    struct Case {
        const char* what;
        Node* destination;
        const char* bytes;
    };
    const Case cases[] = {
        {"declared string[20]", SymNode(Global("T", NewStringType(21))), "B1 14"},
        {"declared string[1]", SymNode(Global("U", NewStringType(2))), "B1 01"},
        {"open string: its high bound", SymNode(s), "8B 4D 08"},
    };
    for (const Case& c : cases) {
        StartRoutine();
        EXPECT_EQ(LoadMaxLen(c.destination), kECX) << c.what;
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.what;
        EXPECT_FALSE(cg.freeRegs & RegBit(kECX)) << c.what;
    }
}

}  // namespace
