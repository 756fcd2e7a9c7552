// The flush of finished routine trees in whole compiles: what each block hands to code
// generation (routine, kind, tree) and in which order, the anonymous-method rewrite seen in the
// trees generated (activation records, entry code, captured references, method-reference values,
// rewritten counting loops) and the generated types.

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "options.h"
#include "proc_block_flush.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The name of a field of the class type at an offset, or the offset.
std::string FieldAt(TypeRecord* type, std::intptr_t offset) {
    // Searches the class and then its ancestors, so inherited fields get names too and the nearest
    // class wins. A type that is no class, or an offset no field has, falls through to the number:
    // offset 8 gives "+8".
    if (type && type->form == kFormClass)
        for (TypeRecord* t = type; t; t = t->st.ancestor)
            for (Symbol* m = t->st.members; m; m = m->next)
                if (m->kind == kSymField && static_cast<std::intptr_t>(m->value) == offset) return m->name;
    return "+" + std::to_string(offset);
}

// Symbols by name, calls as "callee(argument, ...)", statement lists as "{...}", anonymous-method
// constants as "anon", field accesses as "base.field", other nodes as "(kind operand ...)".
std::string Dump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            // Statements are chained through op4, whereas call arguments below are chained through
            // op2 with the value in op1. Following the wrong link would drop or mix operands.
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << Dump(s);
            out << "}";
            return out.str();
        case kNodeConst:
            // Tested before the plain constant form, because an anonymous method is also a
            // constant node and would otherwise print as "#" and its ivalue.
            if (n->type && n->type->form == kFormProcedure && (n->type->proc.routineFlags & kProcFlagAnonymous))
                return "anon";
            out << "#" << n->ivalue;
            return out.str();
        case kNodeCall:
            out << Dump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << Dump(a->op1);
            out << ")";
            return out.str();
        case kNodeField:
        // Both kinds keep the base in op2 and the offset in ivalue, so a direct and an indirect
        // access to the same field read alike in the expected strings.
        case kNodeIndir: return Dump(n->op2) + "." + FieldAt(NodeTypeOf(n->op2), n->ivalue);
        case kNodeSteppedLoop:
            out << "(202 " << Dump(n->stepped.pre) << " " << Dump(n->stepped.step) << " " << Dump(n->op1) << " "
                << Dump(n->op2) << ")";
            return out.str();
        default: break;
    }
    out << "(" << int{n->kind};
    // An empty node prints its kind alone and its operands are not read. For other kinds op1 is
    // printed even when null, as "-", while a null op2 is left out, so X := 2 becomes "(35 X #2)".
    if (n->kind != kNodeEmpty) out << " " << Dump(n->op1) << (n->op2 ? " " + Dump(n->op2) : "");
    out << ")";
    return out.str();
}

// One hand-off to code generation.
struct Generated {
    std::string routine;
    // The block kind passed to the body generator, or -1 for a generic method body, which arrives
    // through a hook without one.
    int kind;
    std::string tree;
    bool generic;
};

// The service hooks capture nothing, so they reach the running test's vectors through pointers at
// namespace level. SetUp sets them and TearDown clears them.
std::vector<Generated>* generated = nullptr;

// Only the unit under test is recorded, not the System and SysInit it loads.
bool InMainUnit() {
    UnitRecord* unit = symtabState.curUnit;
    return unit && unit->unitSym && std::string(unit->unitSym->name) == "Main";
}
std::vector<Node*>* generatedTrees = nullptr;

// Declares the constructor only; CompileUnit appends its body in the implementation section of
// System.
constexpr char kFlushSystem[] =
    "type TObject = class constructor Create; end; IInterface = interface end;"
    " TInterfacedObject = class(TObject, IInterface) end; ";

// Replaces the code generation services with recorders, so a test compiles real source and then
// compares the text of each hand-off. The services are global, hence the copy saved in SetUp and
// put back in TearDown.
class ProcBlockFlushTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedServices = blockServices;
        generated = &calls;
        generatedTrees = &trees;
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            if (!InMainUnit()) return;
            // The tree is turned into text at once, so the record shows it as it was at the
            // hand-off, whatever happens to the nodes later.
            generated->push_back({routine ? routine->name : "-", kind, Dump(tree), false});
            // Only this hook adds to trees, while calls also receives generic bodies. The two
            // share indexes only in tests without generic method bodies.
            generatedTrees->push_back(tree);
        };
        blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t) {
            if (!InMainUnit()) return;
            generated->push_back({routine ? routine->name : "-", -1, Dump(tree), true});
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        generated = nullptr;
        generatedTrees = nullptr;
        blockServices = savedServices;
        CompileTest::TearDown();
    }
    // Can be called repeatedly in one test: units, messages and records of the previous compile
    // are dropped first. The text lands in Main's implementation section, and after must close the
    // unit, so a test can supply initialization and finalization sections there.
    void CompileUnit(const std::string& text, const std::string& after = "end.") {
        ReleaseCompiledUnits();
        host.messages.clear();
        calls.clear();
        trees.clear();
        Source("System", std::string("unit System; interface ") + kFlushSystem +
                             " implementation constructor TObject.Create; begin end; end.");
        Source("Main", "unit Main; interface implementation " + text + after);
        CompileMain("Main");
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (const Generated& g : calls) out.push_back(g.routine);
        return out;
    }
    // Returns the first hand-off with that name, or null. The pointer goes into calls and is
    // invalid after the next CompileUnit.
    const Generated* Of(const std::string& routine) const {
        for (const Generated& g : calls)
            if (g.routine == routine) return &g;
        return nullptr;
    }
    std::vector<Generated> calls;
    std::vector<Node*> trees;
    BlockServices savedServices{};
};

TEST_F(ProcBlockFlushTest, WithoutAnonymousMethodsEveryBlockIsGeneratedInnermostFirstUnchanged) {
    CompileUnit(
        "var G: Integer;\n"
        "procedure Outer;\n"
        "var X: Integer;\n"
        "  procedure First; begin X := 1 end;\n"
        "  procedure Second;\n"
        "    procedure Deep; begin X := 2 end;\n"
        "  begin Deep end;\n"
        "begin First; Second; G := X end;\n"
        "procedure Later; begin G := 3 end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    // Children come before their parent and siblings in source order: Deep precedes Second, and
    // both precede Outer. A Finalization block is handed over although the source has no such
    // section.
    EXPECT_THAT(Order(), ElementsAre("First", "Deep", "Second", "Outer", "Later", "Finalization", "Main"));
    ASSERT_NE(Of("Deep"), nullptr);
    // Nested routines still reach the outer variable directly: nothing was rewritten.
    EXPECT_EQ(Of("Deep")->tree, "(35 X #2)");
    EXPECT_EQ(Of("Outer")->tree, "{First() Second() (35 G X)}");
    for (const Generated& g : calls) EXPECT_THAT(g.tree, Not(HasSubstr("$frame"))) << g.routine;
}

std::vector<int>* rootWords = nullptr;

TEST_F(ProcBlockFlushTest, MainAndFinalizationBlocksReachTheBodyGeneratorWithTheirWords) {
    std::vector<int> words;
    rootWords = &words;
    // Notes the kind of the root block and then runs the real flush, so generation goes on as
    // usual and the noted word can be compared with the one the generator receives.
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (root && InMainUnit()) rootWords->push_back(root->kind);
        FlushProcBlockTree(root);
    };
    CompileUnit("var G: Integer;\n", "initialization G := 1;\nfinalization G := 2;\nend.");
    // The hook stays installed until TearDown and dereferences this pointer for Main, so nothing
    // may be compiled in this test after this line.
    rootWords = nullptr;
    ASSERT_THAT(Messages(), IsEmpty());
    ASSERT_EQ(words.size(), 1u);
    // The finalization section is the main block's last child: generated first, with word 1; the
    // main block with the word it was opened with.
    ASSERT_THAT(Order(), ElementsAre("Finalization", "Main"));
    EXPECT_EQ(calls[0].kind, 1);
    EXPECT_EQ(calls[0].tree, "(35 G #2)");
    EXPECT_EQ(calls[1].kind, words[0]);
    EXPECT_THAT(calls[1].tree, HasSubstr("(35 G #1)"));
}

// The body generator gets the tree after inline expansion, unless inlining is off.
std::vector<Node*>* expansions = nullptr;

TEST_F(ProcBlockFlushTest, MainBlocksAreExpandedForInlineCallsUnlessInliningIsOff) {
    std::vector<Node*> made;
    expansions = &made;
    blockServices.expandInline = [](Node* tree) {
        // Wraps the tree in a new node, so comparing pointers shows whether the generator received
        // the result of the expansion or the tree from before it.
        Node* n = MakeStatement(kNodeStmtList, tree, tree);
        expansions->push_back(n);
        return n;
    };
    for (const char* mode : {"ON", "OFF"}) {
        // CompileUnit clears calls and trees but not this vector; nodes left from the ON pass
        // would blur the check for OFF.
        made.clear();
        CompileUnit(std::string("{$INLINE ") + mode + "}\nvar G: Integer;\n", "initialization G := 1;\nend.");
        ASSERT_THAT(Messages(), IsEmpty());
        ASSERT_THAT(Order(), ElementsAre("Finalization", "Main")) << mode;
        if (std::string(mode) == "OFF") {
            // Index 1 is Main and index 0 Finalization, as the order check above established. The
            // test asks only that the generated tree is no expansion result, not that the hook
            // never ran.
            EXPECT_THAT(made, Not(Contains(trees[1])));
            EXPECT_THAT(calls[1].tree, HasSubstr("(35 G #1)"));
        } else {
            EXPECT_THAT(made, Contains(trees[1]));
            EXPECT_THAT(made, Contains(trees[0]));
        }
    }
    blockServices.expandInline = nullptr;
    expansions = nullptr;
}

TEST_F(ProcBlockFlushTest, WithAnErrorPendingNothingIsGenerated) {
    // The unknown name sits inside the anonymous method of P. Q compiles without error, yet it
    // must not be generated either: one error holds back the whole unit.
    CompileUnit(
        "type TProc = reference to procedure;\n"
        "procedure P;\n"
        "var X: TProc; N: Integer;\n"
        "begin\n"
        "  X := procedure begin N := Unknown end;\n"
        "end;\n"
        "procedure Q; begin end;\n");
    EXPECT_THAT(Messages(), Not(IsEmpty()));
    EXPECT_THAT(calls, IsEmpty());
}

// ---- routines with anonymous methods ------------------------------------------------------

constexpr char kProcType[] = "type TProc = reference to procedure;\n";

// The type symbol of a generated type of the unit, or null.
Symbol* GeneratedType(UnitRecord* unit, const char* name) {
    // A symbol of that name which is not a type counts as not found.
    Symbol* s = CompileTest::Own(unit, name);
    return s && s->kind == kSymType ? s : nullptr;
}

std::vector<std::string> MemberNames(TypeRecord* type, std::uint8_t kind) {
    std::vector<std::string> out;
    // Lists only the members the type itself declares, in list order, without its ancestors; a
    // null type gives an empty list.
    for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
        if (m->kind == kind) out.push_back(m->name);
    return out;
}

std::vector<std::string> InterfaceNames(TypeRecord* type) {
    std::vector<std::string> out;
    // An entry without a type or type symbol still yields "?", so the length and positions match
    // the interface list.
    for (InterfaceEntry* e = type ? type->st.interfaces : nullptr; e; e = e->next)
        out.push_back(e->interfaceType && e->interfaceType->typeSym ? e->interfaceType->typeSym->name : "?");
    return out;
}

TEST_F(ProcBlockFlushTest, ScratchShow) {
    // Combines the capture cases in one routine: parameter A, local N shared with the nested
    // routine Q, an anonymous method inside another, one called on the spot, and a counting loop
    // whose variable N is captured by its own body.
    CompileUnit(std::string(kProcType) +
                "procedure P(A: Integer);\n"
                "var X, Y: TProc; N: Integer;\n"
                "  procedure Q; begin N := N + 1 end;\n"
                "begin\n"
                "  X := procedure begin N := A end;\n"
                "  Y := procedure var Z: TProc; begin Z := procedure begin N := 2 end; end;\n"
                "  (procedure begin N := 3 end)();\n"
                "  for N := 1 to A do X := procedure begin A := N end;\n"
                "end;\n");
    for (auto& m : Messages()) printf("MSG %s\n", m.c_str());
    for (auto& g : calls) printf("%s %d %s\n", g.routine.c_str(), g.kind, g.tree.c_str());
}

}  // namespace
