// The flush of finished routine trees in whole compiles: what each block hands to code
// generation (routine, kind, tree) and in which order, the anonymous-method rewrite seen in the
// trees generated (activation records, entry code, captured references, method-reference values,
// rewritten counting loops) and the generated types.

#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

#include "activation_records.h"
#include "block_services.h"
#include "compile_fixture.h"
#include "generic_param_lists.h"
#include "node_references.h"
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
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The name of a field of the class type at an offset, or the offset.
std::string FlushFieldAt(TypeRecord* type, std::intptr_t offset) {
    if (type && type->form == kFormClass)
        for (TypeRecord* t = type; t; t = t->st.ancestor)
            for (Symbol* m = t->st.members; m; m = m->next)
                if (m->kind == kSymField && static_cast<std::intptr_t>(m->value) == offset) return m->name;
    return "+" + std::to_string(offset);
}

// Symbols by name, calls as "callee(argument, ...)", statement lists as "{...}", anonymous-method
// constants as "anon", field accesses as "base.field", break and continue as "(kind)" (their link
// leads back to the loop they stand in), other nodes as "(kind operand ...)".
std::string FlushDump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    switch (n->kind) {
        case kNodeStmtList:
            out << "{";
            for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << FlushDump(s);
            out << "}";
            return out.str();
        case kNodeConst:
            if (n->type && n->type->form == kFormProcedure && (n->type->proc.routineFlags & kProcFlagAnonymous))
                return "anon";
            out << "#" << n->ivalue;
            return out.str();
        case kNodeCall:
            out << FlushDump(n->op1) << "(";
            for (Node* a = n->op2; a; a = a->op2) out << (a == n->op2 ? "" : ", ") << FlushDump(a->op1);
            out << ")";
            return out.str();
        case kNodeField:
        case kNodeIndir: return FlushDump(n->op2) + "." + FlushFieldAt(NodeTypeOf(n->op2), n->ivalue);
        case 191:
        case 192: out << "(" << int{n->kind} << ")"; return out.str();
        case kNodeSteppedLoop:
            out << "(202 " << FlushDump(n->stepped.pre) << " " << FlushDump(n->stepped.step) << " " << FlushDump(n->op1)
                << " " << FlushDump(n->op2) << ")";
            return out.str();
        default: break;
    }
    out << "(" << int{n->kind};
    if (n->kind != kNodeEmpty) out << " " << FlushDump(n->op1) << (n->op2 ? " " + FlushDump(n->op2) : "");
    out << ")";
    return out.str();
}

// One hand-off to code generation.
struct FlushGenerated {
    std::string routine;
    int kind;
    std::string tree;
    bool generic;
};

std::vector<FlushGenerated>* flushGenerated = nullptr;

// Only the unit under test is recorded, not the System and SysInit it loads.
bool FlushInMainUnit() {
    UnitRecord* unit = symtabState.curUnit;
    return unit && unit->unitSym && std::string(unit->unitSym->name) == "Main";
}
std::vector<Node*>* flushTrees = nullptr;

constexpr char kFlushSystemSource[] =
    "type TObject = class constructor Create; destructor Destroy; virtual; end; IInterface = interface end;"
    " TInterfacedObject = class(TObject, IInterface) end; ";

class ProcBlockFlushTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedServices = blockServices;
        flushGenerated = &calls;
        flushTrees = &trees;
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            if (!FlushInMainUnit()) return;
            flushGenerated->push_back({routine ? routine->name : "-", kind, FlushDump(tree), false});
            flushTrees->push_back(tree);
        };
        blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t) {
            if (!FlushInMainUnit()) return;
            flushGenerated->push_back({routine ? routine->name : "-", -1, FlushDump(tree), true});
            flushTrees->push_back(tree);
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
    void TearDown() override {
        flushGenerated = nullptr;
        flushTrees = nullptr;
        blockServices = savedServices;
        CompileTest::TearDown();
    }
    void CompileUnit(const std::string& text, const std::string& after = "end.") {
        ReleaseCompiledUnits();
        host.messages.clear();
        calls.clear();
        trees.clear();
        Source(
            "System",
            std::string("unit System; interface ") + kFlushSystemSource +
                " implementation constructor TObject.Create; begin end; destructor TObject.Destroy; begin end; end.");
        Source("Main", "unit Main; interface implementation " + text + after);
        CompileMain("Main");
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> out;
        for (const FlushGenerated& g : calls) out.push_back(g.routine);
        return out;
    }
    const FlushGenerated* Of(const std::string& routine) const {
        for (const FlushGenerated& g : calls)
            if (g.routine == routine) return &g;
        return nullptr;
    }
    // The type symbol of a generated type of the unit, or null.
    Symbol* GeneratedType(const char* name) const {
        Symbol* s = Own(main, name);
        return s && s->kind == kSymType ? s : nullptr;
    }
    std::vector<FlushGenerated> calls;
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
    EXPECT_THAT(Order(), ElementsAre("First", "Deep", "Second", "Outer", "Later", "Finalization", "Main"));
    ASSERT_NE(Of("Deep"), nullptr);
    // Nested routines still reach the outer variable directly: nothing was rewritten.
    EXPECT_EQ(Of("Deep")->tree, "(35 X #2)");
    EXPECT_EQ(Of("Outer")->tree, "{First() Second() (35 G X)}");
    for (const FlushGenerated& g : calls) EXPECT_THAT(g.tree, Not(HasSubstr("$frame"))) << g.routine;
}

std::vector<int>* flushRootWords = nullptr;

TEST_F(ProcBlockFlushTest, MainAndFinalizationBlocksReachTheBodyGeneratorWithTheirWords) {
    std::vector<int> words;
    flushRootWords = &words;
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (root && FlushInMainUnit()) flushRootWords->push_back(root->kind);
        FlushProcBlockTree(root);
    };
    CompileUnit("var G: Integer;\n", "initialization G := 1;\nfinalization G := 2;\nend.");
    flushRootWords = nullptr;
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
std::vector<Node*>* flushExpansions = nullptr;

TEST_F(ProcBlockFlushTest, MainBlocksAreExpandedForInlineCallsUnlessInliningIsOff) {
    std::vector<Node*> made;
    flushExpansions = &made;
    blockServices.expandInline = [](Node* tree) {
        Node* n = MakeStatement(kNodeStmtList, tree, tree);
        flushExpansions->push_back(n);
        return n;
    };
    for (const char* mode : {"ON", "OFF"}) {
        made.clear();
        CompileUnit(std::string("{$INLINE ") + mode + "}\nvar G: Integer;\n", "initialization G := 1;\nend.");
        ASSERT_THAT(Messages(), IsEmpty());
        ASSERT_THAT(Order(), ElementsAre("Finalization", "Main")) << mode;
        if (std::string(mode) == "OFF") {
            EXPECT_THAT(made, Not(Contains(trees[1])));
            EXPECT_THAT(calls[1].tree, HasSubstr("(35 G #1)"));
        } else {
            EXPECT_THAT(made, Contains(trees[1]));
            EXPECT_THAT(made, Contains(trees[0]));
        }
    }
    blockServices.expandInline = nullptr;
    flushExpansions = nullptr;
}

TEST_F(ProcBlockFlushTest, WithAnErrorPendingNothingIsGenerated) {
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

constexpr char kFlushProcType[] = "type TProc = reference to procedure;\n";

std::vector<std::string> FlushMemberNames(TypeRecord* type, std::uint8_t kind) {
    std::vector<std::string> out;
    for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
        if (m->kind == kind) out.push_back(m->name);
    return out;
}

std::vector<std::string> FlushInterfaceNames(TypeRecord* type) {
    std::vector<std::string> out;
    for (InterfaceEntry* e = type ? type->st.interfaces : nullptr; e; e = e->next)
        out.push_back(e->interfaceType && e->interfaceType->typeSym ? e->interfaceType->typeSym->name : "?");
    return out;
}

// The generated routine whose name ends so, or null.
const FlushGenerated* EndingIn(const std::vector<FlushGenerated>& calls, const std::string& tail) {
    for (const FlushGenerated& g : calls)
        if (g.routine.size() >= tail.size() &&
            g.routine.compare(g.routine.size() - tail.size(), tail.size(), tail) == 0)
            return &g;
    return nullptr;
}

TEST_F(ProcBlockFlushTest, TwoAnonymousMethodsShareOneActivationRecordCreatedOnEntry) {
    CompileUnit(std::string(kFlushProcType) +
                "procedure P;\n"
                "var X, Y: TProc; N: Integer;\n"
                "begin\n"
                "  X := procedure begin N := 1 end;\n"
                "  Y := procedure begin N := 2 end;\n"
                "end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    Symbol* record = GeneratedType("P$ActRec");
    ASSERT_NE(record, nullptr);
    EXPECT_THAT(FlushInterfaceNames(record->type), UnorderedElementsAre("P$0$Intf", "P$1$Intf"));
    EXPECT_THAT(FlushMemberNames(record->type, kSymMethod), UnorderedElementsAre("$0$Body", "$1$Body"));
    EXPECT_THAT(FlushMemberNames(record->type, kSymField), ElementsAre("N"));
    // The bodies are the record's methods, generated before the routine.
    EXPECT_THAT(Order(), ElementsAre("P$ActRec.$0$Body", "P$ActRec.$1$Body", "P", "Finalization", "Main"));
    EXPECT_EQ(calls[0].tree, "(35 Self.N #1)");
    EXPECT_EQ(calls[1].tree, "(35 Self.N #2)");
    // $frame := the record's Create, $life := $frame as IInterface, then the body with each method
    // value taken from $frame.
    const FlushGenerated* p = Of("P");
    ASSERT_NE(p, nullptr);
    EXPECT_THAT(p->tree, StartsWith("{(35 $frame TObject.Create(.P$ActRec, #1)) (40 $life (43 $frame "));
    EXPECT_THAT(p->tree, HasSubstr("(40 X (43 $frame "));
    EXPECT_THAT(p->tree, HasSubstr("(40 Y (43 $frame "));
    EXPECT_THAT(p->tree, Not(HasSubstr("anon")));
}

TEST_F(ProcBlockFlushTest, CapturedSymbolsAreReachedThroughTheChainOfRecords) {
    CompileUnit(std::string(kFlushProcType) +
                "procedure P(A: Integer);\n"
                "var Y: TProc; N: Integer;\n"
                "  procedure Q; begin N := N + 1 end;\n"
                "begin\n"
                "  Y := procedure var Z: TProc; begin Z := procedure begin N := A end; end;\n"
                "end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    // A nested named routine goes through its parent's $frame.
    ASSERT_NE(Of("Q"), nullptr);
    EXPECT_EQ(Of("Q")->tree, "(35 $frame.N (42 $frame.N #1))");
    // The inner method reaches P's record through the outer method's ___Parent link.
    const FlushGenerated* inner = EndingIn(calls, "$0$0$Body");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->tree, "(35 Self.___Parent.N Self.___Parent.A)");
    // The outer method has a record of its own, linked to P's on entry.
    const FlushGenerated* outer = Of("P$ActRec.$0$Body");
    ASSERT_NE(outer, nullptr);
    EXPECT_THAT(outer->tree, HasSubstr("(35 $frame.___Parent Self) (40 $frame.___ParentLife (43 Self "));
    // The captured value parameter is copied into the record at entry.
    ASSERT_NE(Of("P"), nullptr);
    EXPECT_THAT(Of("P")->tree, HasSubstr("(35 $frame.A A)"));
    EXPECT_THAT(Order(), ElementsAre("Q", inner->routine, "P$ActRec.$0$Body", "P", "Finalization", "Main"));
}

TEST_F(ProcBlockFlushTest, ACountingLoopOverACapturedVariableEvaluatesItsEndOnce) {
    // The step leaves on the pass where N reached the end, before stepping, so a loop up to the
    // top of N's type (or down to its bottom) ends.
    struct Case {
        const char* type;
        const char* bounds;
        const char* loop;
    } cases[] = {
        {"Integer", "1 to A",
         "{(35 $ $frame.A) (35 $frame.N #1) (202 - {(178 (187 (114 $frame.N $)) (191)) (52 $frame.N #1)} "
         "(187 (117 $frame.N $)) "},
        {"Integer", "A downto 1",
         "{(35 $frame.N $frame.A) (202 - {(178 (187 (114 $frame.N #1)) (191)) (53 $frame.N #1)} "
         "(187 (119 $frame.N #1)) "},
        {"Byte", "0 to 255",
         "{(35 $frame.N #0) (202 - {(178 (187 (114 $frame.N #255)) (191)) (52 $frame.N #1)} "
         "(187 (117 $frame.N #255)) "},
        {"Byte", "255 downto 0",
         "{(35 $frame.N #255) (202 - {(178 (187 (114 $frame.N #0)) (191)) (53 $frame.N #1)} "
         "(187 (119 $frame.N #0)) "},
        {"Integer", "A to 2147483647",
         "{(35 $frame.N $frame.A) (202 - {(178 (187 (114 $frame.N #2147483647)) (191)) (52 $frame.N #1)} "
         "(187 (117 $frame.N #2147483647)) "},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string(kFlushProcType) +
                    "procedure P(A: Integer);\n"
                    "var X: TProc; N: " +
                    c.type +
                    ";\n"
                    "begin\n"
                    "  for N := " +
                    c.bounds +
                    " do X := procedure begin A := N end;\n"
                    "end;\n");
        ASSERT_THAT(Messages(), IsEmpty()) << c.bounds;
        ASSERT_NE(Of("P"), nullptr);
        EXPECT_THAT(Of("P")->tree, HasSubstr(c.loop)) << c.bounds;
    }
}

std::vector<std::string>* flushRemoved = nullptr;

TEST_F(ProcBlockFlushTest, AnAnonymousMethodNoSlotHoldsIsDroppedWithItsSymbols) {
    std::vector<std::string> removed;
    flushRemoved = &removed;
    ActRecEmissionHooks saved = actRecEmissionHooks;
    actRecEmissionHooks.removeDefEntry = [](Symbol* s, std::int32_t) { flushRemoved->push_back(s->name); };
    CompileUnit(std::string(kFlushProcType) +
                "procedure P;\n"
                "var X: TProc; N: Integer;\n"
                "begin\n"
                "  if 1 > 2 then X := procedure var Gone: Integer; begin Gone := N end;\n"
                "  N := 1;\n"
                "end;\n");
    actRecEmissionHooks = saved;
    flushRemoved = nullptr;
    ASSERT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(Order(), ElementsAre("P", "Finalization", "Main")) << (Of("P") ? Of("P")->tree : "");
    EXPECT_THAT(removed, Contains("Gone"));
    Symbol* record = GeneratedType("P$ActRec");
    ASSERT_NE(record, nullptr);
    EXPECT_THAT(FlushInterfaceNames(record->type), IsEmpty());
    EXPECT_THAT(FlushMemberNames(record->type, kSymMethod), IsEmpty());
    EXPECT_EQ(GeneratedType("P$0$Intf"), nullptr);
}

TEST_F(ProcBlockFlushTest, ADirectCallOfAnAnonymousMethodCallsItsBodyWithTheInterfaceFirst) {
    CompileUnit(std::string(kFlushProcType) +
                "procedure P;\n"
                "var N: Integer;\n"
                "begin\n"
                "  (procedure begin N := 3 end)();\n"
                "end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    ASSERT_NE(Of("P"), nullptr);
    EXPECT_THAT(Of("P")->tree, HasSubstr("$0$Body((43 $frame "));
    EXPECT_THAT(Of("P")->tree, Not(HasSubstr("anon")));
    ASSERT_NE(Of("P$ActRec.$0$Body"), nullptr);
    EXPECT_EQ(Of("P$ActRec.$0$Body")->tree, "(35 Self.N #3)");
}

// The types of the anonymous method's local M, before and after the flush.
std::vector<TypeRecord*>* flushLocalTypes = nullptr;

TEST_F(ProcBlockFlushTest, InAGenericRoutineAnonymousMethodsAreRecordedOverTheRecordsParameters) {
    std::vector<TypeRecord*> seen;
    flushLocalTypes = &seen;
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        ProcBlock* anon = root ? root->firstChild : nullptr;
        Symbol* local = nullptr;
        for (Symbol* s = anon && anon->saved.scope ? anon->saved.scope->symList : nullptr; s; s = s->next)
            if (std::string(s->name) == "M") local = s;
        if (local) flushLocalTypes->push_back(local->type);
        FlushProcBlockTree(root);
        if (local) flushLocalTypes->push_back(local->type);
    };
    CompileUnit(std::string(kFlushProcType) +
                "type TBox = class procedure Run<T>(V: T); end;\n"
                "procedure TBox.Run<T>(V: T);\n"
                "var X: TProc; L: T;\n"
                "begin\n"
                "  X := procedure var M: T; begin M := V; L := M end;\n"
                "end;\n");
    flushLocalTypes = nullptr;
    ASSERT_THAT(Messages(), IsEmpty());
    // Both bodies go to the generic-body recorder with their rewritten trees; neither is generated.
    ASSERT_THAT(Order(), ElementsAre("@TBox.Run$ActRec`1.$0$Body", "TBox.Run", "Finalization", "Main"));
    EXPECT_TRUE(calls[0].generic);
    EXPECT_TRUE(calls[1].generic);
    EXPECT_THAT(calls[0].tree, HasSubstr("M"));
    EXPECT_THAT(calls[1].tree, StartsWith("{(35 $frame "));
    // The anonymous method's own local now has the record's type parameter, not the routine's.
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_NE(seen[0], nullptr);
    ASSERT_NE(seen[1], nullptr);
    EXPECT_EQ(seen[0]->form, kFormTypeParam);
    EXPECT_EQ(seen[1]->form, kFormTypeParam);
    EXPECT_NE(seen[1], seen[0]);
    Symbol* record = GeneratedType("@TBox.Run$ActRec`1");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->type->gen.typeParams, nullptr);
    EXPECT_EQ(seen[1], record->type->gen.typeParams->type);
}

// The member of the generated record type with that name, or null.
Symbol* FlushMember(Symbol* record, const char* name) {
    for (Symbol* m = record && record->type ? record->type->st.members : nullptr; m; m = m->next)
        if (std::string(m->name) == name) return m;
    return nullptr;
}

TEST_F(ProcBlockFlushTest, AGenericRecordsMethodKeepsTheHighBoundOfItsOpenArrayParameter) {
    CompileUnit(
        "type TOpen = reference to procedure(const A: array of Integer);\n"
        "TBox = class procedure Run<T>(V: T); end;\n"
        "procedure TBox.Run<T>(V: T);\n"
        "var X: TOpen; L: Integer;\n"
        "begin\n"
        "  X := procedure(const A: array of Integer) begin L := A[0] end;\n"
        "end;\n");
    ASSERT_THAT(Messages(), IsEmpty());
    // The unit is written: every symbol its types name is among the symbols written.
    EXPECT_EQ(host.files.count("Main.xqu"), 1u);
    Symbol* method = FlushMember(GeneratedType("@TBox.Run$ActRec`1"), "$0$Body");
    ASSERT_NE(method, nullptr);
    ASSERT_NE(method->type, nullptr);
    // Self, the open array the body uses, and the hidden high bound that follows it.
    Symbol* self = method->type->proc.params;
    ASSERT_NE(self, nullptr);
    Symbol* array = self->next;
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(array->name, "A");
    Symbol* high = array->next;
    ASSERT_NE(high, nullptr);
    ASSERT_NE(array->type, nullptr);
    ASSERT_NE(array->type->arr.indexType, nullptr);
    EXPECT_EQ(array->type->arr.indexType->typeSym, high);
    EXPECT_EQ(high->type, array->type->arr.indexType);
    const FlushGenerated* body = Of("@TBox.Run$ActRec`1.$0$Body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->generic);
    EXPECT_THAT(body->tree, HasSubstr(" A"));
}

// Whether the type names the type parameter: as a type argument, or as a pointer's target or an
// array's element.
bool FlushNamesParam(TypeRecord* type, TypeRecord* param) {
    if (!type) return false;
    if (type == param) return true;
    if (possibleGenericType[type->form])
        for (TypeList* a = type->gen.typeArgs; a; a = a->next)
            if (a->type == param) return true;
    if (type->form == kFormPointer) return FlushNamesParam(type->ptr.baseType, param);
    if (type->form == kFormArray) return FlushNamesParam(type->arr.elementType, param);
    return false;
}

TEST_F(ProcBlockFlushTest, TypesDeclaredInAGenericAnonymousMethodGetNewSymbolsOverTheRecordsParameter) {
    struct Case {
        const char* declaration;
    } cases[] = {
        {"L = ^T"},
        {"L = array[0..1] of T"},
        {"L = record F: T; end"},
    };
    for (const Case& c : cases) {
        CompileUnit(std::string(kFlushProcType) +
                    "type TC = class procedure G<T>(const V: T); end;\n"
                    "procedure TC.G<T>(const V: T);\n"
                    "var P: TProc;\n"
                    "begin\n"
                    "  P := procedure type " +
                    c.declaration +
                    "; var X: L; begin end;\n"
                    "end;\n");
        ASSERT_THAT(Messages(), IsEmpty()) << c.declaration;
        // The unit is written: every symbol its types name is among the symbols written.
        EXPECT_EQ(host.files.count("Main.xqu"), 1u) << c.declaration;
        Symbol* record = GeneratedType("@TC.G$ActRec`1");
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->type->gen.typeParams, nullptr);
        TypeRecord* param = record->type->gen.typeParams->type;
        Symbol* method = FlushMember(record, "$0$Body");
        ASSERT_NE(method, nullptr);
        // The type keeps its symbol for the type it had; the new symbol follows it, one level
        // below the method, and the local variable has its type.
        Symbol* old = nullptr;
        Symbol* x = nullptr;
        for (Symbol* s = method->type->proc.params; s; s = s->next) {
            if (!old && s->kind == kSymType && std::string(s->name) == "L") old = s;
            if (std::string(s->name) == "X") x = s;
        }
        ASSERT_NE(old, nullptr) << c.declaration;
        Symbol* made = old->next;
        ASSERT_NE(made, nullptr) << c.declaration;
        EXPECT_STREQ(made->name, "L");
        EXPECT_EQ(made->kind, kSymType);
        EXPECT_EQ(made->level, method->level + 1) << c.declaration;
        ASSERT_NE(made->type, nullptr);
        EXPECT_NE(made->type, old->type);
        EXPECT_EQ(made->type->typeSym, made) << c.declaration;
        EXPECT_TRUE(FlushNamesParam(made->type, param)) << c.declaration;
        EXPECT_FALSE(FlushNamesParam(old->type, param)) << c.declaration;
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->type, made->type) << c.declaration;
    }
}

// Whether the type mentions the type parameter (or a copy of it): as itself, a type argument, a
// pointer's target, an array's element or a field of a record.
bool FlushMentions(TypeRecord* type, TypeRecord* param, int depth = 0) {
    if (!type || depth > 8) return false;
    if (type->form == kFormTypeParam) return SameTypeParam(type, param) != 0;
    if (possibleGenericType[type->form])
        for (TypeList* a = type->gen.typeArgs; a; a = a->next)
            if (FlushMentions(a->type, param, depth + 1)) return true;
    switch (type->form) {
        case kFormPointer: return FlushMentions(type->ptr.baseType, param, depth + 1);
        case kFormArray: return FlushMentions(type->arr.elementType, param, depth + 1);
        case kFormRecord:
            for (Symbol* m = type->st.members; m; m = m->next)
                if (m->kind == kSymField && FlushMentions(m->type, param, depth + 1)) return true;
            return false;
        default: return false;
    }
}

// The routine's type parameter, and what of an anonymous method's recorded body still names it.
TypeRecord* flushRoutineParam = nullptr;
std::vector<std::string>* flushStale = nullptr;

Node* FlushNoteStale(void*, Node* n) {
    // A field belongs to the type that declares it and is found again in its instance.
    if (IsSymbolLeaf(n) && NodeSym(n)->kind == kSymField) return n;
    TypeRecord* type = IsSymbolLeaf(n) ? NodeSym(n)->type : n->type;
    if (FlushMentions(type, flushRoutineParam))
        flushStale->push_back(IsSymbolLeaf(n) ? NodeSym(n)->name : "(" + std::to_string(n->kind) + ")");
    return n;
}

TEST_F(ProcBlockFlushTest, AGenericAnonymousMethodsBodySpeaksOnlyOfTheRecordsParameter) {
    std::vector<std::string> stale;
    flushStale = &stale;
    blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t) {
        if (!FlushInMainUnit() || !routine) return;
        flushGenerated->push_back({routine->name, -1, FlushDump(tree), true});
        if (std::string(routine->name).find("$Body") == std::string::npos) return;
        Symbol* tc = Own(symtabState.curUnit, "TC");
        Symbol* g = tc && tc->type ? FlushMember(tc, "G") : nullptr;
        flushRoutineParam = g && g->type && g->type->gen.typeParams ? g->type->gen.typeParams->type : nullptr;
        if (!flushRoutineParam) {
            flushStale->push_back("no parameter");
            return;
        }
        NodeRefList root;
        InitNodeRefList(&root, &tree);
        VisitNodeRefs(nullptr, nullptr, FlushNoteStale, nullptr, nullptr, &root);
    };
    struct Case {
        const char* outer;  // declarations of the routine
        const char* anon;   // the anonymous method after "procedure"
    } cases[] = {
        {"", "type PT = ^T; var X: PT; L: T; begin L := V; X := @L; L := X^; X := nil end"},
        {"", "type RT = record F: T; end; var R: RT; begin R.F := V end"},
        {"", "type AT = array[0..1] of T; var A, B: AT; begin A := B; A[1] := V end"},
        // A type of the routine, for the captured variable and for the method's own.
        {"type AT = array[0..1] of T; var A: AT;", "var B: AT; begin B := A; B[0] := V end"},
    };
    for (const Case& c : cases) {
        stale.clear();
        CompileUnit(std::string(kFlushProcType) +
                    "type TC = class procedure G<T>(const V: T); end;\n"
                    "procedure TC.G<T>(const V: T);\n" +
                    c.outer +
                    "\nvar P: TProc;\n"
                    "begin\n"
                    "  P := procedure " +
                    c.anon +
                    ";\n"
                    "end;\n");
        ASSERT_THAT(Messages(), IsEmpty()) << c.anon;
        EXPECT_EQ(host.files.count("Main.xqu"), 1u) << c.anon;
        ASSERT_NE(EndingIn(calls, "$0$Body"), nullptr) << c.anon;
        EXPECT_THAT(stale, IsEmpty()) << c.anon;
    }
    flushStale = nullptr;
}

}  // namespace
