// The whole-compile fixture of the standard routines' tests.

#include "standard_routine_fixture.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "block_services.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

// SetUp points this at the running test's bodies. The tree hook set there captures nothing, so it
// reaches the fixture only through this pointer and whileP.
std::map<std::string, std::string>* keptBodies = nullptr;
std::function<void()>* whileP = nullptr;

}  // namespace

// Writes operands only for the kinds in the switch; a node of another kind shows as its number
// alone, so a test that needs those operands compares DumpFullTree's text.
std::string DumpTree(Node* n) {
    if (!n) return "-";
    // Symbol leaves are recognised before the node's kind is looked at. DumpFullTree tests in the
    // same order.
    if (IsSymbolLeaf(n)) return NodeSym(n)->name;
    std::ostringstream out;
    if (n->kind == kNodeStmtList) {
        out << "{";
        // Statements are chained through op4, while arguments are chained through op2.
        for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << DumpTree(s);
        out << "}";
        return out.str();
    }
    if (n->kind == kNodeConst) {
        out << "#";
        // Only ordinal constants show their value. A string literal shows its type's name, as in
        // "#string", or "#const" where the type has no symbol.
        if (n->type && (typeDesc[n->type->form] & kTdOrdinal))
            out << n->ivalue;
        else
            out << (n->type && n->type->typeSym ? n->type->typeSym->name : "const");
        return out.str();
    }
    out << "(" << int{n->kind};
    if (n->kind == kNodeConvert && n->type && n->type->typeSym) out << ":" << n->type->typeSym->name;
    switch (n->kind) {
        case kNodeArg:
        case kNodeIntrinsicCall:
        case kNodeCall:
        case kNodeConvert:
        case kNodeIoResultCheck:
        case kNodeAssignOrd:
        case 175:
            out << " " << DumpTree(n->op1);
            // A call keeps its second operand even when null, so an empty argument list shows as
            // "-".
            if (n->op2 || n->kind == kNodeCall || n->kind == kNodeIntrinsicCall) out << " " << DumpTree(n->op2);
            break;
        default: break;
    }
    out << ")";
    return out.str();
}

std::string DumpFullTree(Node* n) {
    if (!n) return "-";
    std::ostringstream out;
    // The number of an Int64 constant is read through the value pointer; other constants go to
    // DumpTree.
    if (!IsSymbolLeaf(n) && n->kind == kNodeConst && n->type && n->type->form == kFormInt64) {
        out << "#" << *static_cast<const std::int64_t*>(n->value);
        return out.str();
    }
    if (IsSymbolLeaf(n) || n->kind == kNodeConst) return DumpTree(n);
    if (n->kind == kNodeStmtList) {
        out << "{";
        for (Node* s = n->op1; s; s = s->op4) out << (s == n->op1 ? "" : " ") << DumpFullTree(s);
        out << "}";
        return out.str();
    }
    out << "(" << int{n->kind};
    if (n->kind == kNodeConvert && n->type && n->type->typeSym) out << ":" << n->type->typeSym->name;
    if (n->kind >= kNodeField && n->kind <= kNodeFieldLike) {
        // A field access: the offset, then the base.
        out << " @" << n->ivalue << " " << DumpFullTree(n->op2);
    } else if (n->kind != kNodeEmpty && (n->kind < kNodeStmtList || n->kind == kNodeSeq || n->kind == kNodeNop)) {
        // Expressions and simple statements; other statements keep words of their own.
        if (n->op1) out << " " << DumpFullTree(n->op1);
        // Null operands leave no mark here, so a call without arguments has no "-", and a lone op2
        // prints where op1 would.
        if (n->op2) out << " " << DumpFullTree(n->op2);
    }
    out << ")";
    return out.str();
}

void StdProcTest::SetUp() {
    CompileTest::SetUp();
    savedLowering = stdProcLowering;
    keptBodies = &bodies;
    whileP = &duringP;
    // Both texts are made during the handover: DumpTree's under the routine's name, DumpFullTree's
    // under the name with "+". A later routine of the same name replaces them.
    blockServices.flushProcBlockTree = [](ProcBlock* root) {
        if (!root || !root->routine) return;
        (*keptBodies)[root->routine->name] = DumpTree(root->tree);
        (*keptBodies)[std::string(root->routine->name) + "+"] = DumpFullTree(root->tree);
        if (*whileP && std::strcmp(root->routine->name, "P") == 0) (*whileP)();
    };
    Source("SysInit", "unit SysInit; interface implementation end.");
}

void StdProcTest::TearDown() {
    keptBodies = nullptr;
    whileP = nullptr;
    stdProcLowering = savedLowering;
    CompileTest::TearDown();
}

// Earlier units, messages and bodies are dropped first, so one test can compile many times and see
// only the last result. Ordinary errors still return true and must be checked through Messages().
bool StdProcTest::CompileMainUnit(const std::string& text, const std::string& system, const std::string& systemBodies) {
    ReleaseCompiledUnits();
    host.messages.clear();
    bodies.clear();
    Source("System", "unit System; interface type TObject = class end; IInterface = interface end; " + system +
                         " implementation " + systemBodies + " end.");
    Source("Main", "unit Main; interface implementation " + text + " end.");
    return CompileMain("Main") == 0;
}

std::string StdProcTest::Body(const char* routine) const {
    auto found = bodies.find(routine);
    // A missing routine gives a text no dump produces, so a comparison fails with a readable
    // reason.
    return found == bodies.end() ? "(no body)" : found->second;
}

std::vector<std::string> StdProcTest::Codes() const {
    std::vector<std::string> out;
    for (const std::string& m : Messages()) out.push_back(m.substr(0, 5));
    return out;
}

Symbol* StdProcTest::SystemSymbol(const char* name) {
    UnitRecord* system = FindCompiledUnit("System");
    return system ? Own(system, name) : nullptr;
}
