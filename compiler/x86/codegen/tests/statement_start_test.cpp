// Statement start: the registers of register variables that die in the statement are reused after
// their last use there; those that stay live are never freed by their uses.

#include <gtest/gtest.h>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class StatementStartTest : public CodeGenTest {
protected:
    // Register variables: X in ESI (entry 0), Y in EDI (entry 1).
    void SetUp() override {
        CodeGenTest::SetUp();
        x = Local("X", Std(kStdInteger), -4);
        y = Local("Y", Std(kStdInteger), -8);
        SetVarIndex(x, 0);
        SetVarIndex(y, 1);
        SetLoc(SymNode(x), kESI);
        SetLoc(SymNode(y), kEDI);
        varTab[0] = {x, RegBit(kESI), 0};
        varTab[1] = {y, RegBit(kEDI), 0};
        varCnt = 2;
    }
    // X + X + Y as a statement's expression, with its sets.
    Node* Statement(std::uint32_t after) {
        Node* e = Add(Add(SymNode(x), SymNode(x)), SymNode(y));
        Node* stmt = MakeStatement(kNodeAssignOrd, SymNode(y), e);
        SetVarSets(stmt, {0x3, 0x3, after});
        return stmt;
    }
    Symbol* x = nullptr;
    Symbol* y = nullptr;
};

TEST_F(StatementStartTest, DyingVariablesAreCountedAndLiveOnesKept) {
    struct Case {
        const char* what;
        std::uint32_t after;
        std::int32_t esi, edi;
    };
    const Case cases[] = {
        {"both live afterwards", 0x3, kUseForever, kUseForever},
        {"X dies here", 0x2, 2, kUseForever + 2},
        {"both die here", 0x0, 2, 2},
    };
    for (const Case& c : cases) {
        BeginStatement(Statement(c.after));
        EXPECT_EQ(cg.freeRegs, 0x0Fu) << c.what;
        EXPECT_EQ(cg.scratchRegs, 0x0Fu) << c.what;
        EXPECT_EQ(cg.regUseCount[kESI], c.esi) << c.what;
        EXPECT_EQ(cg.regUseCount[kEDI], c.edi) << c.what;
    }
    // X's last use frees ESI within the statement.
    BeginStatement(Statement(0x2));
    UncountVarUse(kESI);
    EXPECT_FALSE(cg.freeRegs & RegBit(kESI));
    UncountVarUse(kESI);
    EXPECT_TRUE(cg.freeRegs & RegBit(kESI));
    EXPECT_TRUE(cg.scratchRegs & RegBit(kESI));
}

TEST_F(StatementStartTest, TreesAreSearchedForAVariablesLocation) {
    Node* e = Add(Int(1), MakeOp(kNodeField, Std(kStdInteger), nullptr, SymNode(x)));
    EXPECT_TRUE(TreeUsesVarLoc(e, kESI));
    EXPECT_FALSE(TreeUsesVarLoc(e, kEDI));
    EXPECT_TRUE(TreeUsesVarLoc(nullptr, kEDI));
    EXPECT_EQ(ScratchRegsFor(0x1), 0x2Fu);
    EXPECT_EQ(FpuSlotsFor(0, 3), 0x1Fu);
}

TEST_F(StatementStartTest, TemporaryNodesTakeFrameSlots) {
    StartRoutine(false, -8);
    Node* n = MakeOp(kNodeAdd, Std(kStdInt64), Int(1), Int(2));
    MakeTempNode(n);
    EXPECT_EQ(n->kind, kNodeEmpty);
    EXPECT_EQ(LocOf(n), kLocFrame);
    EXPECT_EQ(DispOf(n), -16);
    EXPECT_EQ(NeedOf(n), 0);
    Node* t = NewTempNode(Std(kStdByte));
    EXPECT_EQ(DispOf(t), -20);
    ReleaseTemps(0);
    StartRoutine(true, 0);
    EXPECT_EQ(LocOf(NewTempNode(Std(kStdInteger))), kLocFrameless);
    ReleaseTemps(0);
}

}  // namespace
