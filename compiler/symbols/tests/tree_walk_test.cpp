// Walking, copying and the side-effect test over trees built with the makers.

#include <string>
#include <vector>

#include "expression_fixture.h"
#include "expression_services.h"
#include "memory.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Checks the three operations that work on finished trees: IterateNode, which calls a visitor on a
// node before its children; CloneExpr, which copies expressions; and HasSideEffectNode. The trees
// come from the node makers, with some slots filled by hand where the order of visits matters.
// Visitors and clone hooks are plain function pointers, so tests pass data through the user
// pointer or through static locals. Symbol nodes are shared by all uses of a symbol, and the copy
// tests rely on that identity.
class TreeWalkTest : public ExpressionTest {
protected:
    TypeRecord* Int() { return StdType(kStdInteger); }
};

// Records nodes in visiting order. Returning 1 keeps the walk going; 0 would end it.
int Collect(IterateNodeContext*, Node* node, void* userData) {
    static_cast<std::vector<Node*>*>(userData)->push_back(node);
    return 1;
}

TEST_F(TreeWalkTest, AStatementListIsVisitedInOrderAndAVisitorCanStopTheWalk) {
    Symbol* a = Var("a", Int());
    Node* s1 = MakeStatement(kNodeAssignOrd, SymNode(a), MakeIntConst(Int(), 1));
    Node* s2 = EmptyStatement();
    Node* s3 = MakeIfStmt(SymNode(Var("b", StdType(kStdBoolean))), s2, nullptr, 4);
    Node* list = StmtConcat(StmtConcat(s1, s3), EmptyStatement());
    std::vector<Node*> seen;
    EXPECT_EQ(IterateNode(list, Collect, &seen), 1);
    // The nine are the list, s1 with its variable and constant, s3 with its Nop, condition and s2,
    // and the last empty statement. The slots checked below follow that order.
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen[0], list);
    EXPECT_EQ(seen[1], s1);
    EXPECT_EQ(seen[2], SymNode(a));
    EXPECT_EQ(seen[4], s3);
    EXPECT_EQ(seen[5]->kind, kNodeNop);
    EXPECT_EQ(seen[7], s2);

    int calls = 0;
    auto stop = [](IterateNodeContext*, Node*, void* data) {
        ++*static_cast<int*>(data);
        return 0;
    };
    // A 0 from the visitor ends the whole walk and becomes its result, so the count stays at the
    // root. A null tree counts as a completed walk and gives 1.
    EXPECT_EQ(IterateNode(list, stop, &calls), 0);
    EXPECT_EQ(calls, 1);

    auto stopAtLeaf = [](IterateNodeContext*, Node* n, void*) { return IsSymbolLeaf(n) ? 0 : 1; };
    EXPECT_EQ(IterateNode(list, stopAtLeaf, nullptr), 0);
    EXPECT_EQ(IterateNode(nullptr, stopAtLeaf, nullptr), 1);
}

TEST_F(TreeWalkTest, ControlStatementsAreWalkedInTheirSlotOrder) {
    Node* c1 = MakeBoolConst(1);
    Node* s1 = EmptyStatement();
    Node* s2 = EmptyStatement();
    Node* s3 = EmptyStatement();
    Node* cond = SymNode(Var("b", StdType(kStdBoolean)));

    Node* ifElse = MakeIfStmt(cond, s1, s2, 1);
    std::vector<Node*> seen;
    IterateNode(ifElse, Collect, &seen);
    EXPECT_EQ(seen, (std::vector<Node*>{ifElse, ifElse->op1, cond, s1, s2}));

    Node* loop = MakeForStmt(1, Var("i", Int()));
    // No bounds are set on this loop, so a constant stands in the op1 slot just to be recognized
    // in the visiting order.
    loop->op1 = c1;
    SetForStmtIncrStmt(loop, s1);
    loop->fr.further = s2;
    SetForStmtBody(loop, s3);
    seen.clear();
    IterateNode(loop, Collect, &seen);
    EXPECT_EQ(seen, (std::vector<Node*>{loop, c1, s1, s2, s3}));

    Node* stepped = MakeCForStmt(1, c1);
    stepped->stepped.pre = s1;
    SetCForStmtStep(stepped, s2);
    SetCForStmtBody(stepped, s3);
    seen.clear();
    IterateNode(stepped, Collect, &seen);
    EXPECT_EQ(seen, (std::vector<Node*>{stepped, s1, c1, s2, s3}));

    Node* caseStmt = MakeStatement(kNodeCase, c1, s3);
    // Built back to front, because the first branch needs the address of the second. Both live on
    // the stack and must outlast the walk below.
    CaseBranch second{nullptr, s2};
    CaseBranch first{&second, s1};
    caseStmt->cs.branches = &first;
    seen.clear();
    IterateNode(caseStmt, Collect, &seen);
    // The else part in op2 comes after all the branches, not straight after the selector.
    EXPECT_EQ(seen, (std::vector<Node*>{caseStmt, c1, s1, s2, s3}));

    Node* field = MakeOp(29, Int(), nullptr, c1);  // operand 1 is a byte offset, not a child
    // The offset is not zero, so a walker that took the slot for a child could not get past it
    // with a null test.
    field->ivalue = 8;
    seen.clear();
    IterateNode(field, Collect, &seen);
    EXPECT_EQ(seen, (std::vector<Node*>{field, c1}));
}

TEST_F(TreeWalkTest, AMillionNodeRightChainIsWalkedAndCopiedWithoutDeepRecursion) {
    Symbol* a = Var("a", Int());
    Node* chain = SymNode(a);
    const int n = 1000000;
    // Each step adds a node on the right, so depth grows with n. A walker that recursed into op2
    // would need a million nested calls; it has to loop along that side and keep recursion for the
    // left.
    for (int i = 0; i < n; ++i) chain = MakeOp(kNodeAdd, Int(), SymNode(a), chain);
    std::int64_t visits = 0;
    auto count = [](IterateNodeContext*, Node*, void* data) {
        ++*static_cast<std::int64_t*>(data);
        return 1;
    };
    EXPECT_EQ(IterateNode(chain, count, &visits), 1);
    // There are n additions, n left operands and the one symbol at the end. The shared symbol node
    // is visited at each use.
    EXPECT_EQ(visits, 2LL * n + 1);

    std::int32_t heap = HZSize(heapZone);
    Node* copy = CloneExpr(chain, &ExprAllocator);
    // The copy itself comes from the expression allocator, so any working memory taken from the
    // heap zone must have been given back by now.
    EXPECT_EQ(HZSize(heapZone), heap);
    int length = 0;
    Node* p = copy;
    Node* q = chain;
    for (; p->kind == kNodeAdd; p = p->op2, q = q->op2, ++length) {
        // Assertions that stop the test at once, so a broken copy does not print a million
        // failures.
        ASSERT_NE(p, q);
        ASSERT_EQ(p->op1, SymNode(a));
    }
    EXPECT_EQ(length, n);
    EXPECT_EQ(p, SymNode(a));
}

TEST_F(TreeWalkTest, ASharedOperandIsCopiedOnceAndSymbolsStayShared) {
    Symbol* a = Var("a", Int());
    Node* shared = MakeOp(kNodeAdd, Int(), SymNode(a), MakeIntConst(Int(), 3));
    Node* left = MakeOp(kNodeCommonSub, Int(), MakeIntConst(Int(), 1), shared);
    Node* right = MakeOp(kNodeCommonSub, Int(), MakeIntConst(Int(), 2), shared);
    Node* root = MakeOp(kNodeSub, Int(), left, right);

    Node* copy = CloneExpr(root, &ExprAllocator);
    ASSERT_NE(copy, root);
    Node* sharedCopy = copy->op1->op2;
    EXPECT_NE(sharedCopy, shared);
    // The two parents must still meet in one node. Copying it once per parent would turn the
    // shared value into two separate ones.
    EXPECT_EQ(copy->op2->op2, sharedCopy);
    EXPECT_EQ(sharedCopy->op1, SymNode(a));
    // Constants are copied, while symbol nodes are kept as they are.
    EXPECT_NE(sharedCopy->op2, shared->op2);
    EXPECT_EQ(static_cast<std::int32_t>(sharedCopy->op2->ivalue), 3);
    EXPECT_EQ(static_cast<std::int32_t>(copy->op2->op1->ivalue), 2);

    Node* ident = MakeGenericIdentNode(5, "Value");
    Node* identCopy = CloneExpr(ident, &ExprAllocator);
    // The name text is duplicated too, so the copy does not point into the original's string.
    EXPECT_NE(identCopy->op2, ident->op2);
    EXPECT_STREQ(reinterpret_cast<const char*>(identCopy->op2), "Value");
    EXPECT_EQ(identCopy->ivalue, 5);
}

TEST_F(TreeWalkTest, CopyingAStatementIsAnInternalError) {
    // Assignments copy like operators; control statements do not.
    Node* s = MakeStatement(kNodeAssignOrd, SymNode(Var("a", Int())), MakeIntConst(Int(), 1));
    EXPECT_NE(CloneExpr(s, &ExprAllocator), s);
    Node* ifStmt = MakeIfStmt(SymNode(Var("b", StdType(kStdBoolean))), s, nullptr, 1);
    // The if statement is placed below an addition, so the error must come from the descent and
    // not just from a check of the root.
    Node* wrapped = MakeOp(kNodeAdd, Int(), MakeIntConst(Int(), 1), ifStmt);
    EXPECT_EQ(Protected([&] { CloneExpr(wrapped, &ExprAllocator); }), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"F2084 Internal Error: NC1302"});
}

TEST_F(TreeWalkTest, TheHooksReplaceSubtreesAndFinishCopiesNewestFirst) {
    Node* one = MakeIntConst(Int(), 1);
    Node* two = MakeIntConst(Int(), 2);
    Node* inner = MakeOp(kNodeAdd, Int(), one, two);
    Node* root = MakeOp(64, Int(), inner, nullptr);
    // The hooks are lambdas without captures and can reach only static data. That data outlives
    // the test body, so it is set afresh before each use.
    static Node* replacement;
    static std::vector<int> finished;
    replacement = MakeIntConst(Int(), 9);
    finished.clear();
    CloneExprContext context;
    InitCloneExprContext(&context, &ExprAllocator);
    // Returning the node itself means copy it as usual; returning another node puts that one into
    // the copy as it stands.
    context.replace = [](CloneExprContext*, Node* n) {
        return n->kind == kNodeConst && n->ivalue == 2 ? replacement : n;
    };
    context.finish = [](CloneExprContext*, Node* copy) {
        finished.push_back(copy->kind);
        return copy;
    };
    Node* copy = CloneExprEx(&context, root);
    EXPECT_EQ(FinalizeCloneExprContext(&context), 1);
    EXPECT_EQ(copy->op1->op2, replacement);
    // Copies are made from the root down, 64, add, constant, and finished in reverse. The
    // replacement was not copied, so it is missing from the list.
    EXPECT_EQ(finished, (std::vector<int>{kNodeConst, kNodeAdd, 64}));
}

TEST_F(TreeWalkTest, SideEffectsFollowTheLayoutClass) {
    Symbol* a = Var("a", Int());
    Node* plain = MakeOp(kNodeAdd, Int(), SymNode(a), MakeIntConst(Int(), 1));
    Node* checked = MakeOp(kNodeAdd, Int(), SymNode(a), MakeIntConst(Int(), 1));
    checked->nodeFlags = kNodeOverflowCheck;
    Node* checkedOr = MakeOp(48, Int(), SymNode(a), SymNode(a));
    checkedOr->nodeFlags = kNodeOverflowCheck;
    Node* neg = MakeOp(kNodeNeg, Int(), SymNode(a), nullptr);
    Node* negChecked = MakeOp(kNodeNeg, Int(), SymNode(a), nullptr);
    negChecked->nodeFlags = kNodeOverflowCheck;
    Node* call = MakeOp(kNodeCall, Int(), SymNode(a), nullptr);
    Node* asCast = MakeOp(200, Int(), SymNode(a), SymNode(a));
    Node* isTest = MakeOp(199, Int(), SymNode(a), SymNode(a));
    Node* stdCall = MakeOp(172, Int(), SymNode(a), nullptr);
    struct Row {
        Node* tree;
        int effect;
    };
    // An overflow check counts as an effect on add and negate but not on kind 48, and a call
    // counts however deep it lies, as the nested subtraction shows.
    const Row rows[] = {
        {plain, 0},
        {checked, 1},
        {checkedOr, 0},
        {neg, 0},
        {negChecked, 1},
        {call, 1},
        {asCast, 1},
        {isTest, 0},
        {stdCall, 1},
        {MakeOp(kNodeSub, Int(), plain, MakeOp(kNodeAdd, Int(), SymNode(a), call)), 1},
        {MakeStatement(kNodeAssignOrd, SymNode(a), plain), 1},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(HasSideEffectNode(rows[i].tree), rows[i].effect) << i;
    // Kind 172 counts as an effect until this hook answers 0 for the call.
    expressionServices.isSideEffectStdProcCall = [](Node*) { return 0; };
    EXPECT_EQ(HasSideEffectNode(stdCall), 0);
}

}  // namespace
