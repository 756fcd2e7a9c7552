// The decoding fixture: every inline call of a caller's block decoded with the expander's binding.

#include "decoding_fixture.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_decoder.h"
#include "body_encoder.h"
#include "compile_fixture.h"
#include "portable_bodies.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

// Drives a compile in which each call to a routine with a recorded body is decoded on the spot and
// the outcome kept as text for tests to compare. SetUp points the file-level results pointer at
// the fixture's own list and replaces the expandInline service. That service walks a block's
// statements and hands each one's line to the call visitor, which decodes, dumps the trees and
// appends a record. The tree goes back unchanged, so decoding affects only the records. The
// pointer and the replaced service hold from SetUp to TearDown, so compiles must run between them.
std::string BdSystemSource() {
    const char* const runtime[] = {"_FinalizeRecord",   "_FinalizeArray",   "_Finalize",  "_IntfClear",
                                   "_UStrClr",          "_LStrClr",         "_WStrClr",   "_DynArrayClear",
                                   "_InitializeRecord", "_InitializeArray", "_Initialize"};
    std::string declarations, bodies;
    // Each name goes into both strings, for instance "procedure _Finalize; " as the declaration
    // and "procedure _Finalize; begin end; " as its empty implementation.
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
        // A first byte below 4 marks a name that is not source text; printing "tmp" keeps expected
        // dumps independent of how temporaries are named.
        return static_cast<unsigned char>(name[0]) < 4 ? std::string("tmp") : std::string(name);
    }
    std::ostringstream out;
    out << "(" << int{n->kind};
    // 0xA4 is 0x80, 0x20 and 0x04 together, so a node with cleanup and exit prints "/84". The
    // stream returns to decimal because the operands use it too.
    if (n->nodeFlags & 0xA4) out << "/" << std::hex << int{n->nodeFlags & 0xA4} << std::dec;
    switch (n->kind) {
        // Ordinals, Int64 and pointer-like forms print their number; other forms show only "#v" or
        // "#0", so a dump cannot tell two strings or two floats apart.
        case kNodeConst:
            if (n->type && n->type->form >= kFormBoolean && n->type->form <= kFormInteger) {
                out << " #" << n->ivalue;
            } else if (n->type && n->type->form == kFormInt64) {
                std::int64_t v = 0;
                if (n->value) std::memcpy(&v, n->value, 8);
                out << " #" << v;
            } else if (n->type && ((n->type->form >= kFormPointer && n->type->form <= kFormProcedure) ||
                                   n->type->form == kFormInterface)) {
                // A pointer-size value: behind the pointer when wider than 32 bits.
                std::uint64_t v = static_cast<std::uint32_t>(n->ivalue);
                // The 32-bit value was taken as unsigned, so an ivalue of -1 prints as 4294967295.
                // A wider type ignores ivalue, and a null value pointer prints 0.
                if (n->type->size > 4) {
                    v = 0;
                    if (n->value) std::memcpy(&v, n->value, 8);
                }
                out << " #" << v;
            } else
                out << (n->value ? " #v" : " #0");
            break;
        case kNodeStmtList:
            // Statements are chained through op4, which no other case prints, so each appears
            // once.
            for (Node* s = n->op1; s; s = s->op4) out << " " << BdDump(s);
            break;
        case 191:
        // Only the loop's kind is printed: the operand refers back to the loop around this node,
        // and dumping it would recurse without end.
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
                // Labels find their branch by address. Two labels sharing a branch print its
                // statement twice, as in " 1..1:S 3..4:S", and a label whose branch is not in the
                // list prints "-".
                std::size_t at = 0;
                while (at < branches.size() && branches[at] != l->branch) ++at;
                out << " " << l->low << ".." << l->high << ":"
                    << BdDump(at < branches.size() ? branches[at]->stmt : nullptr);
            }
            out << " else " << BdDump(n->op2);
            break;
        }
        case kNodeFor:
            out << " [" << BdDump(n->op1) << "] " << BdDump(SymNode(n->fr.controlVar)) << " " << BdDump(n->fr.start)
                << (n->fr.downto ? " downto " : " to ") << BdDump(n->fr.end) << " do " << BdDump(n->op2);
            break;
        case kNodeIfElse: out << " " << BdDump(n->op1) << " " << BdDump(n->op2) << " " << BdDump(n->elsePart); break;
        default:
            if (n->kind == kNodeEmpty) break;
            // An offset and a base (and an index) rather than two operands.
            if (EncLayoutClass(n->kind) == 21 || EncLayoutClass(n->kind) == 22) {
                out << " +" << n->ivalue << " " << BdDump(n->op2);
                if (EncLayoutClass(n->kind) == 22 && n->op3) out << " " << BdDump(n->op3);
                break;
            }
            // A null first operand still prints "-", so a second operand cannot be mistaken for
            // the first.
            out << " " << BdDump(n->op1);
            if (n->op2) out << " " << BdDump(n->op2);
            break;
    }
    out << ")";
    return out.str();
}

namespace {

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

// The visitors are plain functions without captures, so they reach the running fixture's list
// through this pointer.
std::vector<BdExpansion>* bdExpansions = nullptr;
Node* bdBoundArgument = nullptr;

// Null means the symbol is null, has no symbol attribute or has no recorded body; the visitor then
// passes the call over.
const PortableBody* BdBodyOf(const Symbol* s) {
    auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
    return attr ? static_cast<const PortableBody*>(attr->inlineBody) : nullptr;
}

// Takes only calls made directly on a symbol. It returns 1 in every case so that the walk goes on
// to further calls.
int BdExpandCalls(IterateNodeContext*, Node* node, void* data) {
    if (node->kind != kNodeCall || !node->op1 || !IsSymbolLeaf(node->op1)) return 1;
    Symbol* callee = NodeSym(node->op1);
    auto* body = const_cast<PortableBody*>(BdBodyOf(callee));
    if (!body) return 1;
    // The replacement serves this decoding and the read-back below; the callee's attribute keeps
    // its own body.
    if (bdBeforeDecode) body = bdBeforeDecode(body);
    auto* line = static_cast<std::int32_t*>(data);
    BdExpansion e;
    e.callee = callee->name;
    e.callLine = *line;
    bdBoundArgument = nullptr;
    // The last argument that is not a plain symbol wins: for F(X, A + 1, B * 2) the node of B * 2
    // is kept.
    for (Node* a = node->op2; a; a = a->op2)
        if (a->op1 && !IsSymbolLeaf(a->op1)) bdBoundArgument = a->op1;
    DecodedBody out{};
    e.expanded = DecodeBodyBlob(body, node->op2, *line, nullptr, &out);
    if (e.expanded) {
        e.statement = BdDump(out.statement);
        e.result = BdDump(out.result);
        for (Symbol* s = out.createdHead; s; s = s->next) e.created.push_back(s);
        BdCollectLines(out.statement, &e.lines);
        IterateNode(
            out.statement,
            [](IterateNodeContext*, Node* n, void* data) {
                // Uses are recognized by node kind alone, leaving out the original argument node.
                // A body with its own nodes of that kind adds them to the count, so a test should
                // pass an argument whose kind the body does not use.
                if (bdBoundArgument && n->kind == bdBoundArgument->kind && n != bdBoundArgument)
                    static_cast<std::vector<Node*>*>(data)->push_back(n);
                return 1;
            },
            &e.argumentUses);
    }
    // Runs even when the first decoding gave 0, so both outcomes can be compared; a separate
    // result keeps the two from mixing.
    if (bdReadBack) {
        BodyFileImage image;
        image.Write(body);
        PortableBody* back = image.Read("U.xqu", callee);
        DecodedBody again{};
        e.readBackExpanded = DecodeBodyBlob(back, node->op2, *line, nullptr, &again);
        if (e.readBackExpanded) {
            e.readBackStatement = BdDump(again.statement);
            e.readBackResult = BdDump(again.result);
        }
    }
    // Calls that were not expanded are recorded too, with empty texts, which lets a test assert a
    // refusal.
    bdExpansions->push_back(e);
    return 1;
}

}  // namespace

// Tests set these three before compiling; TearDown resets them so that nothing carries over into
// the next test.
bool bdReadBack = false;
std::function<PortableBody*(PortableBody*)> bdBeforeDecode;
std::function<void(Node* tree)> bdOnBlock;

void BodyDecodingTest::SetUp() {
    CompileTest::SetUp();
    savedBlockServices = blockServices;
    bdExpansions = &made;
    // The caller's statements are visited one by one so that each call knows its line.
    blockServices.expandInline = [](Node* tree) {
        if (bdOnBlock) bdOnBlock(tree);
        IterateNode(
            tree,
            [](IterateNodeContext*, Node* node, void*) {
                // Statement lists are skipped as starting points, or the calls below would be
                // recorded with the list's line instead of their statement's.
                if (!(gNodeInfo[node->kind].flags & kKindStatement) || node->kind == kNodeStmtList) return 1;
                std::int32_t line = node->line;
                IterateNode(node, BdExpandCalls, &line);
                return 1;
            },
            nullptr);
        return tree;
    };
}

void BodyDecodingTest::TearDown() {
    // The services go back before the base class tears down, since the replacement writes through
    // the pointer cleared next.
    blockServices = savedBlockServices;
    bdExpansions = nullptr;
    bdBeforeDecode = nullptr;
    bdOnBlock = nullptr;
    bdReadBack = false;
    CompileTest::TearDown();
}

// The text must declare unit U, the name it is registered and compiled under.
UnitRecord* BodyDecodingTest::CompileUnit(const std::string& text) {
    AddRuntimeUnits();
    Source("System", BdSystemSource());
    Source("U", text);
    return Compile("U");
}

// Gives the first record when a callee was decoded more than once, and null when it never was. The
// pointer leads into the list, so another compile that adds records may invalidate it.
const BdExpansion* BodyDecodingTest::Of(const char* callee) const {
    for (const BdExpansion& e : made)
        if (e.callee == callee) return &e;
    return nullptr;
}
