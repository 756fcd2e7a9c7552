// Counting loops over a captured control variable met by the collection walk of a routine block:
// the three-part loop that replaces them, and the break and continue nodes inside, which must
// leave and continue the new loop rather than the statement list that took the old one's place.

#include <gtest/gtest.h>

#include <string>

#include "anonymous_tree_rewrite.h"
#include "capture_analysis.h"
#include "captured_for_loops.h"
#include "expression_fixture.h"
#include "memory.h"
#include "node_references.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kBreak = 191;
constexpr std::uint8_t kContinue = 192;
constexpr std::uint8_t kLessOrEqual = 117;
constexpr std::uint8_t kGreaterOrEqual = 119;

class CapturedForLoopsTest : public ExpressionTest {
protected:
    TypeRecord* Int() { return StdType(kStdInteger); }
    ProcBlock* Block() {
        auto* b = static_cast<ProcBlock*>(ExprAllocAlignedZ(sizeof(ProcBlock)));
        b->level = 1;
        return b;
    }
    Symbol* Local(const char* name, TypeRecord* type) {
        Symbol* s = Var(name, type);
        s->level = 1;
        return s;
    }
    // for V := start to/downto end do begin Use; Continue; Break end, inside a statement list
    // [Before; loop; After].
    Node* Loop(Symbol* v, Node* start, Node* end, bool downto) {
        loop = MakeForStmt(21, v);
        SetForStmtStartEndExpr(loop, start, end, downto);
        cont = MakeStatement(kContinue, loop, nullptr);
        brk = MakeStatement(kBreak, loop, nullptr);
        use = MakeStatement(kNodeAssignOrd, SymNode(Local("Use", Int())), SymNode(v));
        SetForStmtBody(loop, StmtConcat(StmtConcat(use, cont), brk));
        SetForStmtIncrStmt(loop, MakeForIncrStmt(21, SymNode(v), downto));
        before = EmptyStatement();
        after = EmptyStatement();
        return StmtConcat(StmtConcat(before, loop), after);
    }
    void Walk(ProcBlock* block) {
        NodeRefList root;
        InitNodeRefList(&root, &block->tree);
        VisitNodeRefs(block, AnonMethPredicate, AnonMethTransform, AnonMethVisitor, AnonMethFinalize, &root);
    }
    Node* loop = nullptr;
    Node* cont = nullptr;
    Node* brk = nullptr;
    Node* use = nullptr;
    Node* before = nullptr;
    Node* after = nullptr;
};

TEST_F(CapturedForLoopsTest, ALoopOverACapturedVariableBecomesAThreePartLoopThatBreakAndContinueStillReach) {
    struct Case {
        bool downto;
        std::int32_t start;
        std::int32_t end;
        std::uint8_t step;
        std::uint8_t test;
    } cases[] = {{false, 1, 9, kNodeAddTo, kLessOrEqual}, {true, 9, 1, kNodeSubFrom, kGreaterOrEqual}};
    for (const Case& c : cases) {
        ProcBlock* block = Block();
        Symbol* v = Local("V", StdType(kStdByte));
        EnterSymbolDef(block, v);
        block->tree = Loop(v, Const(StdType(kStdByte), c.start), Const(StdType(kStdByte), c.end), c.downto);
        Walk(block);

        // [V := start; loop] stands where the counting loop stood, between its neighbours.
        Node* list = before->op4;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->kind, kNodeStmtList);
        EXPECT_EQ(list->op3, before);
        EXPECT_EQ(list->op4, after);
        EXPECT_EQ(after->op3, list);
        Node* init = list->op1;
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init->kind, kNodeAssignOrd);
        EXPECT_EQ(init->op1, SymNode(v));
        EXPECT_EQ(init->op2->ivalue, c.start);
        Node* stepped = init->op4;
        ASSERT_NE(stepped, nullptr);
        ASSERT_EQ(stepped->kind, kNodeSteppedLoop);
        EXPECT_EQ(stepped->op4, nullptr);
        // The end value is a constant: no temporary, the test compares with it directly.
        Node* test = stepped->op1;
        ASSERT_EQ(test->kind, kNodeNop);
        EXPECT_EQ(test->op1->kind, c.test);
        EXPECT_EQ(test->op1->op1, SymNode(v));
        EXPECT_EQ(test->op1->op2->ivalue, c.end);
        EXPECT_EQ(test->op1->type, StdType(kStdBoolean));
        // The step is the 32-bit form by an Integer 1, whatever the variable's type.
        Node* step = stepped->stepped.step;
        EXPECT_EQ(step->kind, c.step);
        EXPECT_EQ(step->op1, SymNode(v));
        EXPECT_EQ(step->op2->ivalue, 1);
        EXPECT_EQ(step->op2->type, Int());
        EXPECT_EQ(stepped->op2->op1, use);

        // Break and continue follow the three-part loop, not the list.
        EXPECT_EQ(brk->op1, stepped) << c.downto;
        EXPECT_EQ(cont->op1, stepped) << c.downto;

        // Every reference to V in the new loop is recorded with the block.
        ASSERT_NE(block->symRefs, nullptr);
        int refs = 0;
        for (NodeRefList* e = &block->symRefs->refs; e; e = e->next)
            if (e->slot && *e->slot == SymNode(v)) ++refs;
        EXPECT_EQ(refs, 4);  // V := start, the test, the step, Use := V
    }
}

TEST_F(CapturedForLoopsTest, ALoopOverAVariableNotCapturedStaysACountingLoop) {
    ProcBlock* block = Block();
    Symbol* v = Local("V", Int());
    block->tree = Loop(v, Const(Int(), 1), Const(Int(), 9), false);
    Walk(block);
    EXPECT_EQ(before->op4, loop);
    EXPECT_EQ(loop->kind, kNodeFor);
    EXPECT_EQ(brk->op1, loop);
    EXPECT_EQ(cont->op1, loop);
    EXPECT_EQ(block->symRefs, nullptr);
}

}  // namespace
