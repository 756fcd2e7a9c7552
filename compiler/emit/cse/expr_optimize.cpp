// The driver of the common-subexpression walk, its dispatch by node kind, the leaves and the making
// of temporaries.

#include "expr_optimize.h"

#include <climits>

#include "attributes.h"
#include "cse_walk.h"
#include "diagnostics.h"
#include "induction_variables.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "value_equality.h"
#include "value_table.h"
#include "variable_table.h"

// Walks a routine's body through a table of handlers indexed by node kind and turns repeated
// values into temporaries. A handler gives its node a number in the value table; when a later node
// carries the same number and proves equal, UseCse rewrites both places into bindings of one
// temporary. Symbols are leaves of the tree, so symbol kinds and node kinds share the one table.
// ExprOptimize needs InstallExprOptimizer to have run, and it resets the value table, the
// statement weight, the binding list and the loop records for each body.
std::array<CseProc, kCseProcCount> cseProcTab{};

namespace cse {
std::int32_t stmtWeight = kBodyWeight;
}  // namespace cse

namespace {

constexpr std::uint8_t kEoNodeGotoLabel = 208;
constexpr char kEoCseTempName = 2;

// The bindings that arrived from earlier passes.
struct EoBindingCell {
    EoBindingCell* next;
    Node* binding;
};
EoBindingCell* eoExprCseList = nullptr;

int EoStore(Node* n, int number) {
    SetValNum(n, number);
    return number;
}

int EoCseNothing(Node* n, int) { return EoStore(n, -1); }

// The number the leaf's entry still holds, or a new entry.
int EoLeafNumber(Node* n) {
    int k = ValNum(n);
    if (k >= 0 && k < gCse.count && gCse.entries[static_cast<std::size_t>(k)].node == n) return k;
    return CseEnter(n, 0);
}

// The use is weighed before the flag is looked at, so a variable used as a whole counts as much as
// one inside a larger expression.
int EoCseVariable(Node* n, int flag) {
    WeighVar(NodeSym(n));
    if (flag == 0) return -1;
    return EoLeafNumber(n);
}

int EoCseOtherLeaf(Node* n, int flag) {
    if (flag == 0) return -1;
    return EoLeafNumber(n);
}

// Equal constants get the number of the first entry that matches, so larger expressions built on
// separate constant nodes can still compare equal. Entries whose node is null are skipped.
int EoCseConstant(Node* n, int flag) {
    if (flag == 0) return EoStore(n, -1);
    for (int i = 0; i < gCse.count; ++i) {
        Node* e = gCse.entries[static_cast<std::size_t>(i)].node;
        if (!e) continue;
        Node* v = CseValue(e);
        if (v->kind == kNodeConst && SameConstValue(v, n)) return EoStore(n, i);
    }
    return CseEnter(n, 0);
}

int EoCseEmpty(Node* n, int) { return EoStore(n, -1); }

void EoMarkUnnamedLocals() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    for (Symbol* s = scope->symList; s; s = s->next) {
        if (s->kind == kSymProc || s->kind == kSymStringPool || s->kind == kSymTypedConst) continue;
        if (s->name[0] == 0) s->name[0] = 1;
    }
}

void EoRecordExprCseNode(Node* binding) {
    auto* cell = static_cast<EoBindingCell*>(ExprAlloc(static_cast<std::int32_t>(sizeof(EoBindingCell))));
    cell->next = eoExprCseList;
    cell->binding = binding;
    eoExprCseList = cell;
}

bool EoIsLocationKind(const Node* n) { return n->kind >= kNodeField && n->kind <= kNodeElement; }

// Rewrites the node in place, so whatever points to it now sees the binding: op1 is the temporary
// and op2 a copy of the old value. The copy has to come first, as its size depends on the old
// kind. The temporary gains the current statement weight, held at INT32_MAX instead of
// overflowing.
void EoMakeCseNode(Symbol* temp, Node* n) {
    Node* copy = static_cast<Node*>(ExprDupMem(n, NodeSizeOf(n->kind)));
    n->kind = kNodeCommonSub;
    n->nodeFlags = 0;
    n->op1 = SymNode(temp);
    n->op2 = copy;
    VarEntry& e = tempcalc::varTab[static_cast<std::size_t>(EnterVar(temp))];
    e.weight = e.weight > INT32_MAX - cse::stmtWeight ? INT32_MAX : e.weight + cse::stmtWeight;
}

void EoAddDup(CseEntry& e, Node* n) {
    for (CseDup* d = e.dups; d; d = d->next)
        if (d->node == n) return;
    auto* cell = static_cast<CseDup*>(ExprAlloc(static_cast<std::int32_t>(sizeof(CseDup))));
    cell->next = e.dups;
    cell->node = n;
    e.dups = cell;
}

void EoEnterExprOperand(Node* o);

// Visits the operands of a value, not the value itself. Location nodes keep their base in op2 and,
// from kNodeFieldLike on, an index in op3; other kinds follow the operand flags of gNodeInfo.
void EoEnterExprList(Node* copy) {
    if (!copy || IsSymbolLeaf(copy) || copy->kind <= kNodeConst) return;
    if (EoIsLocationKind(copy)) {
        EoEnterExprOperand(copy->op2);
        if (copy->kind >= kNodeFieldLike) EoEnterExprOperand(copy->op3);
        return;
    }
    std::uint8_t f = gNodeInfo[copy->kind].flags;
    if (f & (kKindOneOperand | kKindTwoOperands)) EoEnterExprOperand(copy->op1);
    if (f & kKindTwoOperands) EoEnterExprOperand(copy->op2);
}

// Works from the innermost operand outwards. An operand equal to an entry that is already a
// binding becomes a binding of the same temporary; one equal to a plain entry is only noted as a
// duplicate, so that UseCse can convert it if that entry gets a temporary later.
void EoEnterExprOperand(Node* o) {
    if (!o || IsSymbolLeaf(o) || o->kind <= kNodeConst || IsBinding(o) || IsVolatileLocation(o)) return;
    EoEnterExprList(o);
    int k = ValNum(o);
    if (k < 0 || k >= gCse.count) return;
    CseEntry& e = gCse.entries[static_cast<std::size_t>(k)];
    if (!e.node || e.node == o) return;
    if (IsBinding(e.node)) {
        if (SameCSE(o, e.node->op2)) EoMakeCseNode(NodeSym(e.node->op1), o);
    } else if (SameCSE(o, e.node)) {
        EoAddDup(e, o);
    }
}

// A shared value must fit a temporary of pointer size. With 4-byte pointers an Int64 passes the
// test of its form but fails on its size of 8.
bool EoShareable(Node* n) {
    TypeRecord* t = n->type;
    if (!t) return false;
    if (t->form == kFormUntyped || t->form == kFormDynArray || t->form > kFormInt64) return false;
    return t->size > 0 && t->size <= StdType(kStdPointer)->size;
}

}  // namespace

bool CseOptimising() { return compOptions.switches['O' - 'A'] != 0; }

bool IsConstNodeKind(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeConst; }

Symbol* LeafSym(Node* n) { return n && IsSymbolLeaf(n) ? NodeSym(n) : nullptr; }

bool IsVolatileLocation(Node* n) {
    if (!n) return false;
    if (IsSymbolLeaf(n)) return TestSymFlagsEx(NodeSym(n), kSymExVolatile) != 0;
    return EoIsLocationKind(n) && (n->nodeFlags & kNodeVolatile);
}

// Adding is checked against INT32_MAX first, since a wrapped sum would turn the most used variable
// into the one with the lowest weight.
void WeighVar(Symbol* sym) {
    VarEntry& e = tempcalc::varTab[static_cast<std::size_t>(EnterVar(sym))];
    e.weight = e.weight > INT32_MAX - cse::stmtWeight ? INT32_MAX : e.weight + cse::stmtWeight;
}

int Cse(Node* n, int flag) {
    if (!n) return -1;
    CseProc p = cseProcTab[n->kind];
    if (!p) return -1;
    return p(n, flag);
}

// The same handler stands for two kinds, but only a kNodeGoto node is passed on to the loop
// records.
int CseGoto(Node* n, int) {
    if (n->kind == kNodeGoto) InductGoto(n);
    return -1;
}

// In a[i] + a[i] the first access is merely entered. The second carries the same number, so a
// temporary is made and both nodes become bindings of it. The entry's node is then itself a
// binding, and a third access takes the temporary from there instead of making another.
void UseCse(Node* n) {
    if (!n || IsSymbolLeaf(n) || n->kind <= kNodeConst || IsVolatileLocation(n)) return;
    int k = ValNum(n);
    if (k < 0 || k >= gCse.count || !CseOptimising() || !EoShareable(n) || IsBinding(n)) return;
    CseEntry& e = gCse.entries[static_cast<std::size_t>(k)];
    if (!e.node || e.node == n) return;
    Symbol* temp;
    if (IsBinding(e.node)) {
        // Numbers only narrow the search; the values are compared again before anything is
        // rewritten.
        if (!SameCSE(n, e.node->op2)) return;
        temp = NodeSym(e.node->op1);
    } else {
        if (!SameCSE(n, e.node)) return;
        temp = MakeTempVar(n->type, 0);
        temp->flags &= static_cast<std::uint8_t>(~0x01);
        temp->name[0] = kEoCseTempName;
        EnterVar(temp);
        EoMakeCseNode(temp, e.node);
        // Duplicates noted earlier join the temporary here. Those that have become bindings in the
        // meantime are left alone, as wrapping them again would nest one binding in another.
        for (CseDup* d = e.dups; d; d = d->next)
            if (!IsBinding(d->node)) EoMakeCseNode(temp, d->node);
    }
    EoMakeCseNode(temp, n);
    // The value now lives in the copy under op2, so its operands are looked up there.
    EoEnterExprList(n->op2);
}

// The binding list: a binding of an earlier pass is processed once.
bool CseBindingIsKnown(Node* binding) {
    for (EoBindingCell* c = eoExprCseList; c; c = c->next)
        if (c->binding == binding && c->binding->op2 == binding->op2) return true;
    EoRecordExprCseNode(binding);
    return false;
}

void NumberVars() {
    Scope* scope = symtabState.curScope;
    if (!scope) return;
    for (Symbol* s = scope->symList; s; s = s->next)
        if (s->kind <= kSymResult) EnterVar(s);
    // The self parameter starts with the weight of one use at body level, before the walk adds any
    // real use.
    if (Symbol* self = symtabState.selfParam) {
        VarEntry& e = tempcalc::varTab[static_cast<std::size_t>(EnterVar(self))];
        e.weight += 256;
    }
}

Node* ExprOptimize(Node* body) {
    // Checked before any work, because a table that was not installed would let the walk pass over
    // nodes without a handler and simply return -1 for them.
    if (cseProcTab[kEoNodeGotoLabel] != &CseGoto) InternalError("X", kXDispatchGoto);
    // Runs before the test for a null body, so a routine without one still gets its variables
    // numbered.
    NumberVars();
    if (!body) return body;
    eoExprCseList = nullptr;
    cse::stmtWeight = cse::kBodyWeight;
    EoMarkUnnamedLocals();
    InductInit();
    // Entries point to nodes, so those of an earlier body must be gone before the walk starts; the
    // call after the walk drops this body's entries for the same reason.
    KillAll();
    Cse(body, 0);
    body = InductOptimize(body);
    KillAll();
    return body;
}

// The table is emptied first and the goto entries are written last, so no group of handlers can
// replace the entry that ExprOptimize checks.
void InstallExprOptimizer() {
    cseProcTab.fill(nullptr);
    for (int k : {int{kSymVar}, int{kSymValParam}, int{kSymVarParam}, int{kSymResult}, int{kSymClassVarStorage},
                  int{kSymTypedConst}})
        cseProcTab[static_cast<std::size_t>(k)] = EoCseVariable;
    for (int k : {4, 5, 7, 8, 10, 11, 12, 13, 16, 17, 18, 19, 20, 23, 26})
        cseProcTab[static_cast<std::size_t>(k)] = EoCseOtherLeaf;
    for (int k : {14, 15, 21, 22, 24, 25}) cseProcTab[static_cast<std::size_t>(k)] = EoCseNothing;
    cseProcTab[kNodeEmpty] = EoCseEmpty;
    cseProcTab[kNodeConst] = EoCseConstant;
    InstallCseOperators();
    InstallCseAssignments();
    InstallCseStatements();
    cseProcTab[kNodeGoto] = CseGoto;
    cseProcTab[kEoNodeGotoLabel] = CseGoto;
}
