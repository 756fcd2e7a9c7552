// The compiles of the common-subexpression walk's tests.

#include "cse_fixture.h"

#include <sstream>

#include "name_hash.h"
#include "nodes_of_kind.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "variable_table.h"

// The generation hook captures nothing, so it finds the running fixture through this pointer; null
// outside SetUp to TearDown.
CseTest* CseTest::active = nullptr;

void CseTest::SetUp() {
    CompileTest::SetUp();
    AddRuntimeUnits();
    // Kept before the hook replaces genBody, both for the hook to forward to and for TearDown to
    // put back.
    savedBlocks = blockServices;
    active = this;
    // Runs for every generated routine. For the routine named in Prepare the order is preparer,
    // saved genBody, inspector, so the two callbacks see the same body on either side of the
    // library's own work; other routines are only forwarded.
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        CseTest* t = active;
        bool mine = t && routine && NameCmp(routine->name, t->routineName.c_str()) == 0;
        if (mine && t->preparer) t->preparer(body);
        if (t && t->savedBlocks.genBody) t->savedBlocks.genBody(body, routine, kind);
        if (!mine) return;
        t->prepared = true;
        if (t->inspector) t->inspector(body);
    };
}

void CseTest::TearDown() {
    blockServices = savedBlocks;
    active = nullptr;
    CompileTest::TearDown();
}

bool CseTest::Prepare(const std::string& implementation, const char* routine, const std::function<void(Node*)>& after,
                      const std::function<void(Node*)>& before) {
    routineName = routine;
    inspector = after;
    preparer = before;
    // Cleared for each compile, so a second Prepare in one test cannot report the success of the
    // first.
    prepared = false;
    CompileImplementation(implementation);
    return prepared;
}

Symbol* CseTest::Local(const char* name) { return InCurrentScope(name); }

int CseTest::WeightOf(const char* name) {
    Symbol* s = Local(name);
    for (int i = 0; s && i < tempcalc::varCnt; ++i)
        if (tempcalc::varTab[static_cast<std::size_t>(i)].sym == s)
            return tempcalc::varTab[static_cast<std::size_t>(i)].weight;
    return -2;
}

std::vector<Node*> CseTest::All(Node* tree, int kind) { return NodesOfKind(tree, kind); }

namespace {

struct DumpState {
    std::ostringstream out;
    std::vector<Symbol*> temps;
};

void DumpInto(DumpState& d, Node* n);

void Parts(DumpState& d, std::initializer_list<Node*> parts) {
    for (Node* p : parts) {
        d.out << ' ';
        DumpInto(d, p);
    }
}

void DumpInto(DumpState& d, Node* n) {
    std::ostringstream& out = d.out;
    if (!n) {
        out << '-';
        return;
    }
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        // A first name byte of 0 to 2 marks a nameless temporary. Its letter follows the order of
        // first appearance in this dump: the second distinct one with name byte 1 prints as "t1b",
        // whatever its address.
        if (s->name[0] >= 0 && s->name[0] <= 2) {
            std::size_t i = 0;
            while (i < d.temps.size() && d.temps[i] != s) ++i;
            if (i == d.temps.size()) d.temps.push_back(s);
            out << 't' << int{s->name[0]} << static_cast<char>('a' + i);
        } else {
            out << s->name;
        }
        return;
    }
    if (n->kind == kNodeConst) {
        out << static_cast<std::int32_t>(n->ivalue);
        return;
    }
    out << '(' << int{n->kind};
    switch (n->kind) {
        case kNodeField:
        case kNodeIndir:
            out << " @" << static_cast<std::int64_t>(n->ivalue);
            Parts(d, {n->op2});
            break;
        case kNodeFieldLike:
        case kNodeElement:
            // Here op4 holds a shift count in a pointer's slot, so it is printed as a number and
            // must not be walked as a node.
            out << " @" << static_cast<std::int64_t>(n->ivalue) << " <<" << reinterpret_cast<std::uintptr_t>(n->op4);
            Parts(d, {n->op2, n->op3});
            break;
        case kNodeStmtList:
            // Statements are chained through op4, which is why op4 is no operand of a statement.
            for (Node* s = n->op1; s; s = s->op4) Parts(d, {s});
            break;
        // The parts come in the order initial statement, further setup, body, increment, with "-"
        // for a null one. The start and end expressions and the control variable are not printed.
        case kNodeFor: Parts(d, {n->op1, n->fr.further, n->op2, n->fr.incr}); break;
        case kNodeIfElse: Parts(d, {n->op1, n->op2, n->elsePart}); break;
        default: {
            std::uint8_t f = gNodeInfo[n->kind].flags;
            std::uint8_t layout = gNodeInfo[n->kind].layout;
            if (f & kKindTwoOperands || layout == 17 || layout == 24)
                Parts(d, {n->op1, n->op2});
            else if (f & kKindOneOperand)
                Parts(d, {n->op1});
            break;
        }
    }
    out << ')';
}

}  // namespace

std::string CseTest::Dump(Node* tree) {
    DumpState d;
    DumpInto(d, tree);
    return d.out.str();
}
