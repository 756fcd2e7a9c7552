// Anonymous methods, method references and method values in whole compiles: the routine blocks
// and constants an anonymous method leaves, the symbols it cannot capture, the generated
// forwarding methods of the conversion to method references, and the method-value pairs.

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "anonymous_methods.h"
#include "block_services.h"
#include "compile_fixture.h"
#include "designators.h"
#include "expression_state.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Calls as "callee(argument, ...)", statement lists as "{...}", anonymous-method constants as
// "anon", other nodes as "(kind operand ...)" with a field or indirection's offset.
std::string AmDump(Node* n) {
    // A missing operand prints as "-", so callers can pass op1 or op2 without a null check and the
    // gap still shows in the expected strings.
    if (!n) return "-";
    // Symbol leaves are told apart before anything reads kind; the other walks in these tests keep
    // the same order.
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            // Statements are chained through op4 from op1, while the arguments of a call below are
            // chained through op2 with the value of each in op1.
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << AmDump(s);
            out << "}";
            return out.str();
        case kNodeConst:
            // The flag on the constant's procedure type decides, not its value, so an ordinary
            // procedural constant still prints as "#" and its ivalue.
            if (n->type && n->type->form == kFormProcedure && (n->type->proc.routineFlags & kProcFlagAnonymous))
                return "anon";
            out << "#" << n->ivalue;
            return out.str();
        case kNodeCall:
            out << AmDump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << AmDump(a->op1);
            out << ")";
            return out.str();
        default: break;
    }
    // The kind is printed as its number, so the expected strings depend on the numbering of the
    // node kinds: "(35 L A)" is a node of kind 35 with operands L and A. Renumbering the kinds
    // means rewriting those strings.
    out << "(" << int{n->kind};
    // Fields and indirections print op2 as their base, after the offset in ivalue: "(30 +0 C)" has
    // ivalue 0 and op2 C. An empty node prints its number alone, and other kinds print op1 even
    // when null but op2 only when present.
    if (n->kind == kNodeField || n->kind == kNodeIndir)
        out << " +" << n->ivalue << " " << AmDump(n->op2);
    else if (n->kind != kNodeEmpty)
        out << " " << AmDump(n->op1) << (n->op2 ? " " + AmDump(n->op2) : "");
    out << ")";
    return out.str();
}

// What the test looks at of a routine block, taken before the block tree is released.
struct BlockView {
    std::string name;  // the routine, or "anon"
    int flags;
    int level;
    std::string tree;
    std::vector<BlockView> children;
};

// Copies a block and everything below it, children in sibling order, so the result stays usable
// once the compiler drops its blocks. The braces fill BlockView in declaration order; a field
// added or moved there has to be matched here. A block without a routine is named "anon", and one
// without a tree gets "-".
BlockView View(ProcBlock* b) {
    BlockView v{b->routine ? b->routine->name : "anon", b->flags, b->level, AmDump(b->tree), {}};
    for (ProcBlock* c = b->firstChild; c; c = c->next) v.children.push_back(View(c));
    return v;
}

// The flush hook is a lambda without captures, so it reaches the running fixture's vector and
// callback through these two globals. SetUp points them at the members and TearDown clears them
// before the members are destroyed.
std::vector<BlockView>* amBlocks = nullptr;
// Runs while the blocks and trees of the routine just finished still exist.
std::function<void(ProcBlock*)>* amInspect = nullptr;

// Goes into the interface part of System. It declares TObject.Create, so CompileUnit has to supply
// the constructor's body in the implementation part.
constexpr char kAmSystem[] = "type TObject = class constructor Create; end; IInterface = interface end; ";

class AnonymousMethodsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        amBlocks = &blocks;
        amInspect = &inspect;
        // Takes over the release of block trees: each non-null root is first copied into blocks,
        // then shown live to inspect. Node and block pointers seen by inspect should be followed
        // only inside the callback.
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root) return;
            amBlocks->push_back(View(root));
            // Most tests leave inspect empty, and calling an empty std::function throws, hence the
            // check.
            if (*amInspect) (*amInspect)(root);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        amBlocks = nullptr;
        amInspect = nullptr;
        CompileTest::TearDown();
    }
    void CompileUnit(const std::string& text) {
        ReleaseCompiledUnits();
        host.messages.clear();
        blocks.clear();
        Source("System", std::string("unit System; interface ") + kAmSystem +
                             " implementation constructor TObject.Create; begin end; end.");
        Source("Main", "unit Main; interface implementation " + text + " end.");
        CompileMain("Main");
    }
    // Looks at flushed roots only; a nested routine is reached through children of its outermost
    // one. The pointer leads into blocks and is invalid after the next CompileUnit. Null means no
    // such root was flushed.
    const BlockView* Routine(const std::string& name) const {
        for (const BlockView& b : blocks)
            if (b.name == name) return &b;
        return nullptr;
    }
    std::vector<int> MessageLines() const {
        std::vector<int> out;
        for (const HostMessage& m : host.messages) out.push_back(m.line);
        return out;
    }
    std::vector<BlockView> blocks;
    std::function<void(ProcBlock*)> inspect;
};

// Searches b, its later siblings and everything below them, testing a block before its children.
// Anonymous blocks have no routine and cannot match, but their children are still searched.
ProcBlock* FindBlock(ProcBlock* b, const char* name) {
    for (; b; b = b->next) {
        if (b->routine && std::string(b->routine->name) == name) return b;
        if (ProcBlock* inner = FindBlock(b->firstChild, name)) return inner;
    }
    return nullptr;
}

// The first node of the tree that satisfies the test, in walk order.
Node* FindNode(Node* n, const std::function<bool(Node*)>& test) {
    if (!n) return nullptr;
    if (test(n)) return n;
    // Leaves and constants end the walk after the test has seen them, so a constant can be found
    // but its operands are not followed.
    if (IsSymbolLeaf(n) || n->kind == kNodeConst) return nullptr;
    if (n->kind == kNodeStmtList) {
        for (Node* s = n->op1; s; s = s->op4)
            if (Node* f = FindNode(s, test)) return f;
        return nullptr;
    }
    // The node itself comes first, then op1, then op2; for an assignment that means target before
    // value.
    if (Node* f = FindNode(n->op1, test)) return f;
    return FindNode(n->op2, test);
}

TEST_F(AnonymousMethodsTest, AnAnonymousMethodBecomesAChildBlockAndAConstantHoldingIt) {
    Node* constant = nullptr;
    ProcBlock* child = nullptr;
    inspect = [&](ProcBlock* root) {
        // P is nested in Outer, so the flushed root is Outer and P has to be looked up below it.
        // Roots without a P, such as the constructor in System, are skipped.
        root = FindBlock(root, "P");
        if (!root) return;
        child = root->firstChild;
        constant = FindNode(root->tree, [&](Node* n) { return !IsSymbolLeaf(n) && n->kind == kNodeConst; });
        // A failed ASSERT here leaves only the lambda. The test body checks constant again, which
        // also catches a callback that never came across P.
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->value, child);
        EXPECT_EQ(constant->valueFlags, 0);
        EXPECT_EQ(constant->nodeFlags, 0);
        // Both bits of the mask have to be set; other flags may be present too.
        EXPECT_EQ(constant->type->proc.routineFlags & 0x8000002u, 0x8000002u);
        // The parameter list holds the parameters and then the body's own declarations.
        Symbol* p = constant->type->proc.params;
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, "A");
        std::vector<std::string> names;
        for (; p; p = p->next) names.push_back(p->name);
        EXPECT_THAT(names, ElementsAre("A", "Result", "L"));
    };
    CompileUnit(
        "type TFunc = reference to function(A: Integer): Integer;\n"
        "procedure Outer;\n"
        "  procedure P;\n"
        "  var X: TFunc;\n"
        "  begin\n"
        "    X := function(A: Integer): Integer var L: Integer; begin L := A; Result := L end;\n"
        "  end;\n"
        "begin end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    ASSERT_NE(constant, nullptr);
    const BlockView* outer = Routine("Outer");
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->children.size(), 1u);
    const BlockView& p = outer->children[0];
    EXPECT_EQ(p.name, "P");
    // Compared exactly, so an extra flag fails as well. P directly contains the anonymous method
    // and carries all three flags, while Outer, one level further up, has just the last.
    EXPECT_EQ(p.flags, kBlockNeedsActRec | kBlockAnonChild | kBlockAnonConverted);
    // Ancestors learn that an anonymous method lies below, nothing more.
    EXPECT_EQ(outer->flags, kBlockAnonConverted);
    ASSERT_EQ(p.children.size(), 1u);
    const BlockView& anon = p.children[0];
    EXPECT_EQ(anon.name, "anon");
    EXPECT_EQ(anon.flags, kBlockAnonMethod);
    EXPECT_EQ(anon.level, p.level + 1);
    // Both statements of the body are in the child's tree, target first: L := A gives "(35 L A)"
    // and Result := L gives "(35 Result L)".
    EXPECT_EQ(anon.tree, "{(35 L A) (35 Result L)}");
    // Assigned to a method reference, the constant is only retyped.
    EXPECT_NE(p.tree.find("anon"), std::string::npos) << p.tree;
}

// The source stops after the var section, so the " end." that CompileUnit appends stands where the
// body should begin. Contains leaves room for further messages caused by the broken source.
TEST_F(AnonymousMethodsTest, WithoutBeginTheBodyIsReported) {
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P;\n"
        "var X: TProc;\n"
        "begin\n"
        "  X := procedure var V: Integer;\n");
    EXPECT_THAT(Messages(), Contains(HasSubstr("BEGIN' expected")));
}

// Break and continue find their loop through the innermost loop group: inside the body there is
// none, and the loop around the expression has its own again after it.
std::vector<std::pair<std::string, void*>>* amLoopGroups = nullptr;
// Keeps the hook that the test replaces, so that the replacement can pass every node on to it.
void (*amCapture)(Node*) = nullptr;

TEST_F(AnonymousMethodsTest, TheBodyDoesNotReachLoopsAroundIt) {
    std::vector<std::pair<std::string, void*>> seen;
    amLoopGroups = &seen;
    amCapture = designatorHooks.anonMethShouldCapture;
    // Records the loop group in force each time a symbol is offered for capture, then calls the
    // replaced hook so the compile goes on as usual.
    designatorHooks.anonMethShouldCapture = [](Node* n) {
        if (IsSymbolLeaf(n)) amLoopGroups->emplace_back(NodeSym(n)->name, curLoopGroup);
        amCapture(n);
    };
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P;\n"
        "var X: TProc; B: Boolean; After: Integer;\n"
        "begin\n"
        "  while B do begin X := procedure var V: Integer; begin V := 1 end; After := 2; end;\n"
        "end;\n");
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would otherwise leave the recording hook installed.
    designatorHooks.anonMethShouldCapture = amCapture;
    amLoopGroups = nullptr;
    EXPECT_THAT(Messages(), IsEmpty());
    // Building the map from pairs keeps the first entry for a name; later uses of the same symbol
    // are ignored.
    std::map<std::string, void*> groups(seen.begin(), seen.end());
    // Indexing a map inserts a null value for a missing name, so without this count the null check
    // for V would pass even if V had not been recorded.
    ASSERT_EQ(groups.count("V"), 1u);
    ASSERT_EQ(groups.count("After"), 1u);
    EXPECT_EQ(groups["V"], nullptr);
    EXPECT_NE(groups["After"], nullptr);
    // X is met before the method body and After behind it, so equal groups show that the loop's
    // group was put back. A missing X would read as null and fail here.
    EXPECT_EQ(groups["After"], groups["X"]);
}

TEST_F(AnonymousMethodsTest, SymbolsTheMethodCannotCaptureAreReportedWhereUsed) {
    struct Case {
        std::string source;
        std::string message;
    } cases[] = {
        {"procedure P(var V: Integer);\nvar X: TProc;\nbegin\n  X := procedure begin\n    V := 1 end;\nend;\n",
         "E2555 Cannot capture symbol 'V'"},
        {"function P: Integer;\nvar X: TProc;\nbegin\n  X := procedure begin\n    Result := 1 end;\nend;\n",
         "E2555 Cannot capture symbol 'Result'"},
        {"procedure P(A: array of Integer);\nvar X: TProc;\nbegin\n  X := procedure var I: Integer; begin\n    I := "
         "A[0] end;\nend;\n",
         "E2555 Cannot capture symbol 'A'"},
    };
    for (const Case& c : cases) {
        CompileUnit("type TProc = reference to procedure;\n" + c.source);
        EXPECT_THAT(Messages(), ElementsAre(c.message)) << c.source;
        EXPECT_THAT(MessageLines(), ElementsAre(6)) << c.source;
    }
    // Variables and value parameters are captured quietly, also by a method nested in another.
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P(A: Integer);\n"
        "var X: TProc; V: Integer;\n"
        "begin\n"
        "  X := procedure var Y: TProc; W: Integer; begin\n"
        "    Y := procedure begin V := A; W := V end; W := 2 end;\n"
        "end;\n");
    // The inner method uses A and V from P two levels up and W from the method directly around it;
    // none of these may give a message.
    EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(AnonymousMethodsTest, RoutinesAndMethodValuesBecomeGeneratedForwardingMethods) {
    CompileUnit(
        "type TProc = reference to procedure(A: Integer; var B: Integer);\n"
        "TFunc = reference to function(A: Integer): Integer;\n"
        "TOther = reference to procedure(A: Integer; var B: Integer);\n"
        "TC = class procedure M(A: Integer; var B: Integer); end;\n"
        "procedure TC.M(A: Integer; var B: Integer); begin end;\n"
        "procedure Q(A: Integer; var B: Integer); begin end;\n"
        "function G(A: Integer): Integer; begin G := A; end;\n"
        "procedure Plain; var X: TProc; begin X := Q; end;\n"
        "procedure Func; var F: TFunc; begin F := G; end;\n"
        "procedure Method; var X: TProc; C: TC; begin X := C.M; end;\n"
        "procedure Retyped; var X: TProc; begin X := procedure(A: Integer; var B: Integer) begin end; end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    struct Case {
        const char* routine;
        std::string body;
    } cases[] = {
        {"Plain", "Q(A, (33 B))"},
        {"Func", "(35 Result G(A))"},
        {"Method", "M(C, A, (33 B))"},
    };
    // The bodies show how arguments are passed on. In "Q(A, (33 B))" the forwarder hands over its
    // own parameters, with the var parameter B wrapped in a node of kind 33. A function's value is
    // assigned to Result, and for a method value the instance C goes in front as first argument.
    for (const Case& c : cases) {
        const BlockView* r = Routine(c.routine);
        ASSERT_NE(r, nullptr) << c.routine;
        ASSERT_EQ(r->children.size(), 1u) << c.routine;
        EXPECT_EQ(r->children[0].flags, kBlockAnonMethod) << c.routine;
        EXPECT_EQ(r->children[0].tree, c.body) << c.routine;
        // In the routine's own tree the assigned value must now be the constant for the generated
        // method.
        EXPECT_NE(r->tree.find("anon"), std::string::npos) << c.routine << ": " << r->tree;
    }
    // An anonymous method needs no forwarder.
    const BlockView* retyped = Routine("Retyped");
    ASSERT_NE(retyped, nullptr);
    ASSERT_EQ(retyped->children.size(), 1u);
    // The only child is the written method itself with its empty body: "(27)" has no operands,
    // which AmDump prints just for an empty node. A forwarder would show up as a second child or
    // as a call in this tree.
    EXPECT_EQ(retyped->children[0].tree, "(27)");
}

// Overload ranking only asks whether a value converts: nothing is generated for the question.
TEST_F(AnonymousMethodsTest, TheTestModeAnswersWithoutGeneratingAnything) {
    // Counts how often the callback got to its end. Without it the test would pass even if P were
    // never found and nothing inside were checked.
    int asked = 0;
    inspect = [&](ProcBlock* root) {
        root = FindBlock(root, "P");
        if (!root) return;
        ASSERT_NE(root->firstChild, nullptr);
        // P has a single statement, so its tree is used directly as the assignment X := Q, and op1
        // gives the method reference type.
        Node* assignment = root->tree;
        TypeRecord* methRef = NodeTypeOf(assignment->op1);
        // The compile has already generated the forwarder for X := Q as first child. Its tree is
        // the call Q(A), whose op1 is the symbol leaf for Q.
        Node* q = root->firstChild->tree->op1;
        ASSERT_TRUE(IsSymbolLeaf(q));
        // With 1 as last argument a convertible value comes back as the very same node, not as a
        // constant.
        EXPECT_EQ(TryConvertToMethRef(methRef, nullptr, q, 1), q);
        // A method reference and a value that is not procedural convert only the ordinary way.
        EXPECT_EQ(TryConvertToMethRef(methRef, methRef, nullptr, 1), nullptr);
        EXPECT_EQ(TryConvertToMethRef(methRef, StdType(kStdInteger), nullptr, 1), nullptr);
        // The forwarder from the compile is still the only child after all three questions.
        EXPECT_EQ(root->firstChild->next, nullptr);
        ++asked;
    };
    CompileUnit(
        "type TProc = reference to procedure(A: Integer);\n"
        "procedure Q(A: Integer); begin end;\n"
        "procedure P; var X: TProc; begin X := Q; end;\n");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(asked, 1);
}

// Both types have the same parameter list, yet assigning one to the other is an error: no
// forwarder is generated to bridge two method reference types. Only the message number is
// compared, not its wording.
TEST_F(AnonymousMethodsTest, AMethodReferenceTakesTheOrdinaryConversion) {
    CompileUnit(
        "type TProc = reference to procedure(A: Integer);\n"
        "TOther = reference to procedure(A: Integer);\n"
        "procedure P; var X: TProc; Y: TOther; begin X := Y; end;\n");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].substr(0, 5), "E2010") << Messages()[0];
}

TEST_F(AnonymousMethodsTest, MethodValuesArePairsOfMethodAndInstance) {
    Node* pair = nullptr;
    std::string unboundReport;
    inspect = [&](ProcBlock* root) {
        // Bound is a top-level routine, so the root itself is compared. Roots may lack a routine,
        // hence the null check first.
        if (!root->routine || std::string(root->routine->name) != "Bound") return;
        pair = FindNode(root->tree, [](Node* n) { return !IsSymbolLeaf(n) && n->kind == kNodeArg; });
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->valueFlags & kValYields, kValYields);
        // A pair takes two pointers: 16 bytes where a pointer has 8, otherwise 8.
        EXPECT_EQ(pair->type->size, StdType(kStdPointer)->size == 8 ? 16 : 8);
        EXPECT_EQ(pair->type->align & 0x0F, 3);
        EXPECT_EQ(pair->type->proc.routineFlags, kProcFlagOfObject);
        // The same method without an instance.
        std::size_t before = host.messages.size();
        EXPECT_EQ(ConstructClosure(NodeSym(pair->op1), nullptr)->type, errorType);
        ASSERT_EQ(host.messages.size(), before + 1);
        unboundReport = host.messages.back().text;
    };
    CompileUnit(
        "type TM = procedure(A: Integer) of object;\n"
        "TC = class procedure M(A: Integer); class procedure CM(A: Integer); end;\n"
        "TR = record X: Integer; procedure M(A: Integer); end;\n"
        "procedure TC.M(A: Integer); begin end;\n"
        "class procedure TC.CM(A: Integer); begin end;\n"
        "procedure TR.M(A: Integer); begin end;\n"
        "function GetR: TR; begin GetR.X := 1; end;\n"
        "procedure ClassThroughInstance; var C: TC; V: TM; begin V := C.CM; end;\n"
        "procedure RecordResult; var V: TM; begin V := GetR.M; end;\n"
        "procedure RecordVariable; var R: TR; V: TM; begin V := R.M; end;\n"
        "procedure Bound; var C: TC; V: TM; begin V := C.M; end;\n");
    // Only the report of the unbound value made last.
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(unboundReport, "E2124 Instance member 'M' inaccessible here");
    struct Case {
        const char* routine;
        std::string value;
    } cases[] = {
        // A class method through an instance takes the instance's class.
        {"ClassThroughInstance", "(34 CM (30 +0 C))"},
        // A record function's result is copied into a temporary whose address is Self.
        {"RecordResult", "(34 M (33 (203 (38 .3 GetR()) .3)))"},
        {"RecordVariable", "(34 M (33 R))"},
    };
    for (const Case& c : cases) {
        const BlockView* r = Routine(c.routine);
        ASSERT_NE(r, nullptr) << c.routine;
        // Only the pair is searched for, since the tree also holds the assignment around it. In
        // "RecordResult" the name .3 must occur twice: the temporary receiving GetR() is the one
        // handed on as instance.
        EXPECT_NE(r->tree.find(c.value), std::string::npos) << c.routine << ": " << r->tree;
    }
}

}  // namespace
