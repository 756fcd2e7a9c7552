// The common-subexpression walk over assignments: x := x op y becomes the assignment operator, the
// value is processed, and the store removes what it may change; a store into a location leaves the
// stored value available there.

#include "cse_walk.h"
#include "diagnostics.h"
#include "induction_variables.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "value_equality.h"
#include "value_table.h"

namespace {

constexpr std::uint8_t kAsNodeInclude = 189;
constexpr std::uint8_t kAsNodeExclude = 190;
constexpr std::uint8_t kAsAssignToOperator = 10;

bool AsIsOrdinalAssign(std::uint8_t kind) { return kind >= kNodeAssignOrd && kind <= kNodeAssignOrd + 3; }
bool AsIsOrdinalOperator(const Node* v) { return v && !IsSymbolLeaf(v) && v->kind >= kNodeAdd && v->kind <= 51; }
bool AsIsCommutative(std::uint8_t kind) {
    return kind == kNodeAdd || kind == kNodeMul || kind == kNodeAnd || kind == kNodeOr || kind == kNodeXor;
}
bool AsIsLocationKind(const Node* n) {
    return n && !IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement;
}
bool AsIsIndexNode(const Node* n) {
    return n && !IsSymbolLeaf(n) && (n->kind == kNodeElement || n->kind == kNodeFieldLike) && n->op3;
}

// x := x op y, and x := y op x for a commutative op, store with the operator itself.
void AsFoldAssignOperator(Node* n) {
    Node* v = n->op2;
    if (!AsIsOrdinalAssign(n->kind) || !AsIsOrdinalOperator(v) || HasSideEffectNode(n->op1)) return;
    Node* rest = nullptr;
    if (SameTree(n->op1, v->op1))
        rest = v->op2;
    else if (AsIsCommutative(v->kind) && SameTree(n->op1, v->op2))
        rest = v->op1;
    if (!rest) return;
    n->kind = static_cast<std::uint8_t>(v->kind + kAsAssignToOperator);
    n->nodeFlags =
        static_cast<std::uint8_t>((n->nodeFlags & ~kNodeOverflowCheck) | (v->nodeFlags & kNodeOverflowCheck));
    n->op2 = rest;
}

// Variables of this routine (or nameless ones of the unit) that need no entry of their own.
bool AsOnlyWeighed(Symbol* s) {
    if (s->kind > kSymResult) return false;
    if (decLevel > 0) return s->level == decLevel;
    bool nameless = s->name[0] == 0 || s->name[0] == 1 || (s->name[0] == '.' && s->name[1] == 0);
    return s->level == decLevel && nameless && !(s->flags & kSymFlagNoFrame);
}

// The store into a location that is not a symbol: what it may change goes.
void AsKillLocation(Node* target) {
    Node* base = FindVar(target);
    Symbol* s = base && IsSymbolLeaf(base) ? NodeSym(base) : nullptr;
    if (!base) {
        KillMemory();
        return;
    }
    if (!s) return;
    // Through a pointer that holds its address the same memory reads otherwise.
    if (s->flags & kSymFlagAddressTaken) KillIndir();
    KillLeaf(s);
}

void AsKillSymbol(Symbol* s) {
    // A var parameter, result or absolute variable may stand for any variable.
    if (s->kind >= kSymVarParam && s->kind <= kSymThreadVar)
        KillMemory();
    else if (s->flags & kSymFlagAddressTaken)
        KillIndir();
    KillLeaf(s);
}

void AsStoreTarget(Node* n, Node* target, bool reenter) {
    if (!target) return;
    if (IsSymbolLeaf(target)) {
        Symbol* s = NodeSym(target);
        if (AsOnlyWeighed(s))
            WeighVar(s);
        else
            Cse(target, 0);
        AsKillSymbol(s);
        return;
    }
    if (AsIsIndexNode(target)) {
        InductExpr(target);
        target = n->op1;
    }
    Cse(target, 1);
    for (Node* t = target; AsIsLocationKind(t); t = t->op2) {
        if (AsIsIndexNode(t)) UseCse(t->op3);
        if (t->kind == kNodeIndir) UseCse(t->op2);
    }
    AsKillLocation(target);
    if (reenter && !IndexWasKilled(target)) CseReenter(target);
}

int AsCseAssign(Node* n, int) {
    AsFoldAssignOperator(n);
    InductAsg(n);
    if (n->kind == kNodeCommonSub && CseBindingIsKnown(n)) return -1;
    Cse(n->op2, 0);
    if (n->op1) {
        TypeRecord* t = NodeTypeOf(n->op1);
        if (t && t->size < 0)
            if (Symbol* length = TempLengthVar(t)) WeighVar(length);
    }
    AsStoreTarget(n, n->op1, AsIsOrdinalAssign(n->kind));
    if (n->kind != kNodeCommonSub) SetValNum(n, -1);
    return -1;
}

int AsCseIncludeExclude(Node* n, int) {
    Cse(n->op1, 0);
    Cse(n->op2, 0);
    SetValNum(n, -1);
    Node* target = n->op1;
    if (!target) return -1;
    if (IsSymbolLeaf(target))
        AsKillSymbol(NodeSym(target));
    else
        AsKillLocation(target);
    return -1;
}

void AsSet(int first, int last, CseProc p) {
    for (int k = first; k <= last; ++k) cseProcTab[static_cast<std::size_t>(k)] = p;
}

}  // namespace

void InstallCseAssignments() {
    AsSet(35, 41, AsCseAssign);
    AsSet(52, 63, AsCseAssign);
    AsSet(69, 69, AsCseAssign);
    AsSet(80, 91, AsCseAssign);
    AsSet(105, 110, AsCseAssign);
    cseProcTab[kNodeCommonSub] = AsCseAssign;
    cseProcTab[kNodeGenericAssign] = AsCseAssign;
    cseProcTab[kAsNodeInclude] = AsCseIncludeExclude;
    cseProcTab[kAsNodeExclude] = AsCseIncludeExclude;
}
