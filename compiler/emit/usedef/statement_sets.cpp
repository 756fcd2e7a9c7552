// The sets of statements that do not loop: lists, branches, case, exit, raise, labels and jumps,
// and the exception blocks.

#include "statement_sets.h"

#include "set_records.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

NeedWord SsList(Node* n) {
    NeedWord w = 0;
    std::uint32_t u = 0;
    std::uint32_t d = 0;
    std::uint32_t p = 0;
    for (Node* s = n->op1; s; s = s->op4) {
        // The walk must come first, because it is what gives the part the sets read next.
        w = NeedJoin(w, WalkPart(s));
        const StmtSets& x = PartSets(s);
        u |= x.use & ~d;
        p |= x.pDef;
        // A variable read by this or an earlier part is no certain definition of the list. For "y
        // := x; x := 1", u is {x} after the first part, so the second adds x to p but not to d,
        // which stays {y}.
        d |= x.dDef & ~u;
    }
    StoreStmtSets(n, u, d, p);
    return TempStore(n, w);
}

NeedWord SsIf(Node* n) {
    UDSet saved;
    // Taken before the condition, so that each outcome can be composed onto the same starting
    // path: the true one onto the running path, the false one onto saved.
    SaveCurVarSets(saved);
    CondSets c;
    NeedWord w = TempsCond(n->op1, c);
    UpdateCurVarSets(c.ut, c.dt, c.p);
    Node* thenPart = n->op2;
    w = NeedJoin(w, WalkPart(thenPart));
    const StmtSets t = PartSets(thenPart);
    bool raises = EndsInRaise(thenPart);
    int k = CondConstant(n->op1);
    std::uint32_t u;
    std::uint32_t d;
    std::uint32_t p;
    if (k == 1) {
        u = c.ut | (t.use & ~c.dt);
        d = raises ? 0 : c.dt | (t.dDef & ~c.ut);
        p = raises ? 0 : t.pDef | c.p;
    } else {
        UpdateSavedUDSet(saved, c.uf, c.df, c.p);
        if (k == 0) {
            // The then part was still walked, for its need word, but it never runs; its effect on
            // the running path is dropped by restoring the false path.
            u = c.uf;
            d = c.df;
            p = c.p;
            RestoreCurVarSets(saved);
        } else {
            u = c.uf | c.ut | (t.use & ~c.dt);
            if (!raises) {
                // Without an else the false outcome defines only what the condition itself
                // defines. For "if c then x := 1", c.df lacks x, so d is empty while p holds x.
                d = c.df & (c.dt | (t.dDef & ~c.ut));
                p = t.pDef | c.p;
                MergeSavedUDSet(saved);
            } else {
                // Only the false outcome goes on past the statement, so the then part's
                // definitions do not count, though its reads stay in u.
                d = c.df;
                p = c.p;
                RestoreCurVarSets(saved);
            }
        }
    }
    StoreStmtSets(n, u, d, p);
    return TempStore(n, w);
}

NeedWord SsIfElse(Node* n) {
    UDSet other;
    SaveCurVarSets(other);
    CondSets c;
    NeedWord w = TempsCond(n->op1, c);
    UpdateCurVarSets(c.ut, c.dt, c.p);
    w = NeedJoin(w, WalkPart(n->op2));
    // After the swap the running path is again the one from before the condition, ready for the
    // else part.
    SwapCurVarSets(other);  // other: the then path
    UpdateCurVarSets(c.uf, c.df, c.p);
    w = NeedJoin(w, WalkPart(n->elsePart));
    const StmtSets t = PartSets(n->op2);
    const StmtSets e = PartSets(n->elsePart);
    bool thenRaises = EndsInRaise(n->op2);
    bool elseRaises = EndsInRaise(n->elsePart);
    // What each outcome surely defines by its end: the condition's definitions, then the branch's,
    // less what the condition has read.
    std::uint32_t xt = c.dt | (t.dDef & ~c.ut);
    std::uint32_t xe = c.df | (e.dDef & ~c.uf);
    std::uint32_t u;
    std::uint32_t d;
    std::uint32_t p;
    int k = CondConstant(n->op1);
    if (k == 1) {
        u = c.ut | (t.use & ~c.dt);
        d = thenRaises ? 0 : xt;
        p = thenRaises ? 0 : t.pDef | c.p;
        // The else part never runs, so its path gives way to the then path kept in other.
        RestoreCurVarSets(other);
    } else if (k == 0) {
        u = c.uf | (e.use & ~c.df);
        d = elseRaises ? 0 : xe;
        p = elseRaises ? 0 : e.pDef | c.p;
    } else {
        u = c.ut | (t.use & ~c.dt) | c.uf | (e.use & ~c.df);
        // The running path is already the else path, so leaving other unmerged is enough to drop
        // the raising then path.
        if (thenRaises) {
            d = elseRaises ? 0 : xe;
            p = elseRaises ? 0 : e.pDef | c.p;
        } else if (!elseRaises) {
            // Both branches reach the end, so only common definitions are certain: with x := 1 in
            // one and y := 1 in the other, d is empty and p is {x, y}.
            d = xt & xe;
            p = t.pDef | c.p | e.pDef;
            MergeSavedUDSet(other);
        } else {
            d = xt;
            p = t.pDef | c.p;
            RestoreCurVarSets(other);
        }
    }
    StoreStmtSets(n, u, d, p);
    return TempStore(n, w);
}

NeedWord SsCase(Node* n) {
    Node* selector = n->op1;
    Node* selectorValue = selector && !IsSymbolLeaf(selector) ? selector->op1 : nullptr;
    NeedWord w = WalkPart(selector);
    w = NeedAtLeastG(w, TempPicMode() ? 2 : 1);
    if (selectorValue && TempSize(selectorValue) <= 1) w = NeedAtLeastB(w, 1);
    // Stores the selector's need again, now raised by the registers the case itself asks for.
    if (selector) TempStore(selector, w);
    const StmtSets sel = PartSets(selector);
    UDSet saved;
    // Saved after the selector's walk, so each branch starts from a path that includes the
    // selector's reads.
    SaveCurVarSets(saved);
    UDSet collected;
    InitCurVarSets(collected);
    std::uint32_t p = sel.pDef;
    // The full set is neutral for the intersection over the branches. It stays full if each of
    // them raises.
    std::uint32_t e = kAllVars;
    std::uint32_t u = 0;
    auto branch = [&](Node* b) {
        RestoreCurVarSets(saved);
        w = NeedJoin(w, WalkPart(b));
        const StmtSets& x = PartSets(b);
        u |= x.use;
        // A raising branch contributes its reads but neither definitions nor a path to the join.
        if (EndsInRaise(b)) return;
        p |= x.pDef;
        e &= x.dDef;
        MergeToSavedUDSet(collected);
    };
    for (CaseBranch* b = n->cs.branches; b; b = b->next) branch(b->stmt);
    if (n->op2) {
        branch(n->op2);
        RestoreCurVarSets(collected);
    } else {
        RestoreCurVarSets(collected);
        // Runs after the branches are walked, because it may turn the last one into the else part,
        // whose sets are then already counted. With a Byte selector, 0..127 and 128..255 cover
        // every value, so op2 becomes set and e keeps the common definitions.
        OptimizeCaseIfFullRange(n, selectorValue ? TempType(selectorValue) : nullptr);
        if (!n->op2) {
            // No label matched: the selector's path goes on too.
            MergeSavedUDSet(saved);
            e = 0;
        }
    }
    StoreStmtSets(n, sel.use | (u & ~sel.dDef), sel.dDef | (e & ~sel.use), p);
    return TempStore(n, w);
}

NeedWord SsExit(Node* n) {
    // The walk of the operand gathers its sets in these globals, so leftovers of earlier code must
    // go first.
    useSet = dDefSet = pDefSet = 0;
    NeedWord w = WalkPart(n->op1);
    // Leaving reads whatever is live on exit, except what the operand has just defined. In a
    // function whose result is live, a plain Exit therefore has Result in its use set.
    StoreStmtSets(n, (liveOnExit & ~dDefSet) | useSet, dDefSet, pDefSet);
    return TempStore(n, w);
}

NeedWord SsRaise(Node* n) {
    useSet = dDefSet = pDefSet = 0;
    NeedWord w = NeedJoin(WalkPart(n->op1), WalkPart(n->op2));
    // A raise with an empty operand node passes on the current exception and does not need EAX.
    bool reraise = n->op1 && !IsSymbolLeaf(n->op1) && n->op1->kind == kNodeEmpty;
    if (!reraise) w = NeedJoin(w, kNeedEAX);
    // Leaving the routine defines everything as far as a join is concerned.
    std::uint32_t d = tryExceptLevel > 0 ? dDefSet & ~useSet : kAllVars;
    StoreStmtSets(n, useSet, d, pDefSet);
    return TempStore(n, w);
}

// No sets are stored and nothing is composed onto the running path; just liveIn and, unless the
// label is addressable, its value are cleared.
NeedWord SsLabel(Node* n) {
    StmtSetsOf(n).liveIn = 0;
    if (n->op1 && IsSymbolLeaf(n->op1)) {
        Symbol* label = NodeSym(n->op1);
        if (!(label->flags & kSymAddressable)) label->value = 0;
    }
    return TempStore(n, 0);
}

NeedWord SsTryFinally(Node* n) {
    UDSet finallyPath;
    InitCurVarSets(finallyPath);
    // Puts an empty path in place, so the finally part's sets are gathered apart from the code
    // before the statement; the second swap brings the original path back.
    SwapCurVarSets(finallyPath);
    NeedWord w = WalkPart(n->op2);
    SwapCurVarSets(finallyPath);
    const StmtSets f = PartSets(n->op2);
    std::uint32_t savedLive = liveOnExit;
    // The finally part is walked first for this: an Exit in the body runs it on the way out, so
    // variables it surely defines are not read from the body's values. The old mask must return
    // after the body.
    liveOnExit &= ~f.dDef;
    ++tryExceptLevel;
    w = NeedJoin(w, WalkPart(n->op1));
    --tryExceptLevel;
    // Composes the finally part after the body, in execution order. Outside loops the record is
    // still empty.
    if (!finallyPath.empty) UpdateCurVarSets(finallyPath.use, finallyPath.dDef, finallyPath.pDef);
    liveOnExit = savedLive;
    const StmtSets t = PartSets(n->op1);
    // The finally part's reads count even for variables the body defines, since the body may stop
    // before defining them.
    StoreStmtSets(n, t.use | f.use, t.dDef | (f.dDef & ~t.use), t.pDef | f.pDef);
    return TempStore(n, w);
}

NeedWord SsTryExcept(Node* n) {
    ++tryExceptLevel;
    NeedWord w = WalkPart(n->op1);
    // The handlers are walked at the outer level, so a raise in them counts as leaving the routine
    // unless another protected block encloses it.
    --tryExceptLevel;
    w = NeedJoin(w, WalkPart(n->op2));
    const StmtSets t = PartSets(n->op1);
    const StmtSets h = PartSets(n->op2);
    // A handler that ends in a raise never reaches the end, so the body's definitions stand, less
    // what the handler reads: with {x, y} defined and y read, {x} remains. Otherwise both must
    // define the variable.
    std::uint32_t d = EndsInRaise(n->op2) ? t.dDef & ~h.use : t.dDef & h.dDef;
    StoreStmtSets(n, t.use | h.use, d, t.pDef | h.pDef);
    return TempStore(n, w);
}

bool IsHandler(const Node* h) { return h && !IsSymbolLeaf(h) && h->kind == kUdNodeHandlerList; }

NeedWord SsHandlers(Node* n) {
    std::uint32_t u = 0;
    std::uint32_t d = kAllVars;
    std::uint32_t p = 0;
    UDSet saved;
    SaveCurVarSets(saved);
    UDSet collected;
    InitCurVarSets(collected);
    NeedWord w = 0;
    Node* last = n;
    for (Node* h = n; IsHandler(h); h = h->op2) {
        last = h;
        RestoreCurVarSets(saved);
        auto* variable = static_cast<Symbol*>(h->cs.word);
        std::uint32_t m = variable ? SymVarBit(variable) : 0;
        // The exception variable is set on entry to the handler, so reads of it in the handler's
        // body are not reads from outside.
        if (variable) UpdateCurVarSets(0, m, m);
        w = NeedJoin(w, WalkPart(h->op1));
        const StmtSets& x = PartSets(h->op1);
        p |= m | x.pDef;
        d &= m | x.dDef;
        u |= x.use & ~m;
        // The last handler's path is not collected; it stays the running path, and the others are
        // joined to it after the loop.
        if (IsHandler(h->op2)) MergeToSavedUDSet(collected);
    }
    // Without an else part an exception of no listed class passes through unhandled.
    if (last->stmtWord3) d = 0;
    MergeSavedUDSet(collected);
    StoreStmtSets(n, u, d, p);
    return TempStore(n, w);
}

}  // namespace

// Absent parts and symbol leaves share one all-zero record, so callers need no null checks.
const StmtSets& PartSets(const Node* s) {
    static const StmtSets none{};
    return s && !IsSymbolLeaf(s) ? StmtSetsOf(s) : none;
}
NeedWord WalkPart(Node* s) { return s ? TempWalk(s) : NeedWord{0}; }

void StoreStmtSets(Node* n, std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef) {
    StmtSets& s = StmtSetsOf(n);
    s.use = use;
    s.dDef = dDef;
    s.pDef = pDef;
    // Parts compose themselves as they are walked, so a compound statement's summary arrives here
    // after theirs.
    UpdateCurVarSets(use, dDef, pDef);
}

void InstallLoopSets();

// The handlers above have internal linkage and are reached only through the entries set here.
void InstallStatementSets() {
    tempProc[kNodeStmtList] = SsList;
    tempProc[kNodeIf] = SsIf;
    tempProc[kNodeIfElse] = SsIfElse;
    tempProc[kNodeCase] = SsCase;
    tempProc[kUdNodeExit] = SsExit;
    tempProc[kUdNodeRaise] = SsRaise;
    tempProc[kUdNodeLabel] = SsLabel;
    tempProc[kNodeTryFinally] = SsTryFinally;
    tempProc[kUdNodeTryExcept] = SsTryExcept;
    tempProc[kUdNodeHandlerList] = SsHandlers;
    InstallConditionSets();
    InstallSequenceSets();
    InstallLoopSets();
}
