// Recorded bodies decoded at their call sites in a whole compile: the inline routines' bodies are
// recorded at the end of their blocks, and when the caller's block is about to be generated each of
// its calls is decoded as inline expansion would, the arguments bound to the parameters' slots and
// the other locals made temporaries (the binding the expander will do).

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_decoder.h"
#include "compile_fixture.h"
#include "portable_bodies.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

// The run-time routines that finalization calls, declared and implemented by the test System.
std::string BdSystemSource() {
    const char* const runtime[] = {"_FinalizeRecord",   "_FinalizeArray",   "_Finalize",  "_IntfClear",
                                   "_UStrClr",          "_LStrClr",         "_WStrClr",   "_DynArrayClear",
                                   "_InitializeRecord", "_InitializeArray", "_Initialize"};
    std::string declarations, bodies;
    for (const char* r : runtime) {
        declarations += std::string("procedure ") + r + "; ";
        bodies += std::string("procedure ") + r + "; begin end; ";
    }
    return "unit System; interface type TObject = class end; IInterface = interface end; " + declarations +
           "implementation " + bodies + "end.";
}

// Kinds, marks (contains exit 0x04, contains break 0x20, cleanup 0x80) and operands: "(kind/marks op ...)"; symbols by
// name (a temporary as "tmp"), constants as "#value", breaks as "(191/marks ^loop)" with the loop's kind.
std::string BdDump(Node* n) {
    if (!n) return "-";
    if (IsSymbolLeaf(n)) {
        const char* name = NodeSym(n)->name;
        return static_cast<unsigned char>(name[0]) < 4 ? std::string("tmp") : std::string(name);
    }
    std::ostringstream out;
    out << "(" << int{n->kind};
    if (n->nodeFlags & 0xA4) out << "/" << std::hex << int{n->nodeFlags & 0xA4} << std::dec;
    switch (n->kind) {
        case kNodeConst:
            if (n->type && n->type->form >= kFormBoolean && n->type->form <= kFormInteger) {
                out << " #" << n->ivalue;
            } else if (n->type && ((n->type->form >= kFormPointer && n->type->form <= kFormProcedure) ||
                                   n->type->form == kFormInterface)) {
                // A pointer-size value: behind the pointer when wider than 32 bits.
                std::uint64_t v = static_cast<std::uint32_t>(n->ivalue);
                if (n->type->size > 4) {
                    v = 0;
                    if (n->value) std::memcpy(&v, n->value, 8);
                }
                out << " #" << v;
            } else
                out << (n->value ? " #v" : " #0");
            break;
        case kNodeStmtList:
            for (Node* s = n->op1; s; s = s->op4) out << " " << BdDump(s);
            break;
        case 191:
        case 192: out << " ^" << (n->op1 ? int{n->op1->kind} : 0); break;
        case kNodeField: out << " +" << n->ivalue << " " << BdDump(n->op2); break;
        case kNodeCall:
            out << " " << BdDump(n->op1);
            for (Node* a = n->op2; a; a = a->op2) out << " " << BdDump(a->op1);
            break;
        case kNodeCase: {
            out << " " << BdDump(n->op1);
            std::vector<CaseBranch*> branches;
            for (CaseBranch* b = n->cs.branches; b; b = b->next) branches.push_back(b);
            for (CaseLabel* l = n->caseLabels; l; l = l->next) {
                std::size_t at = 0;
                while (at < branches.size() && branches[at] != l->branch) ++at;
                out << " " << l->low << ".." << l->high << ":"
                    << BdDump(at < branches.size() ? branches[at]->stmt : nullptr);
            }
            out << " else " << BdDump(n->op2);
            break;
        }
        case kNodeFor:
            out << " " << BdDump(SymNode(n->fr.controlVar)) << " " << BdDump(n->fr.start)
                << (n->fr.downto ? " downto " : " to ") << BdDump(n->fr.end) << " do " << BdDump(n->op2);
            break;
        case kNodeIfElse: out << " " << BdDump(n->op1) << " " << BdDump(n->op2) << " " << BdDump(n->elsePart); break;
        default:
            if (n->kind == kNodeEmpty) break;
            out << " " << BdDump(n->op1);
            if (n->op2) out << " " << BdDump(n->op2);
            break;
    }
    out << ")";
    return out.str();
}

// Every statement's line.
void BdCollectLines(Node* n, std::vector<std::int32_t>* lines) {
    IterateNode(
        n,
        [](IterateNodeContext*, Node* node, void* data) {
            if (gNodeInfo[node->kind].flags & kKindStatement)
                static_cast<std::vector<std::int32_t>*>(data)->push_back(node->line);
            return 1;
        },
        lines);
}

struct BdExpansion {
    std::string callee;
    std::string statement;
    std::string result;
    std::int32_t callLine = 0;
    std::vector<std::int32_t> lines;
    int expanded = 0;
    // The nodes standing for an argument bound by copy, one per use.
    std::vector<Node*> argumentUses;
    // The same call decoded from the body written and read back in its unit-file form.
    int readBackExpanded = 0;
    std::string readBackStatement;
    std::string readBackResult;
};

bool bdReadBack = false;

std::vector<BdExpansion>* bdExpansions = nullptr;
Node* bdBoundArgument = nullptr;

Node* BdArgumentAt(Node* arguments, std::uint32_t position) {
    Node* a = arguments;
    for (std::uint32_t i = 0; a && i < position; ++i) a = a->op2;
    return a ? a->op1 : nullptr;
}

// The binding inline expansion will make: each parameter's slot takes its argument (an argument
// that is a symbol stands as that symbol, any other as its expression; the tests pass value
// parameters only), every other local becomes a temporary of its type.
int BdBindToArguments(DecodeContext* ctx, Node* arguments, Node** setup, Node** resultInit, void*) {
    PortableBody* body = ctx->body;
    *setup = nullptr;
    *resultInit = nullptr;
    Symbol* params = body->ownerSym->type->proc.params;
    for (std::uint32_t i = 0; i < body->localSymCount; ++i) {
        Symbol* s = body->symRefEntries[i].symbol;
        std::uint32_t position = 0;
        Symbol* p = params;
        while (p && p != s) {
            p = p->next;
            ++position;
        }
        if (s && p && s->kind == kSymValParam) {
            Node* argument = BdArgumentAt(arguments, position);
            if (!argument) return 0;
            ctx->symbolSlots[i] = argument;
            if (!IsSymbolLeaf(argument)) bdBoundArgument = argument;
            continue;
        }
        std::uint32_t typeIndex = body->symRefEntries[i].typeIndex;
        TypeRecord* type =
            typeIndex > 0 && typeIndex < body->typeCount ? ctx->typeSlots[typeIndex] : (s ? s->type : nullptr);
        ctx->symbolSlots[i] = SymNode(DecodeNewTempVar(ctx, type, 0));
    }
    return 1;
}

const PortableBody* BdBodyOf(const Symbol* s) {
    auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
    return attr ? static_cast<const PortableBody*>(attr->inlineBody) : nullptr;
}

int BdExpandCalls(IterateNodeContext*, Node* node, void* data) {
    if (node->kind != kNodeCall || !node->op1 || !IsSymbolLeaf(node->op1)) return 1;
    Symbol* callee = NodeSym(node->op1);
    auto* body = const_cast<PortableBody*>(BdBodyOf(callee));
    if (!body) return 1;
    auto* line = static_cast<std::int32_t*>(data);
    BdExpansion e;
    e.callee = callee->name;
    e.callLine = *line;
    bdBoundArgument = nullptr;
    DecodedBody out{};
    e.expanded = DecodeBodyBlob(body, node->op2, *line, nullptr, BdBindToArguments, nullptr, &out);
    if (e.expanded) {
        e.statement = BdDump(out.statement);
        e.result = BdDump(out.result);
        BdCollectLines(out.statement, &e.lines);
        IterateNode(
            out.statement,
            [](IterateNodeContext*, Node* n, void* data) {
                if (bdBoundArgument && n->kind == bdBoundArgument->kind && n != bdBoundArgument)
                    static_cast<std::vector<Node*>*>(data)->push_back(n);
                return 1;
            },
            &e.argumentUses);
    }
    if (bdReadBack) {
        BodyFileImage image;
        image.Write(body);
        PortableBody* back = image.Read("U.xqu", callee);
        DecodedBody again{};
        e.readBackExpanded = DecodeBodyBlob(back, node->op2, *line, nullptr, BdBindToArguments, nullptr, &again);
        if (e.readBackExpanded) {
            e.readBackStatement = BdDump(again.statement);
            e.readBackResult = BdDump(again.result);
        }
    }
    bdExpansions->push_back(e);
    return 1;
}

class BodyDecodingTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedBlockServices = blockServices;
        bdExpansions = &made;
        // The caller's statements are visited one by one so that each call knows its line.
        blockServices.expandInline = [](Node* tree) {
            IterateNode(
                tree,
                [](IterateNodeContext*, Node* node, void*) {
                    if (!(gNodeInfo[node->kind].flags & kKindStatement) || node->kind == kNodeStmtList) return 1;
                    std::int32_t line = node->line;
                    IterateNode(node, BdExpandCalls, &line);
                    return 1;
                },
                nullptr);
            return tree;
        };
    }
    void TearDown() override {
        blockServices = savedBlockServices;
        bdExpansions = nullptr;
        CompileTest::TearDown();
    }
    UnitRecord* CompileUnit(const std::string& text) {
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("U", text);
        return Compile("U");
    }
    const BdExpansion* Of(const char* callee) const {
        for (const BdExpansion& e : made)
            if (e.callee == callee) return &e;
        return nullptr;
    }

    BlockServices savedBlockServices{};
    std::vector<BdExpansion> made;
};

// F with two exits, G with none; the caller's calls are on lines 19 and 20.
constexpr char kBdTwoExits[] =
    "unit U; interface implementation\n"
    "function F(A: Integer): Integer; inline;\nbegin\n  if A > 0 then\n  begin\n    Result := 1;\n    Exit;\n"
    "  end;\n  Result := A;\n  Exit;\nend;\n"
    "function G(A: Integer): Integer; inline;\nbegin\n  Result := A * 2;\nend;\n"
    "procedure Caller;\nvar X: Integer;\nbegin\n  X := F(X + 1);\n  X := G(X);\nend;\nend.";

TEST_F(BodyDecodingTest, ExitsBecomeBreaksOfOneLoopThatRunsOnceAtTheCallLine) {
    UnitRecord* unit = CompileUnit(kBdTwoExits);
    ASSERT_NE(unit, nullptr);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    const BdExpansion* f = Of("F");
    const BdExpansion* g = Of("G");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(f->expanded, 1);
    ASSERT_EQ(g->expanded, 1);
    EXPECT_EQ(f->callLine, 19);
    // One repeat loop, its until-condition a true constant in a no-op; both exits break out of it and
    // every statement on the way to a break is marked as holding one; the argument X + 1 stands at
    // both uses of A, a copy at each.
    EXPECT_EQ(f->statement,
              "(181/20 (187 (28 #1)) (177/20 (178/20 (187 (118 (42 X (28 #1)) (28 #0))) (177/20 (35 tmp (28 #1)) "
              "(191/20 ^181))) (35 tmp (42 X (28 #1))) (191/20 ^181)))");
    ASSERT_EQ(f->argumentUses.size(), 2u);
    EXPECT_NE(f->argumentUses[0], f->argumentUses[1]);
    // Every statement is at the call's line.
    for (std::int32_t line : f->lines) EXPECT_EQ(line, 19) << f->statement;
    // No exit: no loop; the argument X is the symbol itself.
    EXPECT_EQ(g->statement.find("(181"), std::string::npos) << g->statement;
    EXPECT_NE(g->statement.find("X"), std::string::npos) << g->statement;
    for (std::int32_t line : g->lines) EXPECT_EQ(line, 20) << g->statement;
    EXPECT_EQ(g->result, "tmp");
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, ManagedTemporariesAreClearedInOneTryFinallyAndTheResultIsNot) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\n"
        "type TRec = record S: string; end;\n"
        "function M: string; inline;\nvar S: string; I: IInterface; N: Integer; R: TRec;\n"
        "begin\n  S := 'a';\n  I := nil;\n  N := 1;\n  R.S := S;\n  Result := S;\nend;\n"
        "function P: Integer; inline;\nvar N: Integer;\nbegin\n  N := 2;\n  Result := N;\nend;\n"
        "procedure Caller;\nvar X: string; Y: Integer;\nbegin\n  X := M;\n  Y := P;\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* m = Of("M");
    const BdExpansion* p = Of("P");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(m->expanded, 1);
    // The string, the interface and the record are cleared after the body, whatever way it ends; the
    // string result is not.
    EXPECT_EQ(m->statement,
              "(197 (177 (39 tmp (28 #v)) (40 tmp (28 #0)) (35 tmp (28 #1)) (39 (29 +0 tmp) tmp) (39 tmp tmp)) "
              "(177 (39/80 tmp (28 #0)) (40/80 tmp (28 #0)) (187/80 (173 @FinalizeRecord (33 tmp) (29 +0 TRec)))))");
    EXPECT_EQ(m->result, "tmp");
    // Nothing managed: no try-finally.
    EXPECT_EQ(p->statement, "(177 (35 tmp (28 #2)) (35 tmp tmp))");
}

}  // namespace

namespace {

// V's inline function reads a variable of W: a caller must name W too.
constexpr char kBdUnitW[] = "unit W; interface var WV: Integer; implementation end.";
constexpr char kBdUnitV[] =
    "unit V; interface uses W;\nfunction F(A: Integer): Integer; inline;\nimplementation\n"
    "function F(A: Integer): Integer;\nbegin\n  Result := A + WV;\nend;\nend.";

TEST_F(BodyDecodingTest, ABodyFromAnotherUnitNeedsEveryUnitItUsesInTheCallersUses) {
    struct Case {
        const char* uses;
        int expanded;
        const char* hint;
    } const cases[] = {
        {"V", 0, "H2443 Inline function 'F' has not been expanded because unit 'W' is not specified in USES list"},
        {"V, W", 1, nullptr},
    };
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        made.clear();
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("W", kBdUnitW);
        Source("V", kBdUnitV);
        Source("U", std::string("unit U; interface implementation uses ") + c.uses +
                        ";\nprocedure Caller;\nvar X: Integer;\nbegin\n  X := F(X);\nend;\nend.");
        ASSERT_NE(Compile("U"), nullptr) << c.uses;
        const BdExpansion* f = Of("F");
        ASSERT_NE(f, nullptr) << c.uses;
        EXPECT_EQ(f->expanded, c.expanded) << c.uses;
        bool hinted = false;
        for (const std::string& m : Messages()) hinted = hinted || (c.hint && m == c.hint);
        EXPECT_EQ(hinted, c.hint != nullptr) << c.uses;
        if (c.expanded) EXPECT_EQ(f->statement, "(35 tmp (42 X WV))") << c.uses;
    }
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, ABodyReadBackFromItsUnitFileFormDecodesAsTheRecordedOne) {
    bdReadBack = true;
    UnitRecord* unit = CompileUnit(kBdTwoExits);
    bdReadBack = false;
    ASSERT_NE(unit, nullptr);
    for (const char* name : {"F", "G"}) {
        const BdExpansion* e = Of(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_EQ(e->expanded, 1) << name;
        EXPECT_EQ(e->readBackExpanded, 1) << name;
        EXPECT_EQ(e->readBackStatement, e->statement) << name;
        EXPECT_EQ(e->readBackResult, e->result) << name;
    }
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, AFieldOfABoundFieldIsOneAccessAtTheSummedOffset) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\n"
        "type TIn = record A, B: Integer; end; TOut = record X: Integer; I: TIn; end;\n"
        "  TTop = record Q: Integer; O: TOut; end;\n"
        "function H(R: TOut): Integer; inline;\nbegin\n  Result := R.I.B;\nend;\n"
        "procedure Caller;\nvar Y: Integer; Z: TTop;\nbegin\n  Y := H(Z.O);\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* h = Of("H");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->expanded, 1);
    // Z.O at 4, O.I at 4, I.B at 4.
    EXPECT_EQ(h->statement, "(35 tmp (29 +12 Z))");
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, CaseAndForStatementsAreRebuiltWithTheirLabelsAndBounds) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\nvar G: Integer;\n"
        "procedure P; inline;\nvar I: Integer;\nbegin\n  case G of\n    1: G := 2;\n    3..4, 7: G := 5;\n"
        "  else\n    G := 0;\n  end;\n  for I := 3 downto 1 do\n    G := G + I;\nend;\n"
        "procedure Caller;\nbegin\n  P;\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* p = Of("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->expanded, 1);
    EXPECT_EQ(p->statement,
              "(177 (182 (187 G) 1..1:(35 G (28 #2)) 3..4:(35 G (28 #5)) 7..7:(35 G (28 #5)) else (35 G (28 #0))) "
              "(183 tmp (28 #3) downto (28 #1) do (35 G (42 G tmp))))");
}

}  // namespace
