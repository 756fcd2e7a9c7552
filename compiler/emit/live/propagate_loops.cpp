// The propagation through loops, which start from the live set their previous pass left before
// them, and through the jumps whose targets' sets are those of the previous pass: gotos, labels,
// break and continue. A jump whose set grew asks for another pass.

#include "diagnostics.h"
#include "live_rules.h"
#include "live_variables.h"
#include "statement_sets.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

constexpr int kLiveWarnForLoopVarUndef = 37;  // W1037

// The loop's try level, read by the break statements that leave it.
void LiveRecordTryLevel(Node* n) { LiveSets(n).tryLevel = tryExceptLevel; }

std::uint32_t LiveLoopEntry(Node* n, std::uint32_t a) {
    const StmtSets& s = LiveSets(n);
    return (a & ~s.dDef) | s.use | s.liveIn;
}

void LiveWarnControlAfterLoop(Node* n, Symbol* v, std::uint32_t a) {
    std::uint32_t m = SymVarBit(v);
    if (!(a & m) || LiveVarNum(v) > 30 || LiveUntracked(v) || LiveLoopHasBreak(n)) return;
    // Like the hints about dead assignments, the warning comes from the stable pass alone, so that
    // a body propagated several times, or a finally part propagated once per path, reports it once.
    if (liveChangePrev != 0 || LivePreparedPath() || LiveOutputsAreHeld()) return;
    std::int32_t line = FindFirstUse(n->op4, m);
    LiveMessageLine place(line ? line : n->line);
    Warn(kLiveWarnForLoopVarUndef, v->name);
}

std::uint32_t LiveStatementUse(const Node* n) { return n && !IsSymbolLeaf(n) ? LiveSets(n).use : 0; }

}  // namespace

std::uint32_t LiveWhile(Node* n, std::uint32_t a) {
    LiveRecordTryLevel(n);
    if (CondConstant(n->op1) == 1 && !LiveLoopHasBreak(n)) a = 0;
    std::uint32_t o = LiveLoopEntry(n, a);
    std::uint32_t b = PropagateLiveVars(n->op2, o);
    std::uint32_t c = PropagateLiveVarsCond(n->op1, b, a);
    std::uint32_t r = o | c;
    MarkUses(r | LiveSets(n).pDef, NodeTemps(n));
    return r;
}

std::uint32_t LiveRepeat(Node* n, std::uint32_t a) {
    LiveRecordTryLevel(n);
    if (CondConstant(n->op1) == 0 && !LiveLoopHasBreak(n)) a = 0;
    std::uint32_t t = LiveLoopEntry(n, a);
    std::uint32_t c = PropagateLiveVarsCond(n->op1, a, t);
    return t | PropagateLiveVars(n->op2, c);
}

std::uint32_t LiveSteppedLoop(Node* n, std::uint32_t a) {
    LiveRecordTryLevel(n);
    if (CondConstant(n->op1) == 1 && !LiveLoopHasBreak(n)) a = 0;
    std::uint32_t first = LiveLoopEntry(n, a);
    std::uint32_t p = PropagateLiveVars(n->stepped.step, first);
    p = PropagateLiveVars(n->op2, p);
    std::uint32_t c = PropagateLiveVarsCond(n->op1, p, a);
    std::uint32_t r = c | first;
    MarkUses(r | LiveSets(n).pDef, NodeTemps(n));
    return r;
}

std::uint32_t LiveFor(Node* n, std::uint32_t a) {
    LiveRecordTryLevel(n);
    Symbol* v = n->fr.controlVar;
    std::uint32_t m = v ? SymVarBit(v) : 0;
    Symbol* limit = n->fr.endTemp;
    Node* body = n->op2;
    Node* loopEnd = n->fr.incr;
    Node* further = n->fr.further;
    if (v) LiveWarnControlAfterLoop(n, v, a);
    a |= LiveSets(n).liveIn | LiveStatementUse(body) | (body && !IsSymbolLeaf(body) ? LiveSets(body).liveIn : 0) |
         LiveStatementUse(loopEnd) | (limit ? SymVarBit(limit) : LiveStatementUse(further));
    std::uint32_t w = PropagateLiveVars(loopEnd, a) | (limit ? SymVarBit(limit) : m);
    MarkUses(w, 0);
    std::uint32_t b = PropagateLiveVars(body, w);
    if (!n->fr.constBounds) b |= w;
    if (further) b = PropagateLiveVars(further, b);
    // The keep flag: the code generator keeps the control variable up to date only when it is read.
    n->fr.spareFlag = 1;
    if (v && LiveVarNum(v) <= 30 && !(a & m) && !(LiveStatementUse(further) & m) && LiveOptimising())
        n->fr.spareFlag = 0;
    if (limit && v) b = LivePlainLocal(v) ? b & ~m : b | m;
    return PropagateLiveVars(n->op1, b);
}

std::uint32_t LiveGoto(Node* n, std::uint32_t a) {
    std::uint32_t r = LiveSets(n).liveIn;
    if (LivePreparedPath()) return r;
    std::uint32_t x = r;
    Node* label = n->op1;
    Node* target = label && IsSymbolLeaf(label) && label->kind == kSymLabel
                       ? reinterpret_cast<Node*>(NodeSym(label)->type)
                       : nullptr;
    if (target)
        x |= LiveSets(target).liveIn;
    else if (scope && scope->resultVar)
        x |= SymVarBit(scope->resultVar);
    bool conditional = n->kind == kUdNodeAsmJump &&
                       (reinterpret_cast<std::uintptr_t>(n->stmtWord[0]) & 0xFFFF) != kLiveJumpUnconditional;
    if (conditional) x |= a;
    if (x != r) {
        r = x;
        liveChange = 1;
    }
    return r;
}

std::uint32_t LiveLabel(Node* n, std::uint32_t a) {
    std::uint32_t stored = LiveSets(n).liveIn;
    if (stored == a) return a;
    if (LivePreparedPath()) return stored;
    liveChange = 1;
    return a;
}

std::uint32_t LiveBreak(Node* n) {
    Node* loop = n->op1;
    if (!loop || IsSymbolLeaf(loop)) return 0;
    std::uint32_t r = LiveSets(loop).liveOut;
    if (loop->kind == kNodeFor && loop->fr.controlVar) r |= SymVarBit(loop->fr.controlVar);
    std::uint32_t stored = LiveSets(n).liveIn;
    if (loop != n->op2 && r != stored) {
        if (LivePreparedPath())
            r = stored;
        else
            liveChange = 1;
    }
    // Leaving a protected block on the way out of the loop runs its exit code.
    if (LiveSets(loop).tryLevel != tryExceptLevel) MarkUses(r, kNeedAllRegs);
    return r;
}

std::uint32_t LiveContinue(Node* n) {
    Node* loop = n->op1;
    if (!loop || IsSymbolLeaf(loop) || !loop->op2 || IsSymbolLeaf(loop->op2)) return 0;
    return LiveSets(loop->op2).liveOut;
}
