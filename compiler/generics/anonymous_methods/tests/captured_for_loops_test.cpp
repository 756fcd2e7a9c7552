// Counting loops over a captured control variable met by the collection walk of a routine block:
// the three-part loop that replaces them, and the break and continue nodes inside, which must
// leave and continue the new loop rather than the statement list that took the old one's place.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

constexpr std::uint8_t kBreakStatement = 191;
constexpr std::uint8_t kContinueStatement = 192;
constexpr std::uint8_t kEqual = 114;
constexpr std::uint8_t kNotEqual = 115;
constexpr std::uint8_t kLessOrEqual = 117;
constexpr std::uint8_t kGreaterOrEqual = 119;

// Runs the statements a rewritten loop is made of, as far as needed to see which values the
// control variable takes in the body. Each variable holds its value as its type stores it (a Byte
// wraps at 256); a step that wraps is recorded. The run gives up after a number of passes, so a
// loop that never ends shows as too many passes rather than a hang.
class LoopRun {
public:
    explicit LoopRun(Symbol* use) : use_(use) {}
    void Set(Symbol* s, std::int64_t v) { values_[s] = v; }
    void Run(Node* tree) {
        Node* target = nullptr;
        Flow flow = Exec(tree, target);
        if (flow == Flow::kBreak || flow == Flow::kContinue) stray = true;
    }
    std::vector<std::int64_t> seen;  // what the body stored into Use, pass by pass
    bool wrapped = false;
    bool stray = false;  // a break or continue that no loop took
    bool endless = false;

private:
    enum class Flow { kNext, kBreak, kContinue, kGiveUp };
    static constexpr std::size_t kMostPasses = 5000;

    void Store(Symbol* s, std::int64_t v) {
        TypeRecord* type = s->type;
        std::int64_t stored = v;
        if (type->size < 8) {
            const int bits = type->size * 8;
            std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
            std::uint64_t raw = static_cast<std::uint64_t>(v) & mask;
            if (type->ord.low < 0 && (raw >> (bits - 1))) raw |= ~mask;
            stored = static_cast<std::int64_t>(raw);
        }
        if (stored != v) wrapped = true;
        values_[s] = stored;
    }
    std::int64_t Eval(Node* n) {
        if (IsSymbolLeaf(n)) return values_[NodeSym(n)];
        switch (n->kind) {
            case kNodeConst: return static_cast<std::int32_t>(n->ivalue);
            case kNodeNop: return Eval(n->op1);
            case kEqual: return Eval(n->op1) == Eval(n->op2);
            case kNotEqual: return Eval(n->op1) != Eval(n->op2);
            case kLessOrEqual: return Eval(n->op1) <= Eval(n->op2);
            case kGreaterOrEqual: return Eval(n->op1) >= Eval(n->op2);
            default: ADD_FAILURE() << "expression kind " << int{n->kind}; return 0;
        }
    }
    // The loop's own break or continue ends there; any other goes on outwards.
    Flow Exec(Node* n, Node*& target) {
        if (!n) return Flow::kNext;
        switch (n->kind) {
            case kNodeEmpty: return Flow::kNext;
            case kNodeStmtList:
                for (Node* s = n->op1; s; s = s->op4) {
                    Flow f = Exec(s, target);
                    if (f != Flow::kNext) return f;
                }
                return Flow::kNext;
            case kNodeAssignOrd:
                Store(NodeSym(n->op1), Eval(n->op2));
                if (NodeSym(n->op1) == use_) {
                    seen.push_back(Eval(n->op2));
                    if (seen.size() > kMostPasses) {
                        endless = true;
                        return Flow::kGiveUp;
                    }
                }
                return Flow::kNext;
            case kNodeAddTo:
            case kNodeSubFrom: {
                Symbol* s = NodeSym(n->op1);
                std::int64_t by = Eval(n->op2);
                Store(s, values_[s] + (n->kind == kNodeAddTo ? by : -by));
                return Flow::kNext;
            }
            case kNodeIf: return Eval(n->op1) ? Exec(n->op2, target) : Flow::kNext;
            case kBreakStatement:
            case kContinueStatement:
                target = n->op1;
                return n->kind == kBreakStatement ? Flow::kBreak : Flow::kContinue;
            case kNodeSteppedLoop: {
                if (Exec(n->stepped.pre, target) != Flow::kNext) return Flow::kGiveUp;
                while (Eval(n->op1)) {
                    for (Node* stage : {n->op2, n->stepped.step}) {
                        Flow f = Exec(stage, target);
                        if (f == Flow::kNext || (f == Flow::kContinue && target == n)) continue;
                        if (f == Flow::kBreak && target == n) return Flow::kNext;
                        return f;
                    }
                }
                return Flow::kNext;
            }
            default: ADD_FAILURE() << "statement kind " << int{n->kind}; return Flow::kGiveUp;
        }
    }
    Symbol* use_;
    std::map<Symbol*, std::int64_t> values_;
};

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
    // for V := start to/downto end do begin Use := V; Continue; Break end, inside a statement
    // list [Before; loop; After]. With a value to stop at, the continue becomes
    // "if V <> stopAt then Continue", so the loop breaks on the pass where V = stopAt.
    Node* Loop(Symbol* v, Node* start, Node* end, bool downto, Node* stopAt = nullptr) {
        loop = MakeForStmt(21, v);
        SetForStmtStartEndExpr(loop, start, end, downto);
        cont = MakeStatement(kContinueStatement, loop, nullptr);
        brk = MakeStatement(kBreakStatement, loop, nullptr);
        use = MakeStatement(kNodeAssignOrd, SymNode(Local("Use", Int())), SymNode(v));
        Node* next = cont;
        if (stopAt) next = MakeIfStmt(MakeOp(kNotEqual, StdType(kStdBoolean), SymNode(v), stopAt), cont, nullptr, 21);
        SetForStmtBody(loop, StmtConcat(StmtConcat(use, next), brk));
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
        // The step leaves on the pass where V reached the end, before stepping: the test is a
        // second constant, not the condition's node shared, and the break leaves the new loop.
        Node* guarded = stepped->stepped.step;
        ASSERT_EQ(guarded->kind, kNodeStmtList);
        Node* last = guarded->op1;
        ASSERT_EQ(last->kind, kNodeIf);
        ASSERT_EQ(last->op1->kind, kNodeNop);
        EXPECT_EQ(last->op1->op1->kind, kEqual);
        EXPECT_EQ(last->op1->op1->op1, SymNode(v));
        EXPECT_EQ(last->op1->op1->op2->ivalue, c.end);
        EXPECT_NE(last->op1->op1->op2, test->op1->op2);
        ASSERT_EQ(last->op2->kind, kBreakStatement);
        EXPECT_EQ(last->op2->op1, stepped);
        // The step is the 32-bit form by an Integer 1, whatever the variable's type.
        Node* step = last->op4;
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->op4, nullptr);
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
        EXPECT_EQ(refs, 5);  // V := start, the test, the end test, the step, Use := V
    }
}

// The rewritten loop run: it passes through every value from start to end once, also when the end
// is the top (or bottom) of the variable's type, where stepping once more would wrap; a continue
// on every pass still reaches the end test, and a break leaves at once.
TEST_F(CapturedForLoopsTest, TheRewrittenLoopPassesEachValueOnceUpToTheEndsOfTheVariablesType) {
    constexpr std::int64_t kTop = 2147483647;
    constexpr std::int64_t kBottom = -kTop - 1;
    struct Case {
        int type;
        bool downto;
        std::int64_t start;
        bool startInVariable;  // constant bounds out of order drop the loop before the rewrite
        std::int64_t end;
        std::int64_t stopAt;  // the pass that breaks; none when outside start..end
        std::int64_t passes;
        std::int64_t first;
        std::int64_t last;
    } cases[] = {
        {kStdByte, false, 0, false, 255, -1, 256, 0, 255},
        {kStdByte, true, 255, false, 0, -1, 256, 255, 0},
        {kStdByte, false, 250, true, 255, -1, 6, 250, 255},
        {kStdByte, false, 250, false, 255, 252, 3, 250, 252},
        {kStdByte, false, 1, false, 9, -1, 9, 1, 9},
        {kStdByte, true, 9, false, 1, 5, 5, 9, 5},
        {kStdByte, false, 7, false, 7, -1, 1, 7, 7},
        {kStdByte, true, 255, true, 255, -1, 1, 255, 255},
        {kStdByte, false, 8, true, 7, -1, 0, 0, 0},
        {kStdByte, true, 7, true, 8, -1, 0, 0, 0},
        {kStdShortInt, false, 120, false, 127, -1, 8, 120, 127},
        {kStdShortInt, true, -120, false, -128, -1, 9, -120, -128},
        {kStdInteger, false, kTop - 2, false, kTop, -1, 3, kTop - 2, kTop},
        {kStdInteger, true, kBottom + 2, false, kBottom, -1, 3, kBottom + 2, kBottom},
        {kStdInteger, false, kTop - 2, false, kTop, kTop - 1, 2, kTop - 2, kTop - 1},
        {kStdInteger, false, kTop, true, kTop, -1, 1, kTop, kTop},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.type) + (c.downto ? " downto " : " to ") + std::to_string(c.start) +
                                  ".." + std::to_string(c.end) + " stop " + std::to_string(c.stopAt);
        ProcBlock* block = Block();
        TypeRecord* type = StdType(c.type);
        Symbol* v = Local("V", type);
        EnterSymbolDef(block, v);
        const bool stops =
            c.downto ? (c.stopAt <= c.start && c.stopAt >= c.end) : (c.stopAt >= c.start && c.stopAt <= c.end);
        Symbol* start = Local("S", type);
        block->tree = Loop(v, c.startInVariable ? SymNode(start) : Const(type, c.start), Const(type, c.end), c.downto,
                           stops ? Const(type, c.stopAt) : nullptr);
        Walk(block);
        ASSERT_EQ(before->op4->kind, kNodeStmtList) << label;

        LoopRun run(NodeSym(use->op1));
        run.Set(start, c.start);
        run.Run(block->tree);
        EXPECT_FALSE(run.endless) << label;
        EXPECT_FALSE(run.wrapped) << label;
        EXPECT_FALSE(run.stray) << label;
        ASSERT_EQ(static_cast<std::int64_t>(run.seen.size()), c.passes) << label;
        if (c.passes == 0) continue;
        EXPECT_EQ(run.seen.front(), c.first) << label;
        EXPECT_EQ(run.seen.back(), c.last) << label;
        // One step apart, so no value is passed twice or left out.
        for (std::size_t i = 1; i < run.seen.size(); ++i)
            ASSERT_EQ(run.seen[i] - run.seen[i - 1], c.downto ? -1 : 1) << label << " pass " << i;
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
