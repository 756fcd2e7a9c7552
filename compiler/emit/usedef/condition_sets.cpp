// The sets of conditions by their outcome, and the short-circuit operators inside expressions,
// whose right operand only possibly runs.

#include "diagnostics.h"
#include "statement_sets.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"

using namespace tempcalc;

namespace {

constexpr std::uint8_t kNodeAndThen = 111;
constexpr std::uint8_t kNodeOrElse = 112;

NeedWord CondNeed(NeedWord w) { return NeedAtLeastB(NeedAtLeastG(w, 1), 1); }

// Inside an expression the right operand's definitions count only as possible ones.
NeedWord TempShortCircuitSets(Node* n) {
    // The outer sets are put aside and each operand is walked from empty sets, so that left and
    // right can be told apart.
    std::uint32_t c = useSet;
    std::uint32_t d = dDefSet;
    useSet = dDefSet = 0;
    NeedWord w = TempWalk(n->op1);
    std::uint32_t e = useSet;
    std::uint32_t f = dDefSet;
    useSet = dDefSet = 0;
    w = NeedJoin(w, TempWalk(n->op2));
    std::uint32_t g = useSet;
    // A right-hand read counts unless the left operand defined the variable: with f = 0b01 and g =
    // 0b11 only 0b10 is added. The right operand's definite definitions are not taken over.
    useSet = c | e | (g & ~f);
    dDefSet = d | f;
    return TempStore(n, CondNeed(w));
}

}  // namespace

// Returns 1 or 0 for a condition known to be true or false, and -1 for any other, including null.
int CondConstant(const Node* c) {
    if (!c || IsSymbolLeaf(c) || c->kind != kNodeNop || !c->op1) return -1;
    Node* operand = c->op1;
    // True and False stand in the tree as their constant symbols.
    if (IsSymbolLeaf(operand)) return operand->kind == kSymConst ? (NodeSym(operand)->value != 0 ? 1 : 0) : -1;
    if (!TempIsConst(operand)) return -1;
    return operand->ivalue != 0 ? 1 : 0;
}

// Fills separate use and definite-definition sets for the true and the false outcome, recursing
// through both operators. A plain condition has the same sets for both outcomes.
NeedWord TempsCond(Node* c, CondSets& out) {
    if (!c || IsSymbolLeaf(c)) InternalError("T", kTCondKind);
    if (c->kind == kNodeNop) {
        NeedWord w = TempWalk(c);
        const StmtSets& s = StmtSetsOf(c);
        out = CondSets{s.use, s.use, s.dDef, s.dDef, s.pDef};
        return w;
    }
    if (c->kind != kNodeAndThen && c->kind != kNodeOrElse) InternalError("T", kTCondKind);
    CondSets l;
    CondSets r;
    NeedWord w = TempsCond(c->op1, l);
    w = NeedJoin(w, TempsCond(c->op2, r));
    if (c->kind == kNodeAndThen) {
        // True means both operands ran. False may come from the left alone, so df keeps only what
        // is defined on both ways: l.df = 0b011 with l.dt = 0b001 and r.df = 0b010 gives 0b011 if
        // l.ut is empty.
        out.ut = l.ut | (r.ut & ~l.dt);
        out.dt = l.dt | (r.dt & ~l.ut);
        out.uf = l.ut | l.uf | (r.uf & ~l.dt);
        out.df = l.df & (l.dt | (r.df & ~l.ut));
    } else {
        // The mirror image: here the right operand runs after the left was false, so the left's
        // false sets come before the right's.
        out.ut = l.ut | l.uf | (r.ut & ~l.df);
        out.dt = l.dt & (l.df | (r.dt & ~l.uf));
        out.uf = l.uf | (r.uf & ~l.df);
        out.df = l.df | (r.df & ~l.uf);
    }
    out.p = l.p | r.p;
    return TempStore(c, CondNeed(w));
}

void InstallConditionSets() { TempSetHandlers(kNodeAndThen, kNodeOrElse, TempShortCircuitSets); }
