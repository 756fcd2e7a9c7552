// Node makers: the kind table, constants, operators, statement lists, if and case folding, loops
// and for loops over constant and non-constant bounds.

#include <cstring>
#include <string>
#include <vector>

#include "expression_fixture.h"
#include "expression_services.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Drives the node makers directly and checks the trees they return: kind, type, value flags, node
// flags, source line and operand slots. Makers also read global state that the tests set
// beforehand, such as the current line, the compiler switches, the pending loop flags and the
// service hooks, so a setting holds for the calls after it. A for loop is built in stages: the
// statement, then its bounds, then a finalize call that gives its end temporary back. Case
// statements are linked by hand so that label coverage can be checked without a parser.
class TreeNodesTest : public ExpressionTest {};

// Reads a constant whose value lies in a separate eight-byte cell. The memcpy avoids any demand on
// the alignment or type of the cell. Use it only for 64-bit constants; an Integer constant sits in
// ivalue instead.
std::int64_t CellValue(const Node* n) {
    std::int64_t v;
    std::memcpy(&v, n->value, 8);
    return v;
}

TEST_F(TreeNodesTest, KindTableGivesEveryKindItsVariantLayoutAndFlags) {
    struct Row {
        int kind;
        std::int32_t size;
        int layout;
        int flags;
    };
    // Columns are kind, node size, layout class and operand flags. Kinds 34 and 41 both have two
    // operands, yet differ in size and layout because 41 is a statement, so no column can be
    // derived from another.
    const Row rows[] = {
        {27, kNodeStmtSize, 1, kKindStatement},
        {28, kNodeConstSize, 2, 0},
        {29, kNodeWideSize, 8, 0},
        {32, kNodeWideSize, 9, 0},
        {33, kNodeOpSize, 3, kKindOneOperand},
        {34, kNodeOpSize, 4, kKindTwoOperands},
        {41, kNodeStmtSize, 15, kKindStatement | kKindTwoOperands},
        {51, kNodeOpSize, 4, kKindTwoOperands},
        {63, kNodeStmtSize, 15, kKindStatement | kKindTwoOperands},
        {93, kNodeOpSize, 3, kKindOneOperand},
        {172, kNodeStmtSize, 11, kKindStatement | kKindTwoOperands},
        {175, kNodeStmtSize, 12, kKindStatement | kKindOneOperand},
        {177, kNodeStmtSize, 16, kKindStatement | kKindTwoOperands},
        {179, kNodeStmtSize, 25, kKindStatement},
        {181, kNodeLoopSize, 17, kKindStatement},
        {182, kNodeCaseSize, 18, kKindStatement},
        {183, kNodeForSize, 19, kKindStatement},
        {186, kNodeOpSize, 5, kKindTwoOperands},
        {198, kNodeCaseSize, 33, kKindStatement},
        {200, kNodeOpSize, 6, kKindTwoOperands},
        {202, kNodeSteppedSize, 20, kKindStatement},
        {205, kNodeOpSize, 7, kKindTwoOperands},
        {207, kNodeStmtSize, 30, kKindStatement},
        {212, kNodeOpSize, 35, 0},
        {224, kNodeOpSize, 3, kKindOneOperand},
        {225, kNodeSmallSize, 36, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(gNodeInfo[r.kind].kind, r.kind);
        EXPECT_EQ(gNodeInfo[r.kind].size, r.size);
        EXPECT_EQ(NodeSizeOf(r.kind + 0x100), r.size);  // only the low byte counts
        EXPECT_EQ(gNodeInfo[r.kind].layout, r.layout);
        EXPECT_EQ(gNodeInfo[r.kind].flags, r.flags);
    }
    // Valid indexes run from 0 to 225, so the last row above is also the last entry of the table.
    EXPECT_EQ(gNodeInfo.size(), 226u);
    for (int k = 0; k < 27; ++k) EXPECT_EQ(gNodeInfo[k].layout, 0);
    // Every variant holds the one before it.
    EXPECT_LT(kNodeSmallSize, kNodeConstSize);
    EXPECT_LT(kNodeWideSize, kNodeStmtSize);
    EXPECT_LT(kNodeCaseSize, kNodeForSize);
}

TEST_F(TreeNodesTest, ConstantsHoldSmallValuesInTheSlotAndLargeOnesInCells) {
    Node* i = MakeConst(StdType(kStdInteger), -5);
    EXPECT_EQ(i->kind, kNodeConst);
    EXPECT_EQ(i->valueFlags, kValConstant);
    // The cast keeps the low 32 bits, so the check says nothing about the upper part of the slot.
    EXPECT_EQ(static_cast<std::int32_t>(i->ivalue), -5);

    Node* wide = MakeConst(StdType(kStdInt64), -5);
    EXPECT_EQ(CellValue(wide), -5);  // sign-extended

    EXPECT_EQ(MakeBoolConst(1)->type, StdType(kStdBoolean));
    EXPECT_EQ(MakeBoolConst(1)->valueFlags, kValConstant | kValYields);
    // 1 shifted by 40 does not fit in 32 bits; a maker that narrowed the value on its way to the
    // cell would leave 0 here.
    EXPECT_EQ(CellValue(MakeLongConst(StdType(kStdInt64), 1LL << 40)), 1LL << 40);

    // Ten different bytes, so a copy that is too short or out of order shows up.
    const std::uint8_t ext[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Node* f = MakeFloatConst(StdType(kStdExtended), ext);
    EXPECT_EQ(std::memcmp(f->value, ext, 10), 0);

    Node* set = MakeEmptySet(StdType(kStdUntyped));
    const std::uint8_t zero[35] = {};
    EXPECT_EQ(std::memcmp(set->value, zero, 35), 0);
}

TEST_F(TreeNodesTest, OperatorsTakeTheLineOnlyAsVoidStatementsAndOverflowFromQ) {
    line = 42;
    EXPECT_EQ(MakeOp(kNodeAssignOrd, VoidType(), nullptr, nullptr)->line, 42);
    // Same kind and same global line as above; only the non-void type differs, and it leaves the
    // line at 0.
    EXPECT_EQ(MakeOp(kNodeAssignOrd, StdType(kStdInteger), nullptr, nullptr)->line, 0);
    Node* add = MakeOp(kNodeAdd, StdType(kStdInteger), nullptr, nullptr);
    EXPECT_EQ(add->valueFlags, kValYields);
    EXPECT_EQ(add->nodeFlags, 0);

    // Switches are indexed by letter, so Q is entry 16. MakeOvfOp looks at the switch when the
    // node is made, which is why flipping it between two calls changes the result.
    compOptions.switches['Q' - 'A'] = 1;
    EXPECT_EQ(MakeOvfOp(kNodeAdd, StdType(kStdInteger), nullptr, nullptr)->nodeFlags, kNodeOverflowCheck);
    compOptions.switches['Q' - 'A'] = 0;
    EXPECT_EQ(MakeOvfOp(kNodeAdd, StdType(kStdInteger), nullptr, nullptr)->nodeFlags, 0);

    Symbol* a = Var("a", StdType(kStdInteger));
    // Arguments hang in op1 of each cell and the cells are chained through op2 in argument order,
    // ending in null. The first cell takes the type of the first argument.
    Node* list = MakeArgList3(SymNode(a), MakeIntConst(StdType(kStdByte), 1), MakeBoolConst(0));
    std::vector<int> kinds;
    for (Node* cell = list; cell; cell = cell->op2) {
        EXPECT_EQ(cell->kind, kNodeArg);
        EXPECT_EQ(cell->valueFlags, 0);
        kinds.push_back(cell->op1->kind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{kSymVar, kNodeConst, kNodeConst}));
    EXPECT_EQ(list->type, a->type);

    // The target carries both value flags, but the sequence keeps only the assignable one. Its
    // line is 0 although the global line is still 42.
    Node* target = MakeOp(30, StdType(kStdInteger), nullptr, nullptr);
    target->valueFlags = kValYields | kValAssignable;
    Node* seq = NewSeqNode(EmptyStatement(), target);
    EXPECT_EQ(seq->valueFlags, kValAssignable);
    EXPECT_EQ(seq->nodeFlags, kNodeSequence);
    EXPECT_EQ(seq->line, 0);
}

TEST_F(TreeNodesTest, StatementListsGrowInPlaceAndCarryTheUpwardFlags) {
    Node* s1 = EmptyStatement();
    // A null on either side returns the other operand itself, so callers can start from an empty
    // list without a special case.
    EXPECT_EQ(StmtConcat(nullptr, s1), s1);
    EXPECT_EQ(StmtConcat(s1, nullptr), s1);
    s1->nodeFlags = 0x25;
    s1->valueFlags = 0x01;
    Node* s2 = EmptyStatement();
    s2->nodeFlags = 0x40;
    Node* list = StmtConcat(s1, s2);
    EXPECT_EQ(list->kind, kNodeStmtList);
    // 0x25 and 0x40 combine to 0x65, but the list shows 0x64: bit 0x01 of a statement stays with
    // that statement and is not passed upward.
    EXPECT_EQ(list->nodeFlags, 0x64);
    Node* s3 = EmptyStatement();
    EXPECT_EQ(StmtConcat(list, s3), list);
    // op1 of the list stays on the first statement and op2 moves to the newest. The statements
    // themselves are linked forward through op4 and back through op3, so one statement can sit in
    // only one list at a time.
    EXPECT_EQ(list->op1, s1);
    EXPECT_EQ(list->op2, s3);
    EXPECT_EQ(s1->op4, s2);
    EXPECT_EQ(s2->op4, s3);
    EXPECT_EQ(s3->op3, s2);
    EXPECT_EQ(s3->op4, nullptr);
    EXPECT_EQ(list->valueFlags, 0x01);
}

TEST_F(TreeNodesTest, IncrementsPickTheirKindAndConstantType) {
    Node* i64 = SymNode(Var("big", StdType(kStdInt64)));
    // A negative step becomes a subtraction of its magnitude: -3 gives a subtract node with the
    // constant 3. The constant takes the 64-bit type of the target, hence the read through the
    // cell.
    Node* down = MakeIncrStmt(3, i64, -3);
    EXPECT_EQ(down->kind, kNodeSubFrom64);
    EXPECT_EQ(CellValue(down->op2), 3);
    EXPECT_EQ(down->line, 3);

    Node* p = SymNode(Var("p", StdType(kStdPointer)));
    Node* up = MakeIncrStmt(3, p, 4);
    EXPECT_EQ(up->kind, kNodeAddTo);
#ifdef QX_TARGET_X86
    // The constant added to a pointer is typed by target platform: Integer on x86, the native
    // integer elsewhere.
    EXPECT_EQ(up->op2->type, StdType(kStdInteger));
#else
    EXPECT_EQ(up->op2->type, StdType(kStdNativeInt));
#endif

    // The true argument asks for a downward step. The node is marked as the loop's own increment,
    // which tells it apart from an ordinary decrement by 1.
    Node* step = MakeForIncrStmt(4, SymNode(Var("i", StdType(kStdInteger))), true);
    EXPECT_EQ(step->kind, kNodeSubFrom);
    EXPECT_EQ(step->nodeFlags, kNodeForIncrement);
    EXPECT_EQ(static_cast<std::int32_t>(step->op2->ivalue), 1);
}

TEST_F(TreeNodesTest, IfStatementsFoldOnConstantConditions) {
    Node* thenPart = EmptyStatement();
    Node* elsePart = EmptyStatement();
    Node* folded = MakeIfStmt(MakeBoolConst(0), thenPart, nullptr, 5);
    EXPECT_EQ(folded->kind, kNodeEmpty);
    // With a false condition and no else part, the result must be a new empty statement; handing
    // back thenPart would keep code that must not run.
    EXPECT_NE(folded, thenPart);
    EXPECT_EQ(MakeIfStmt(MakeBoolConst(0), thenPart, elsePart, 5), elsePart);
    EXPECT_EQ(MakeIfStmt(MakeBoolConst(1), thenPart, elsePart, 5), thenPart);

    Node* cond = SymNode(Var("b", StdType(kStdBoolean)));
    // 0x21 and 0x44 combine to 0x65, and the if node again drops bit 0x01, giving 0x64.
    thenPart->nodeFlags = 0x21;
    elsePart->nodeFlags = 0x44;
    Node* ifElse = MakeIfStmt(cond, thenPart, elsePart, 9);
    EXPECT_EQ(ifElse->kind, kNodeIfElse);
    // The condition is wrapped in a Nop that holds the line. The condition here is the node shared
    // by all uses of the symbol b, so a line stored on it would not belong to this statement
    // alone.
    EXPECT_EQ(ifElse->op1->kind, kNodeNop);
    EXPECT_EQ(ifElse->op1->op1, cond);
    EXPECT_EQ(ifElse->op1->line, 9);
    EXPECT_EQ(ifElse->elsePart, elsePart);
    EXPECT_EQ(ifElse->nodeFlags, 0x64);
    EXPECT_EQ(MakeIfStmt(cond, thenPart, nullptr, 9)->kind, kNodeIf);
}

TEST_F(TreeNodesTest, ForLoopsOverConstantsAreDeletedWhenTheyNeverRun) {
    struct Case {
        int slot;
        std::int64_t start;
        std::int64_t end;
        bool downto;
        bool deleted;
    };
    // The Cardinal rows catch a signed comparison: 4294967295 read as a signed 32-bit value is -1,
    // so "-1 to 0" would be kept and "0 to -1" deleted, the reverse of what is expected. Equal
    // bounds run once, so "1 to 1" stays.
    const Case cases[] = {
        {kStdInteger, 10, 1, false, true},
        {kStdInteger, 10, 1, true, false},
        {kStdInteger, 1, 1, false, false},
        {kStdInteger, -3, 2, false, false},
        {kStdCardinal, 4294967295LL, 0, false, true},
        {kStdCardinal, 0, 4294967295LL, false, false},
        {kStdInt64, -5, 3, false, false},
        {kStdInt64, 3, -5, false, true},
        {kStdUInt64, -1, 3, false, true},  // compared unsigned: the largest value first
        {kStdUInt64, -1, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.start << (c.downto ? " downto " : " to ") << c.end);
        // Messages gather across cases, so they are cleared to let Texts show only what this loop
        // reported.
        host.messages.clear();
        TypeRecord* type = StdType(c.slot);
        Symbol* control = Var("i", type);
        Node* loop = MakeForStmt(3, control);
        SetForStmtStartEndExpr(loop, Const(type, c.start), Const(type, c.end), c.downto);
        if (c.deleted) {
            // The loop node is turned into an empty statement in place, so pointers to it remain
            // good. The bound fields and the start assignment are still filled in, which the
            // checks after this branch rely on.
            EXPECT_EQ(loop->kind, kNodeEmpty);
            EXPECT_EQ(Texts(), std::vector<std::string>{"H2135 FOR or WHILE loop executes zero times - deleted"});
        } else {
            EXPECT_EQ(loop->kind, kNodeFor);
            EXPECT_TRUE(Texts().empty());
        }
        EXPECT_EQ(loop->fr.constBounds, 1);
        EXPECT_EQ(loop->fr.endTemp, nullptr);
        EXPECT_EQ(loop->op1->op1, SymNode(control));
    }
}

TEST_F(TreeNodesTest, ForLoopBoundsErrorsCastsAndEndTemporaries) {
    Symbol* i = Var("i", StdType(kStdInteger));
    Node* bad = MakeForStmt(3, i);
    // An error node as a bound empties the loop without reaching the constant comparison.
    SetForStmtStartEndExpr(bad, errorNode, MakeIntConst(StdType(kStdInteger), 3), false);
    EXPECT_EQ(bad->kind, kNodeEmpty);

    Symbol* n = Var("n", StdType(kStdInteger));
    Node* first = MakeForStmt(3, i);
    // The end is a variable, so it cannot be folded. A temporary is set up and op1 becomes an
    // assignment to it whose value is a subtraction. One constant bound is not enough for
    // constBounds.
    SetForStmtStartEndExpr(first, MakeIntConst(StdType(kStdInteger), 1), SymNode(n), false);
    Symbol* temp = first->fr.endTemp;
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(first->op1->op1, SymNode(temp));
    EXPECT_EQ(first->op1->op2->kind, kNodeSub);
    EXPECT_EQ(first->fr.constBounds, 0);
    // Finalizing gives the end temporary back to the pool. Without this call the second loop would
    // have to get a new one, as the third does.
    FinalizeForStmt(first);

    Node* second = MakeForStmt(4, i);
    SetForStmtStartEndExpr(second, MakeIntConst(StdType(kStdInteger), 1), SymNode(n), true);
    EXPECT_EQ(second->fr.endTemp, temp);  // released by the first loop, reused
    Node* third = MakeForStmt(5, i);
    SetForStmtStartEndExpr(third, MakeIntConst(StdType(kStdInteger), 1), SymNode(n), false);
    EXPECT_NE(third->fr.endTemp, temp);  // the second still holds it

    Symbol* big = Var("big", StdType(kStdInt64));
    Node* wide = MakeForStmt(6, big);
    SetForStmtStartEndExpr(wide, MakeIntConst(StdType(kStdInteger), 1), MakeIntConst(StdType(kStdInteger), 9), false);
    // Both Integer bounds are cast to the Int64 type of the control variable, while the earlier
    // loops, whose types already match, add nothing to the count. The constants survive the cast,
    // so the end can be read as an eight-byte 9.
    EXPECT_EQ(casts, 2);
    EXPECT_EQ(wide->kind, kNodeFor);
    EXPECT_EQ(CellValue(wide->fr.end), 9);
}

TEST_F(TreeNodesTest, LoopsTakeTheLoopGroupFlagsAndPassTheCarriedMark) {
    // These are the flags gathered for the loop being built. SetLoopStmtBody puts them on the
    // body, not on the loop node, which receives only the carried mark from its body.
    loopFlags = kNodeHasBreak;
    Node* loop = MakeLoopStmt(kNodeWhile, 3, MakeBoolConst(1));
    Node* body = EmptyStatement();
    body->nodeFlags = kNodeCarried;
    SetLoopStmtBody(loop, body);
    EXPECT_EQ(body->nodeFlags, kNodeCarried | kNodeHasBreak);
    EXPECT_EQ(loop->nodeFlags, kNodeCarried);
    EXPECT_EQ(loop->op2, body);

    Node* stepped = MakeCForStmt(3, MakeBoolConst(1));
    Node* step = EmptyStatement();
    SetCForStmtStep(stepped, step);
    SetCForStmtBody(stepped, body);
    FinalizeCForStmt(stepped);
    // A stepped loop is carried only if both its body and its step are. Finalizing works the flags
    // out anew, so it can be called again after the step changes, as below.
    EXPECT_EQ(stepped->nodeFlags, 0);  // the step lacks the mark
    step->nodeFlags = kNodeCarried;
    FinalizeCForStmt(stepped);
    EXPECT_EQ(stepped->nodeFlags, kNodeCarried);

    // The body has both the carried and the break mark by now; only the carried one goes up to the
    // try statement. A null body is accepted and gives no flags.
    Node* tryStmt = MakeTryFinallyStmt(3, body);
    EXPECT_EQ(tryStmt->nodeFlags, kNodeCarried);
    EXPECT_EQ(MakeTryFinallyStmt(3, nullptr)->nodeFlags, 0);
}

TEST_F(TreeNodesTest, LabelsAndGotos) {
    Symbol* label = NewLabelSymbol("Done", 0x20);
    EXPECT_EQ(label->kind, kSymLabel);
    EXPECT_EQ(label->flags, 0x20);
    EXPECT_EQ(label->hash, HashName("Done"));
    EXPECT_EQ(label->type, nullptr);
    EXPECT_EQ(label->value, 0u);
    EXPECT_STREQ(label->name, "Done");
    Node* jump = MakeGotoStmt(label, 31);
    EXPECT_EQ(jump->kind, kNodeGoto);
    // The goto points at the label through the symbol's shared node, so it needs no copy of the
    // label.
    EXPECT_EQ(jump->op1, SymNode(label));
    EXPECT_EQ(jump->line, 31);
    EXPECT_EQ(jump->type, VoidType());
}

class CaseTest : public ExpressionTest {
protected:
    // Each inner list is one branch and each pair an inclusive label range. Branches form one
    // chain and the labels of all branches another, in the order written and not sorted, with each
    // label pointing back to its branch. The selector is a Nop of the given type. The next pointer
    // of the last element is never written, so both chains end only because the allocated memory
    // is zeroed.
    Node* Case(TypeRecord* selectorType, std::vector<std::vector<std::pair<int, int>>> branches) {
        Node* c = MakeStatement(kNodeCase, MakeOp(kNodeNop, selectorType, nullptr, nullptr), nullptr);
        CaseBranch** branchTail = &c->cs.branches;
        CaseLabel** labelTail = &c->caseLabels;
        for (auto& labels : branches) {
            auto* b = static_cast<CaseBranch*>(ExprAllocAlignedZ(sizeof(CaseBranch)));
            b->stmt = EmptyStatement();
            *branchTail = b;
            branchTail = &b->next;
            for (auto [low, high] : labels) {
                auto* l = static_cast<CaseLabel*>(ExprAllocAlignedZ(sizeof(CaseLabel)));
                l->low = low;
                l->high = high;
                l->branch = b;
                *labelTail = l;
                labelTail = &l->next;
            }
        }
        return c;
    }
    static int Count(CaseLabel* l) { return l ? 1 + Count(l->next) : 0; }
};

TEST_F(CaseTest, AFullByteCaseTurnsItsLastBranchIntoTheElsePart) {
    TypeRecord* byte = StdType(kStdByte);
    // The ranges hold 100, 56, 51 and 49 values, 256 together, so every byte is covered, though
    // the labels are not in ascending order.
    Node* c = Case(byte, {{{0, 99}, {200, 255}}, {{100, 150}, {151, 199}}});
    // Fetched before the call below, which cuts this branch off the chain.
    CaseBranch* last = c->cs.branches->next;
    // The result has three values in these tests: 2 when the whole type is covered and the case
    // may be rewritten, 1 when a subrange is covered, 0 when there is a gap or nothing to check.
    EXPECT_EQ(FullRangeCaseLabels(c, byte), 2);
    OptimizeCaseIfFullRange(c, byte);
    EXPECT_EQ(c->op2, last->stmt);
    EXPECT_EQ(c->cs.branches->next, nullptr);
    // The labels 100..150 and 151..199 go with the removed branch; only 0..99 and 200..255 remain.
    EXPECT_EQ(Count(c->caseLabels), 2);
    for (CaseLabel* l = c->caseLabels; l; l = l->next) EXPECT_EQ(l->branch, c->cs.branches);
}

TEST_F(CaseTest, PartialAndSubrangeCasesAreLeftAlone) {
    TypeRecord* sub = NewSubrangeType(StdType(kStdInteger), 1, 10);
    Node* c = Case(sub, {{{1, 5}}, {{6, 10}}});
    // 1..5 and 6..10 cover all ten values of the subrange, yet the answer is 1 and not 2, so the
    // optimizer leaves both branches and the empty else slot alone.
    EXPECT_EQ(FullRangeCaseLabels(c, sub), 1);
    OptimizeCaseIfFullRange(c, sub);
    EXPECT_EQ(c->op2, nullptr);
    EXPECT_EQ(Count(c->caseLabels), 2);

    TypeRecord* byte = StdType(kStdByte);
    // Value 255 has no label, and one missing value is enough for 0. A case without labels and a
    // selector that is not ordinal give 0 as well.
    EXPECT_EQ(FullRangeCaseLabels(Case(byte, {{{0, 254}}}), byte), 0);
    EXPECT_EQ(FullRangeCaseLabels(Case(byte, {}), byte), 0);
    EXPECT_EQ(FullRangeCaseLabels(Case(StdType(kStdExtended), {{{0, 1}}}), StdType(kStdExtended)), 0);

    Node* bare = Case(byte, {{{0, 255}}});
    // The selector must sit inside its Nop wrapper. A bare constant breaks that rule and raises
    // the internal error, which Protected reports as 1.
    bare->op1 = MakeIntConst(byte, 0);
    EXPECT_EQ(Protected([&] { FullRangeCaseLabels(bare, byte); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: T1401"});
}

}  // namespace

namespace {

class GenericNodesTest : public ExpressionTest {};

TEST_F(GenericNodesTest, MembersOfGenericValuesTakeTheirFlagsFromTheObjectsType) {
    TypeRecord* rec = Record("TRec");
    TypeRecord* cls = Class("TCls");
    Node* recValue = MakeOp(174, rec, nullptr, nullptr);
    // A member of a record is part of the value, so it is no more writable than the record. A
    // class value is a reference, so its member can be written even though the value itself
    // cannot.
    recValue->valueFlags = kValYields;  // a record value that cannot be written
    Node* clsValue = MakeOp(174, cls, nullptr, nullptr);
    clsValue->valueFlags = kValYields;
    Symbol* member = NewSymbol(kSymField, StdType(kStdInteger), "F");

    EXPECT_EQ(MakeGenericMember(StdType(kStdInteger), recValue, SymNode(member))->valueFlags, kValYields);
    EXPECT_EQ(MakeGenericMember(StdType(kStdInteger), clsValue, SymNode(member))->valueFlags,
              kValYields | kValAssignable);
    // A member of routine type loses the yields flag but keeps the assignable one taken from the
    // class value.
    Node* routine = MakeGenericMember(NewProcedureType(), clsValue, SymNode(member));
    EXPECT_EQ(routine->kind, kNodeGenericMember);
    EXPECT_EQ(routine->valueFlags, kValAssignable);
    EXPECT_EQ(routine->op1, clsValue);
    EXPECT_EQ(routine->op2, SymNode(member));

    // A type parameter without constraints is treated like the record. Once the hook reports a
    // reference constraint it is treated like the class.
    TypeRecord* param = NewGenericParamType(NewSymbol(kSymType, nullptr, "T"), nullptr, nullptr);
    Node* paramValue = MakeOp(174, param, nullptr, nullptr);
    paramValue->valueFlags = kValYields;
    EXPECT_EQ(MakeGenericMember(StdType(kStdInteger), paramValue, SymNode(member))->valueFlags, kValYields);
    expressionServices.hasAnyReferenceConstraint = [](TypeRecord*) { return 1; };
    EXPECT_EQ(MakeGenericMember(StdType(kStdInteger), paramValue, SymNode(member))->valueFlags,
              kValYields | kValAssignable);
    // The constraint flag 0x08 outweighs the other hook, which is still installed and still
    // returns 1.
    expressionServices.constraintFlags = [](TypeRecord*) -> std::uint32_t { return 0x08; };
    EXPECT_EQ(MakeGenericMember(StdType(kStdInteger), paramValue, SymNode(member))->valueFlags, kValYields);
}

TEST_F(GenericNodesTest, GenericReferencesIdentifiersAndAssignments) {
    line = 12;
    Node* e = MakeOp(174, StdType(kStdInteger), nullptr, nullptr);
    EXPECT_EQ(MakeGenericTypeRef(e)->type, StdType(kStdInteger));
    EXPECT_EQ(MakeGenericCast(StdType(kStdByte), e)->kind, kNodeGenericCast);
    Node* bare = MakeNullTypeExpr(StdType(kStdByte));
    EXPECT_EQ(bare->kind, kNodeEmpty);
    EXPECT_EQ(bare->type, StdType(kStdByte));

    Node* ident = MakeGenericIdentNode(3, "Name");
    EXPECT_EQ(ident->type, VoidType());
    EXPECT_EQ(ident->ivalue, 3);
    // op2 of this node holds a character pointer and not a child, so code that follows operands
    // must know the kind first.
    EXPECT_STREQ(reinterpret_cast<const char*>(ident->op2), "Name");

    Node* asg = MakeGenericAsgNode(ident, e);
    EXPECT_EQ(asg->kind, kNodeGenericAssign);
    // The assignment takes its line from the global set at the top of the test.
    EXPECT_EQ(asg->line, 12);
    EXPECT_EQ(asg->op3, nullptr);

    Symbol* routine = NewSymbol(kSymProc, NewProcedureType(), "Run");
    Node* ref = MakeGenericProcRef(e, routine);
    EXPECT_EQ(ref->kind, kNodeGenericProcRef);
    EXPECT_EQ(ref->type, routine->type);  // not an instance: nothing replaced
    EXPECT_EQ(ExprNewTypeList(StdType(kStdByte))->type, StdType(kStdByte));
}

}  // namespace
