// The backward propagation through a statement chain, the rules of simple statements (assignments
// with their dead-assignment removal, calls, exit, raise) and of branches, and conditions by their
// outcome.

#include "attributes.h"
#include "diagnostics.h"
#include "live_rules.h"
#include "live_variables.h"
#include "options.h"
#include "statement_sets.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

bool LiveIsAssignOperator(std::uint8_t k) {
    return (k >= 52 && k <= 63) || (k >= 80 && k <= 91) || (k >= 105 && k <= 110);
}

// The plain backward rule: what the statement surely writes leaves the set, then what it reads
// enters, so a variable both read and written stays live before it. With a = 6, dDef = 2 and use =
// 1 the result is (6 & ~2) | 1 = 5.
std::uint32_t LiveDefaultRule(Node* n, std::uint32_t a) {
    const StmtSets& s = LiveSets(n);
    std::uint32_t r = (a & ~s.dDef) | s.use;
    // A variable that may be written joins the conflicts but not the result: it needs its place
    // during the statement even when nothing reads it afterwards.
    MarkUses(r | s.pDef, NodeTemps(n));
    return r;
}

// The assignment's value stays as an expression statement, without the store.
void LiveKeepValueOnly(Node* n, std::uint32_t m) {
    StmtSets& s = LiveSets(n);
    n->kind = kLiveExprStmt;
    n->op1 = n->op2;
    n->op2 = nullptr;
    // LiveAssignment holds the same sets by reference and marks with them next. Its r stays valid:
    // a dead variable is not in the set after, so dropping it from dDef changes nothing.
    s.dDef &= ~m;
    s.pDef &= ~m;
}

void LiveMakeEmpty(Node* n) {
    n->kind = kNodeEmpty;
    n->op1 = nullptr;
    n->op2 = nullptr;
    LiveSets(n).use = 0;
}

// A store of the variable whose value nothing reads: only the stable pass decides.
bool LiveDeadStore(Symbol* t, std::uint32_t m, std::uint32_t a) {
    // Both callers rule out m = 0. The number test excludes 0xFF, a variable without a number, and
    // 31. A variable in liveExcept may still be read after a raise, and liveIgnore has all bits
    // set while a narrower finally path is propagated.
    return (a & m) == 0 && LiveVarNum(t) <= 30 && !TestSymFlagsEx(t, kSymExVolatile) && (liveExcept & m) == 0 &&
           (liveIgnore & m) == 0 && liveChangePrev == 0 && !LiveOutputsAreHeld();
}

void LiveHintDeadStore(Node* n, Symbol* t) {
    // Names whose first character has a code up to 47 get no hint: '.' is 46, 'x' is 120. The cast
    // keeps bytes from 128 up from comparing as negative where char is signed.
    if (static_cast<unsigned char>(t->name[0]) > 47 && !(n->nodeFlags & kStmtOptimiserMade)) WarnNotUsed(n->line, t);
}

// The value stays when the statement defines more than the variable, anything volatile was
// touched, or computing the value has effects of its own.
bool LiveKeepsValue(Node* n, bool definesMore) {
    return definesMore || (scope && scope->volatileMark) || HasSideEffectNode(n->op2) != 0;
}

std::uint32_t LiveAssignment(Node* n, std::uint32_t a) {
    StmtSets& s = LiveSets(n);
    std::uint32_t r = (a & ~s.dDef) | s.use;
    Node* target = n->op1;
    Symbol* t = target && IsSymbolLeaf(target) ? NodeSym(target) : nullptr;
    if (!t || t->kind > kSymValParam || t->level != level || LiveUntracked(t)) {
        MarkUses(r | s.pDef, NodeTemps(n));
        return r;
    }
    std::uint32_t m = SymVarBit(t);
    if (m != 0 && LiveDeadStore(t, m, a)) {
        LiveHintDeadStore(n, t);
        if (LiveOptimising()) {
            if (LiveKeepsValue(n, s.pDef != m)) {
                LiveKeepValueOnly(n, m);
                MarkUses(r | s.pDef, NodeTemps(n));
                return r;
            }
            LiveMakeEmpty(n);
            // The emptied statement reads nothing, so the set after it is also the set before it.
            return a;
        }
    }
    // The target stays out of the conflicts unless r holds it, since it is filled only after the
    // value is computed. For x := b with x = 1, b = 2 and z = 4, a = 5 gives w = 6: x and b do not
    // conflict here.
    std::uint32_t w = (s.pDef & ~m) | r;
    Node* value = n->op2;
    if (LiveIsKind(value, kNodeCall)) {
        // Only what survives the call conflicts with the call's registers.
        MarkUses(w, LiveCallNeed(value));
        MarkUses(a & ~m, NodeTemps(n));
    } else {
        MarkUses(w, NodeTemps(n));
    }
    return r;
}

std::uint32_t LiveAssignOperator(Node* n, std::uint32_t a) {
    StmtSets& s = LiveSets(n);
    std::uint32_t r = (a & ~s.dDef) | s.use;
    // Taken before any rewriting, so the marking at the end still covers the reads and writes of a
    // statement that was emptied.
    std::uint32_t w = s.pDef | r;
    NeedWord temps = NodeTemps(n);
    Node* target = n->op1;
    Symbol* t = target && IsSymbolLeaf(target) ? NodeSym(target) : nullptr;
    if (t && t->kind <= kSymValParam && t->level == level && !LiveUntracked(t)) {
        std::uint32_t m = SymVarBit(t);
        if (m != 0 && LiveDeadStore(t, m, a)) {
            LiveHintDeadStore(n, t);
            if (LiveOptimising()) {
                if (LiveKeepsValue(n, s.pDef != 0)) {
                    LiveKeepValueOnly(n, m);
                } else {
                    LiveMakeEmpty(n);
                    r = a;
                }
            }
        }
    }
    MarkUses(w, temps);
    return r;
}

Node* LiveCallOf(Node* n) {
    // The statement itself is tested first, because a call's own op1 is its callee.
    if (n->kind == kNodeCall) return n;
    return LiveIsKind(n->op1, kNodeCall) ? n->op1 : nullptr;
}

// What lives only during the call conflicts with its registers; what survives it, with the
// statement's.
void LiveMarkCall(Node* call, std::uint32_t f, std::uint32_t a, NeedWord temps) {
    // With f = 7 and a = 3, variable 4 ends in the call and gets only the need of the callee and
    // first argument, while 1 and 2 get temps as well.
    if (call && (f & ~a) != 0) {
        MarkUses(f, LiveCallNeed(call));
        MarkUses(a, temps);
    } else {
        MarkUses(f, temps);
    }
}

std::uint32_t LiveCallStatement(Node* n, std::uint32_t a) {
    const StmtSets& s = LiveSets(n);
    std::uint32_t r = (a & ~s.dDef) | s.use;
    LiveMarkCall(LiveCallOf(n), r | s.pDef, a, NodeTemps(n));
    return r;
}

std::uint32_t LiveExitStatement(Node* n, std::uint32_t a) {
    // Control leaves for the routine's end or an enclosing finally part, so liveOnExit replaces
    // the set after; if a statement follows (op4), the set after is joined to it.
    a = n->op4 ? liveOnExit | a : liveOnExit;
    StmtSets& s = LiveSets(n);
    s.liveOut = a;
    std::uint32_t r = (a & ~s.dDef) | s.use;
    std::uint32_t w = r | s.pDef;
    // Inside a protected block the way out can run a finally part, so what lives here is marked as
    // living across a call.
    if (tryExceptLevel > 0) MarkUses(w, kNeedCallMark);
    LiveMarkCall(LiveIsKind(n->op1, kNodeCall) ? n->op1 : nullptr, w, a, NodeTemps(n));
    return r;
}

std::uint32_t LiveRaiseStatement(Node* n) {
    const StmtSets& s = LiveSets(n);
    std::uint32_t r = (liveExcept & ~s.dDef) | s.use;
    MarkUses(r | s.pDef, NodeTemps(n));
    return r;
}

std::uint32_t LiveCaseStatement(Node* n, std::uint32_t a) {
    std::uint32_t u = 0;
    // Each branch starts from the set after the statement, so this must run before op2 changes a.
    // With a = 1, branches returning 3 and 5 and no op2, the selector gets 1 | 7 = 7; the bare a
    // stands for the path that takes no branch.
    for (CaseBranch* b = n->cs.branches; b; b = b->next) u |= PropagateLiveVars(b->stmt, a);
    if (n->op2) a = PropagateLiveVars(n->op2, a);
    return PropagateLiveVars(n->op1, a | u);
}

std::uint32_t LiveRule(Node* n, std::uint32_t a) {
    std::uint8_t k = n->kind;
    if (k == 35 || k == 36 || k == 69) return LiveAssignment(n, a);
    if (LiveIsAssignOperator(k)) return LiveAssignOperator(n, a);
    switch (k) {
        case kNodeCall:
        case kLiveExprStmt:
        case kNodeNop: return LiveCallStatement(n, a);
        case kLiveAndThen:
        case kLiveOrElse: InternalError("T", kTShortCircuitStatement);
        case kLiveIoResultStmt: return PropagateLiveVars(n->op1, a);
        case kNodeStmtList: return PropagateLiveVars(n->op2, a);
        case kNodeIf: return PropagateLiveVarsCond(n->op1, PropagateLiveVars(n->op2, a), a);
        case kNodeIfElse:
            return PropagateLiveVarsCond(n->op1, PropagateLiveVars(n->op2, a), PropagateLiveVars(n->elsePart, a));
        case kNodeWhile: return LiveWhile(n, a);
        case kNodeRepeat: return LiveRepeat(n, a);
        case kNodeCase: return LiveCaseStatement(n, a);
        case kNodeFor: return LiveFor(n, a);
        case kNodeGoto:
        case kUdNodeAsmJump: return LiveGoto(n, a);
        case kUdNodeLabel: return LiveLabel(n, a);
        case kUdNodeBreak: return LiveBreak(n);
        case kUdNodeContinue: return LiveContinue(n);
        case kUdNodeExit: return LiveExitStatement(n, a);
        case kUdNodeRaise: return LiveRaiseStatement(n);
        case kUdNodeTryExcept: return LiveTryExcept(n, a);
        case kNodeTryFinally: return LiveTryFinally(n, a);
        case kUdNodeHandlerList: return LiveHandlers(n, a);
        case kNodeSteppedLoop: return LiveSteppedLoop(n, a);
        case kLivePassThrough: return a;
        default: return LiveDefaultRule(n, a);
    }
}

}  // namespace

std::uint32_t PropagateLiveVars(Node* s, std::uint32_t a) {
    while (s && !IsSymbolLeaf(s)) {
        if ((a & ~maxVarSet) != 0) InternalError("T", kTLiveOutsideVars);
        // Stored before the rule runs, because a break inside reads its loop's liveOut, and a
        // continue the body's, while the loop's rule is still at work.
        LiveSets(s).liveOut = a;
        // The rule may turn the statement into another; its place in the chain stays.
        Node* previous = LiveIsStatement(s) ? s->op3 : nullptr;
        a = LiveRule(s, a);
        // Stored after the rule, which needs the previous pass's value: loops start from it and
        // labels compare with it.
        LiveSets(s).liveIn = a;
        s = previous;
    }
    return a;
}

std::uint32_t PropagateLiveVarsCond(Node* c, std::uint32_t t, std::uint32_t f) {
    if (!c || IsSymbolLeaf(c)) InternalError("T", kTLiveCondKind);
    // The right operand is evaluated only when the left is false, so its result becomes the left
    // one's false set; for the and-then below it becomes the true set.
    if (c->kind == kLiveOrElse) return PropagateLiveVarsCond(c->op1, t, PropagateLiveVarsCond(c->op2, t, f));
    if (c->kind == kLiveAndThen) return PropagateLiveVarsCond(c->op1, PropagateLiveVarsCond(c->op2, t, f), f);
    if (c->kind != kNodeNop) InternalError("T", kTLiveCondKind);
    int constant = CondConstant(c);
    // A constant condition has one outcome, so the other side's set must not keep variables alive.
    if (constant == 1) f = 0;
    if (constant == 0) t = 0;
    StmtSets& s = LiveSets(c);
    s.liveOut = t | f;
    std::uint32_t r = ((t | f) & ~s.dDef) | s.use;
    s.liveIn = r;
    MarkUses(r | s.pDef, NodeTemps(c));
    return r;
}

StmtSets& LiveSets(const Node* n) { return StmtSetsOf(n); }
bool LivePreparedPath() { return propagateLiveVarsPreparedPath != 0; }
bool LiveOptimising() { return compOptions.switches['O' - 'A'] != 0; }
bool LiveIsStatement(const Node* s) {
    return s && !IsSymbolLeaf(s) && (gNodeInfo[s->kind].flags & kKindStatement) != 0;
}
bool LiveIsKind(const Node* n, int kind) { return n && !IsSymbolLeaf(n) && n->kind == kind; }

bool LiveLoopHasBreak(const Node* n) {
    const Node* body = n->op2;
    return ((n->nodeFlags | (body && !IsSymbolLeaf(body) ? body->nodeFlags : 0)) & kNodeHasBreak) != 0;
}

bool LiveUntracked(const Symbol* s) { return (s->flags & kSymUntracked) || (level == 0 && s->level == 0); }

bool LivePlainLocal(const Symbol* s) { return s && s->kind <= kSymValParam && s->level == level && !LiveUntracked(s); }

int LiveVarNum(const Symbol* s) { return SymVarNum(s); }

// A constant callee or argument costs nothing. The constant test looks at the cell's op1, but the
// need is read from the cell itself.
NeedWord LiveCallNeed(Node* call) {
    Node* callee = call->op1;
    NeedWord x = callee && !TempIsConst(callee) ? NodeTemps(callee) : NeedWord{0};
    Node* cell = call->op2;
    if (LiveIsKind(cell, kNodeArg) && !TempIsConst(cell->op1)) x = NeedJoin(x, NodeTemps(cell));
    return x;
}
