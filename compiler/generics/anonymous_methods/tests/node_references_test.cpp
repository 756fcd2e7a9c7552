// Node references and the slot visitor over trees built with the makers, and the capture decision
// and capture records over routine blocks made by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "capture_analysis.h"
#include "expression_fixture.h"
#include "memory.h"
#include "node_references.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Jump statements hold the loop they belong to in op1, so a walk that follows op1 from inside a
// loop body arrives at the enclosing loop again.
constexpr std::uint8_t kBreak = 191;
constexpr std::uint8_t kContinue = 192;

// Gathers the slot addresses in list order. A list whose head holds no slot is a valid empty list,
// so null slots are skipped instead of ending the loop. The addresses are kept, not the nodes,
// because the tests check which place in the tree was recorded.
std::vector<Node**> Slots(const NodeRefList* list) {
    std::vector<Node**> out;
    for (const NodeRefList* e = list; e; e = e->next)
        if (e->slot) out.push_back(e->slot);
    return out;
}

class NodeReferencesTest : public ExpressionTest {
protected:
    TypeRecord* Int() { return StdType(kStdInteger); }
    Node* Leaf(const char* name) { return SymNode(Var(name, Int())); }
    Node* Add(Node* a, Node* b) { return MakeOp(kNodeAdd, Int(), a, b); }
};

// The head is part of the list object itself, so the first push fills it and later pushes go in
// directly behind it. Pushing slots 0, 1, 2 therefore reads back as 0, 2, 1.
TEST_F(NodeReferencesTest, ListsKeepTheirFirstSlotInTheHeadAndMergeAfterIt) {
    Node* n[5] = {};
    NodeRefList list;
    InitNodeRefList(&list, nullptr);
    PushNodeRef(&list, &n[0]);
    PushNodeRef(&list, &n[1]);
    PushNodeRef(&list, &n[2]);
    EXPECT_EQ(Slots(&list), (std::vector<Node**>{&n[0], &n[2], &n[1]}));
    EXPECT_TRUE(NodeRefListContainsNodeRef(&list, &n[1]));
    EXPECT_FALSE(NodeRefListContainsNodeRef(&list, &n[3]));

    NodeRefList other;
    InitNodeRefList(&other, &n[3]);
    PushNodeRef(&other, &n[4]);
    // This copies the head only; the entries behind it are still those of the first list. All
    // three slots are thus present already, and the unique merge reports 0 added, then 2 for the
    // slots of the other list.
    NodeRefList unique = list;
    EXPECT_EQ(PushNodeRefListUnique(&unique, &list), 0);
    EXPECT_EQ(PushNodeRefListUnique(&unique, &other), 2);
    EXPECT_EQ(Slots(&unique).size(), 5u);

    NodeRefList empty;
    InitNodeRefList(&empty, nullptr);
    PushNodeRefList(&empty, &other);
    EXPECT_EQ(Slots(&empty), Slots(&other));
    // A plain merge keeps the head and puts the whole other list between it and the old rest: 0, 1
    // merged with 3, 4 gives 0, 3, 4, 1.
    NodeRefList merged;
    InitNodeRefList(&merged, &n[0]);
    PushNodeRef(&merged, &n[1]);
    PushNodeRefList(&merged, &other);
    EXPECT_EQ(Slots(&merged), (std::vector<Node**>{&n[0], &n[3], &n[4], &n[1]}));

    // Slots that hold no node make an empty list.
    EXPECT_TRUE(IsNodeRefListEmpty(&list));
    // The list holds the address of n[2], so storing a node there changes the answer without
    // touching the list.
    n[2] = EmptyStatement();
    EXPECT_FALSE(IsNodeRefListEmpty(&list));
}

// State shared by the four callbacks, which receive it as their untyped data argument. With from
// left null no real node matches, so the transform hands every node back unchanged.
struct Recorder {
    Node* from = nullptr;
    Node* to = nullptr;
    std::map<Node*, int> transformed;
    std::map<Node*, int> predicated;
    std::vector<std::vector<Node**>> groups;
    std::vector<Node*> finalized;
    // Picks the flags the predicate returns for a node; 0 asks for neither collecting nor
    // finalizing. It is a plain function pointer, so a lambda assigned to it cannot capture local
    // variables.
    int (*bits)(Node*) = [](Node*) { return 0; };
};

int RecPredicate(void* data, Node* n) {
    auto* r = static_cast<Recorder*>(data);
    ++r->predicated[n];
    return r->bits(n);
}
Node* RecTransform(void* data, Node* n) {
    auto* r = static_cast<Recorder*>(data);
    ++r->transformed[n];
    return n == r->from ? r->to : n;
}
// Copies the slots out during the callback, so the recorded groups do not depend on how long the
// visitor keeps its list.
void RecCollect(void* data, NodeRefList* refs) { static_cast<Recorder*>(data)->groups.push_back(Slots(refs)); }
void RecFinalize(void* data, Node* n) { static_cast<Recorder*>(data)->finalized.push_back(n); }

// Starts the walk from the address of the caller's root variable, which lets the visitor replace
// the root node itself by writing through that slot.
void Visit(Recorder& r, Node** root) {
    NodeRefList refs;
    InitNodeRefList(&refs, root);
    VisitNodeRefs(&r, RecPredicate, RecTransform, RecCollect, RecFinalize, &refs);
}

// The shared node hangs under both root and other. One transform call must serve both slots, and
// the operands of the node that was replaced must not be walked at all.
TEST_F(NodeReferencesTest, ANodeInTwoSlotsIsTransformedOnceAndBothSlotsTakeTheReplacement) {
    Node* shared = Add(Leaf("a"), Leaf("b"));
    Node* other = MakeOp(kNodeSub, Int(), shared, Leaf("c"));
    Node* root = Add(shared, other);
    Recorder r;
    r.from = shared;
    r.to = Add(Leaf("x"), Leaf("y"));
    Visit(r, &root);
    EXPECT_EQ(root->op1, r.to);
    EXPECT_EQ(other->op1, r.to);
    EXPECT_EQ(r.transformed[shared], 1);
    // The replacement is walked in the original's place.
    EXPECT_GE(r.predicated[r.to->op1], 1);
    EXPECT_EQ(r.predicated[shared->op1], 0);
}

TEST_F(NodeReferencesTest, TheReferencesOfOneNodeAreCollectedTogether) {
    Node* a = Leaf("a");
    Node* b = Leaf("b");
    Node* c = Leaf("c");
    // Walk order: a b a c b a c.
    Node* root = Add(Add(a, b), Add(Add(a, c), Add(b, Add(a, c))));
    Recorder r;
    // Only symbol leaves are collected; the additions between them are walked through but form no
    // group.
    r.bits = [](Node* n) { return IsSymbolLeaf(n) ? kRefCollect : 0; };
    Visit(r, &root);
    ASSERT_EQ(r.groups.size(), 3u);
    std::map<Node*, std::size_t> sizes;
    for (const auto& group : r.groups) {
        Node* node = *group.front();
        for (Node** slot : group) EXPECT_EQ(*slot, node);
        // A second group for the same node would find its entry already in the map, so this
        // catches references split over several collect calls.
        EXPECT_EQ(sizes.count(node), 0u) << "one group per node";
        sizes[node] = group.size();
    }
    EXPECT_EQ(sizes[a], 3u);
    EXPECT_EQ(sizes[b], 2u);
    EXPECT_EQ(sizes[c], 2u);
    // Within a group the slots keep the walk order.
    EXPECT_EQ(r.groups[0].front(), &root->op1->op1);
}

// The loop is reachable from the root slot and from op1 of three jumps in its own body. After the
// rewrite all four slots must hold the new loop, yet it is transformed and tested by the predicate
// once, otherwise the walk would go round the cycle again.
TEST_F(NodeReferencesTest, BreaksFollowARewrittenLoopWithoutWalkingItAgainAndAreFinalizedInOrder) {
    Node* loop = MakeLoopStmt(kNodeWhile, 3, MakeBoolConst(1));
    Node* first = MakeStatement(kBreak, loop, nullptr);
    Node* next = MakeStatement(kContinue, loop, nullptr);
    Node* last = MakeStatement(kBreak, loop, nullptr);
    Node* body = StmtConcat(StmtConcat(first, next), last);
    SetLoopStmtBody(loop, body);
    Node* root = loop;

    Node* rewritten = MakeLoopStmt(kNodeWhile, 3, loop->op1);
    // Old and new loop share the same body, so the jumps inside still name the old loop until the
    // walk redirects them.
    rewritten->op2 = body;
    Recorder r;
    r.from = loop;
    r.to = rewritten;
    // The leaf test comes first, so kind is read only from nodes that are not symbol leaves.
    r.bits = [](Node* n) { return !IsSymbolLeaf(n) && (n->kind == kBreak || n->kind == kContinue) ? kRefFinalize : 0; };
    Visit(r, &root);
    EXPECT_EQ(root, rewritten);
    for (Node* jump : {first, next, last}) EXPECT_EQ(jump->op1, rewritten);
    EXPECT_EQ(r.transformed[loop], 1);
    EXPECT_EQ(r.predicated[rewritten], 1);
    EXPECT_EQ(r.finalized, (std::vector<Node*>{first, next, last}));
}

// A statement list is doubly linked: op1 and op2 of the list are its first and last statement, op4
// and op3 of a statement lead to the next and previous one. Replacing the middle statement touches
// the links of both neighbours; replacing the last touches its predecessor and the list's own op2.
// The second round works on the tree the first one changed.
TEST_F(NodeReferencesTest, AReplacedStatementTakesEveryLinkOfItsList) {
    Node* s1 = EmptyStatement();
    Node* s2 = EmptyStatement();
    Node* s3 = EmptyStatement();
    Node* list = StmtConcat(StmtConcat(s1, s2), s3);
    Node* root = list;
    for (Node* old : {s2, s3}) {
        Recorder r;
        r.from = old;
        r.to = EmptyStatement();
        Visit(r, &root);
        EXPECT_EQ(r.transformed[old], 1);
        std::vector<Node*> forward;
        for (Node* s = list->op1; s; s = s->op4) forward.push_back(s);
        std::vector<Node*> backward;
        for (Node* s = list->op2; s; s = s->op3) backward.insert(backward.begin(), s);
        // Both directions agree only if every link to the old statement was moved; one stale op3
        // or op4 would still lead to it.
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(forward.size(), 3u);
        EXPECT_NE(std::find(forward.begin(), forward.end(), r.to), forward.end());
    }
    EXPECT_NE(list->op2, s3);
}

// Where the predicate lambda below puts the names it sees, since a function pointer cannot carry a
// reference to the local vector.
std::vector<std::string>* seenNames = nullptr;

// Each child is a leaf with its own name, so the recorded names spell out the order of the walk.
// That order is not the order of execution: the stepped loop gives its step before its condition
// and body.
TEST_F(NodeReferencesTest, ControlStatementsAreWalkedInTheirChildOrder) {
    Node* f = MakeForStmt(1, Var("control", Int()));
    f->fr.start = Leaf("start");
    f->fr.end = Leaf("end");
    f->op1 = Leaf("init");
    f->fr.incr = Leaf("incr");
    f->op2 = Leaf("body");

    Node* c = MakeStatement(kNodeCase, Leaf("selector"), Leaf("else"));
    auto* second = static_cast<CaseBranch*>(ExprAllocAlignedZ(sizeof(CaseBranch)));
    second->stmt = Leaf("branch2");
    auto* first = static_cast<CaseBranch*>(ExprAllocAlignedZ(sizeof(CaseBranch)));
    first->stmt = Leaf("branch1");
    first->next = second;
    c->cs.branches = first;

    Node* loop = MakeCForStmt(1, Leaf("condition"));
    loop->stepped.pre = Leaf("pre");
    loop->stepped.step = Leaf("step");
    loop->op2 = Leaf("loopBody");

    // Field, indirection and index nodes hold their offset in operand 1's place.
    Node* field = MakeOp(kNodeField, Int(), nullptr, Leaf("record"));
    // A walk that followed op1 here would take the number 24 for a node address. The expected
    // order for this tree holds just the record and the index.
    field->ivalue = 24;
    Node* indir = MakeOp(kNodeIndir, Int(), nullptr, field);
    indir->ivalue = 8;
    Node* element = MakeOp(kNodeElement, Int(), nullptr, indir);
    element->ivalue = 16;
    element->op3 = Leaf("index");

    struct Case {
        Node* tree;
        std::vector<std::string> order;
    } cases[] = {
        {f, {"start", "end", "init", "incr", "body", "control"}},
        {element, {"record", "index"}},
        {c, {"selector", "branch1", "branch2", "else"}},
        {loop, {"pre", "step", "condition", "loopBody"}},
    };
    for (Case& k : cases) {
        std::vector<std::string> names;
        seenNames = &names;
        Recorder r;
        r.bits = [](Node* n) {
            if (IsSymbolLeaf(n)) seenNames->push_back(NodeSym(n)->name);
            return 0;
        };
        Visit(r, &k.tree);
        EXPECT_EQ(names, k.order);
    }
    // The pointer refers to a vector that was local to the loop, so it must not stay set.
    seenNames = nullptr;
}

// ---- capture analysis ---------------------------------------------------------------------

class CaptureTest : public NodeReferencesTest {
protected:
    // Sets only the parent, level and flags. The tests rely on the other fields starting out null,
    // such as the lists of captured definitions and references.
    ProcBlock* Block(ProcBlock* parent, int level, std::uint16_t flags) {
        auto* b = static_cast<ProcBlock*>(ExprAllocAlignedZ(sizeof(ProcBlock)));
        b->parent = parent;
        b->level = static_cast<std::int8_t>(level);
        b->flags = flags;
        return b;
    }
    Symbol* Sym(std::uint8_t kind, int level, TypeRecord* type, const char* name) {
        Symbol* s = NewSymbol(kind, type, name);
        s->level = static_cast<std::int8_t>(level);
        return s;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : host.messages) out.push_back(m.text);
        return out;
    }
};

// Each row gives the anonymous method, the block where the symbol is used, the symbol, and the
// expected answer. A refusal comes in two forms: silent when the symbol needs no capture, as with
// a constant or a unit-level variable, and with an error when it would need one but may not have
// it, as with a var parameter.
TEST_F(CaptureTest, TheDecisionTakesWhatAnAnonymousMethodMayCaptureAndReportsTheRest) {
    ProcBlock* routine = Block(nullptr, 1, 0);
    ProcBlock* anon = Block(routine, 2, kBlockAnonMethod);
    // With this extra flag the method's own level 2 variable counts as captured when the level 3
    // routine uses it, but not when the method uses it itself.
    ProcBlock* anonWithAnons = Block(routine, 2, kBlockAnonMethod | kBlockAnonConverted);
    ProcBlock* nested = Block(anonWithAnons, 3, 0);
    TypeRecord* open = NewOpenArray(Int());
    struct Case {
        const char* what;
        ProcBlock* anon;
        ProcBlock* block;
        Symbol* symbol;
        int captured;
        bool reported;
    } cases[] = {
        {"an outer variable", anon, anon, Sym(kSymVar, 1, Int(), "V"), 1, false},
        {"an outer value parameter", anon, anon, Sym(kSymValParam, 1, Int(), "P"), 1, false},
        {"an outer var parameter", anon, anon, Sym(kSymVarParam, 1, Int(), "R"), 0, true},
        {"an outer open array", anon, anon, Sym(kSymValParam, 1, open, "O"), 0, true},
        {"an outer result", anon, anon, Sym(kSymResult, 1, Int(), "Result"), 0, true},
        {"an outer routine", anon, anon, Sym(kSymProc, 1, nullptr, "Q"), 0, true},
        {"a unit-level variable", anon, anon, Sym(kSymVar, 0, Int(), "G"), 0, false},
        {"a constant", anon, anon, Sym(kSymConst, 1, Int(), "C"), 0, false},
        {"its own variable", anon, anon, Sym(kSymVar, 2, Int(), "L"), 0, false},
        {"its own variable in a nested routine, anonymous methods below", anonWithAnons, nested,
         Sym(kSymVar, 2, Int(), "L"), 1, false},
        {"its own variable in itself, anonymous methods below", anonWithAnons, anonWithAnons,
         Sym(kSymVar, 2, Int(), "L"), 0, false},
        {"no anonymous method", routine, routine, Sym(kSymVarParam, 0, Int(), "R"), 0, false},
    };
    for (const Case& c : cases) {
        // Messages pile up in the host, and the check compares the whole list, so each row starts
        // from an empty one.
        host.messages.clear();
        EXPECT_EQ(AnonMethShouldCaptureEx(c.anon, c.block, c.symbol, 0), c.captured) << c.what;
        if (c.reported)
            EXPECT_EQ(Texts(),
                      std::vector<std::string>{std::string("E2555 Cannot capture symbol '") + c.symbol->name + "'"})
                << c.what;
        else
            EXPECT_TRUE(host.messages.empty()) << c.what;
    }
    // The routine's result variable, found in the scope at its level, is not captured.
    Scope* outer = symtabState.curScope;
    // After entering, decLevel - 1 is the level of the scope saved in outer, which is where the
    // decision looks for the result variable.
    EnterScope();
    Symbol* result = Sym(kSymVar, decLevel - 1, Int(), "Result");
    // The symbol is an ordinary variable by kind. Being the resultVar of its scope is what rules
    // it out: W below has the same kind and level and is captured.
    outer->resultVar = result;
    ProcBlock* outerBlock = Block(nullptr, decLevel - 1, 0);
    ProcBlock* inner = Block(outerBlock, decLevel, kBlockAnonMethod);
    host.messages.clear();
    EXPECT_EQ(AnonMethShouldCapture(inner, result, 0), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2555 Cannot capture symbol 'Result'"});
    EXPECT_EQ(AnonMethShouldCapture(inner, Sym(kSymVar, decLevel - 1, Int(), "W"), 0), 1);
    ExitScope();
    // The outer scope is still current after the exit, so the symbol made for this check is taken
    // out of it.
    outer->resultVar = nullptr;
}

// Variable V lives at level 1 and is used at level 3. The declaring block gets both flags, the
// block between only kBlockNeedsActRec, and the using block keeps its flags as they were. The
// definition is stored with the declaring block, the references with the using block.
TEST_F(CaptureTest, ACaptureTwoLevelsUpFlagsEveryBlockOnTheWayAndRecordsTheDefinitionOnce) {
    ProcBlock* declaring = Block(nullptr, 1, 0);
    ProcBlock* middle = Block(declaring, 2, 0);
    ProcBlock* user = Block(middle, 3, kBlockAnonMethod);
    Symbol* v = Sym(kSymVar, 1, Int(), "V");
    Node* uses[2] = {SymNode(v), SymNode(v)};
    NodeRefList refs;
    InitNodeRefList(&refs, &uses[0]);
    EXPECT_EQ(CaptureSymbolRefs(user, &refs), declaring);
    NodeRefList again;
    InitNodeRefList(&again, &uses[1]);
    // uses[0] was recorded by the first call, so the second brings one new reference and one
    // repeat, and the group must end with 2 slots, not 3.
    PushNodeRef(&again, &uses[0]);
    EXPECT_EQ(CaptureSymbolRefs(user, &again), declaring);

    EXPECT_EQ(declaring->flags, kBlockNeedsActRec | kBlockDeclaresCaptured);
    EXPECT_EQ(middle->flags, kBlockNeedsActRec);
    EXPECT_EQ(user->flags, kBlockAnonMethod);
    ASSERT_NE(declaring->symDefs, nullptr);
    EXPECT_EQ(declaring->symDefs->symbol, v);
    EXPECT_EQ(declaring->symDefs->next, nullptr);
    EXPECT_EQ(FindSymDef(middle, v), nullptr);
    EXPECT_TRUE(IsCapturedSymbol(user, v));
    EXPECT_EQ(GetDeclaringBlock(user, v), declaring);
    // One group in the using block, each reference once.
    ASSERT_NE(user->symRefs, nullptr);
    EXPECT_EQ(user->symRefs->next, nullptr);
    // The group points to the declaring block's own definition entry, which ties the two blocks'
    // records together.
    EXPECT_EQ(user->symRefs->def, declaring->symDefs);
    EXPECT_EQ(Slots(&user->symRefs->refs).size(), 2u);
    EXPECT_EQ(middle->symRefs, nullptr);

    // A symbol deeper than the block cannot be captured from it.
    Symbol* deeper = Sym(kSymVar, 4, Int(), "D");
    Node* use = SymNode(deeper);
    NodeRefList bad;
    InitNodeRefList(&bad, &use);
    EXPECT_NE(Protected([&] { CaptureSymbolRefs(user, &bad); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("Internal Error: D4602"), std::string::npos);
}

}  // namespace
