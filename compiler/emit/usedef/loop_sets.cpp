// The sets of loops and of the break and continue statements that leave them: every loop keeps the
// path from its start to the current point, which a break or continue hands to its loop.

#include "diagnostics.h"
#include "set_records.h"
#include "statement_sets.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

// The parser marks the loop's body with the break and continue statements that leave this loop.
bool BodyHas(const Node* n, std::uint8_t flag) {
    const Node* body = n->op2;
    return ((n->nodeFlags | (body && !IsSymbolLeaf(body) ? body->nodeFlags : 0)) & flag) != 0;
}
bool HasBreak(const Node* n) { return BodyHas(n, kNodeHasBreak); }
bool HasContinue(const Node* n) { return BodyHas(n, kNodeHasContinue); }

// A loop's sets go to the enclosing loop's path once its own record is gone.
void EndLoop(Node* n, std::uint32_t u, std::uint32_t d, std::uint32_t p) {
    StoreStmtSets(n, u, d, p);
    StmtSetsOf(n).liveIn = 0;
}

// Works out what holds after the loop from three cases: a condition constantly false, one
// constantly true without a break, and the general one. The results are declared outside the block
// because EndLoop needs them after the loop's record has gone.
NeedWord SsWhile(Node* n) {
    std::uint32_t u;
    std::uint32_t d;
    std::uint32_t bp;
    NeedWord w;
    {
        LoopScope loop(n);
        CondSets c;
        w = TempsCond(n->op1, c);
        w = NeedJoin(w, WalkPart(n->op2));
        const StmtSets b = PartSets(n->op2);
        const LoopRec& r = loop.rec;
        int k = CondConstant(n->op1);
        // The body never runs, so it adds to the register need but not to the sets.
        if (k == 0) {
            u = c.uf;
            d = c.df;
            bp = c.p;
        } else if (k == 1 && !HasBreak(n)) {
            // The loop has no normal exit: only reads are reported, and no definitions.
            std::uint32_t cu = b.use | (HasContinue(n) ? r.contUse : 0);
            u = c.ut | (cu & ~c.dt);
            d = bp = 0;
        } else {
            std::uint32_t bu = b.use;
            std::uint32_t bd = b.dDef;
            bp = b.pDef;
            // Nothing comes out at the body's end, so the sets start at values that are neutral
            // for the merge below: with bd = kAllVars, a contDDef of 0b0110 gives 0b0110.
            if (EndsInRaise(n->op2)) {
                bu = bp = 0;
                bd = HasContinue(n) ? kAllVars : 0;
            }
            if (HasContinue(n)) {
                bu |= r.contUse;
                bd &= r.contDDef;
                bp |= r.contPDef;
            }
            // One pass in order, condition first: a body read of a variable that the true outcome
            // defined is no use of the loop.
            std::uint32_t cu = c.ut | (bu & ~c.dt);
            std::uint32_t cd = c.dt | (bd & ~c.ut);
            bp |= c.p;
            // A constantly true condition has no exit of its own. Empty uses and kAllVars drop out
            // when joined with the break's sets.
            std::uint32_t ux = k == 1 ? 0 : c.uf | cu;
            std::uint32_t dx = k == 1 ? kAllVars : c.df & cd;
            if (HasBreak(n)) {
                std::uint32_t g = c.dt & cd;
                // Reads on the way to a break count unless the condition's true outcome has
                // already defined the variable.
                std::uint32_t eu = c.ut | cu | (r.breakUse & ~g);
                std::uint32_t ed = g | (r.breakDDef & ~eu);
                bp |= r.breakPDef;
                u = ux | eu;
                // A definition is definite only if both kinds of exit have it: 0b011 and 0b110
                // leave 0b010.
                d = dx & ed;
            } else {
                u = ux;
                d = dx;
            }
        }
    }
    EndLoop(n, u, d, bp);
    return TempStore(n, w);
}

// The body comes before the condition here, so the body's definitions hide reads in the condition,
// the reverse of SsWhile.
NeedWord SsRepeat(Node* n) {
    std::uint32_t u;
    std::uint32_t d;
    std::uint32_t p;
    NeedWord w;
    {
        LoopScope loop(n);
        w = WalkPart(n->op2);
        CondSets c;
        w = NeedJoin(w, TempsCond(n->op1, c));
        const StmtSets b = PartSets(n->op2);
        const LoopRec& r = loop.rec;
        bool raises = EndsInRaise(n->op2);
        int k = CondConstant(n->op1);
        // The condition is never reached, so a break is the only way to the statement after the
        // loop; without one no definitions are reported.
        if (raises && !HasContinue(n)) {
            if (HasBreak(n)) {
                u = r.breakUse;
                d = r.breakDDef;
                p = r.breakPDef;
            } else {
                u = b.use;
                d = p = 0;
            }
        } else {
            std::uint32_t bu = raises ? 0 : b.use;
            std::uint32_t bd = raises ? kAllVars : b.dDef;
            std::uint32_t bp = raises ? 0 : b.pDef;
            if (HasContinue(n)) {
                bu |= r.contUse;
                bd &= r.contDDef;
                bp |= r.contPDef;
            }
            std::uint32_t eu = r.breakUse;
            std::uint32_t ed = r.breakDDef;
            std::uint32_t ep = r.breakPDef;
            if (k != 1) {
                // A second pass through the body and the condition.
                std::uint32_t h = bu | (c.uf & ~bd);
                // With bu = 0b001, bd = 0b010 and c.uf = 0b110, h is 0b101, because the body
                // defines bit 1 before the condition reads it. l then adds the condition's
                // definitions that are not read first.
                std::uint32_t l = bd | (c.df & ~h);
                bp |= c.p;
                eu |= h;
                // A definition made on the way to a break stays definite only if a full pass does
                // not read the variable first, or defines it itself.
                ed &= (ed & ~h) | l;
                ep |= c.p | bp;
            }
            std::uint32_t xu = bu | (c.ut & ~bd);
            std::uint32_t xd = bd | (c.dt & ~bu);
            std::uint32_t xp = c.p | bp;
            // The loop can end through its condition, so that exit is merged with the breaks: uses
            // are joined, definite definitions intersected. With a constantly false condition only
            // the breaks count.
            if (k != 0) {
                u = HasBreak(n) ? eu | xu : xu;
                d = HasBreak(n) ? ed & xd : xd;
                p = HasBreak(n) ? ep | xp : xp;
            } else if (HasBreak(n)) {
                u = eu;
                d = ed;
                p = ep;
            } else {
                u = xu;
                d = p = 0;
            }
        }
    }
    EndLoop(n, u, d, p);
    return TempStore(n, w);
}

// The need grows with the control variable's size; a missing variable or type counts as size 0 and
// gets the basic need alone. For 8 bytes, one constant bound is enough for the smaller set of
// fixed registers, and PIC mode takes ESI and EDI in place of ECX and EBX.
NeedWord ForHeaderNeed(Node* n, NeedWord w) {
    Symbol* v = n->fr.controlVar;
    std::int32_t size = v && v->type ? v->type->size : 0;
    w = NeedAtLeastG(w, 2);
    if (size == 1) w = NeedAtLeastB(w, 2);
    if (size == 8) {
        bool constant = (n->fr.start && TempIsConst(n->fr.start)) || (n->fr.end && TempIsConst(n->fr.end));
        if (constant)
            w = NeedJoin(NeedAtLeastG(w, 4), kNeedEAX | kNeedEDX);
        else if (TempPicMode())
            w = NeedJoin(w, kNeedEAX | kNeedEDX | kNeedESI | kNeedEDI);
        else
            w = NeedJoin(w, kNeedEAX | kNeedEDX | kNeedECX | kNeedEBX);
    }
    return w;
}

NeedWord SsFor(Node* n) {
    NeedWord w = ForHeaderNeed(n, WalkPart(n->op1));
    // The header's need has grown since its walk, so it is stored again.
    if (n->op1) TempStore(n->op1, w);
    const StmtSets header = PartSets(n->op1);
    std::uint32_t u = header.use;
    std::uint32_t d = header.dDef;
    std::uint32_t p = header.pDef;
    if (Symbol* v = n->fr.controlVar) {
        std::uint32_t bit = SymVarBit(v);
        // A register local is defined by the header, definitely so unless the header reads it
        // first. Any other control variable counts as read.
        if (TempRegLocal(SymNode(v))) {
            d |= bit & ~u;
            p |= bit;
        } else {
            u |= bit;
        }
    }
    std::uint32_t bodyUse;
    std::uint32_t bodyDDef;
    std::uint32_t bodyPDef;
    {
        LoopScope loop(n);
        // Done inside the scope, so that the header's sets belong to this loop's path before the
        // body is walked.
        UpdateCurVarSets(u, d, p);
        if (Node* x = n->fr.further) {
            w = NeedJoin(w, WalkPart(x));
            const StmtSets& xs = PartSets(x);
            u |= xs.use & ~d;
            d |= xs.dDef & ~u;
            p |= xs.pDef;
        }
        if (n->op2 && !IsSymbolLeaf(n->op2)) StmtSetsOf(n->op2).liveIn = 0;
        w = NeedJoin(w, WalkPart(n->op2));
        // The increment adds to the register need; its sets are not merged.
        w = NeedJoin(w, WalkPart(n->fr.incr));
        const StmtSets b = PartSets(n->op2);
        bodyUse = b.use;
        bodyDDef = b.dDef;
        bodyPDef = b.pDef;
    }
    // The body may run zero times, so its definite definitions count only with constBounds set,
    // and then only for variables not read earlier: u = 0b001 and bodyDDef = 0b011 add 0b010. Its
    // reads and possible definitions always count.
    std::uint32_t dd = d | (n->fr.constBounds ? bodyDDef & ~u : 0);
    EndLoop(n, u | (bodyUse & ~d), dd, bodyPDef | p);
    return TempStore(n, w);
}

// The pre part is walked before the loop's scope opens, so it lies outside the loop's path. Its
// need is joined here, its sets are not.
NeedWord SsSteppedLoop(Node* n) {
    NeedWord w = WalkPart(n->stepped.pre);
    std::uint32_t u;
    std::uint32_t d;
    std::uint32_t p;
    {
        LoopScope loop(n);
        CondSets c;
        w = NeedJoin(w, TempsCond(n->op1, c));
        w = NeedJoin(w, WalkPart(n->op2));
        w = NeedJoin(w, WalkPart(n->stepped.step));
        const StmtSets b = PartSets(n->op2);
        const StmtSets s = PartSets(n->stepped.step);
        // The step runs after the body: reads of what the body defined drop out, and so do
        // definitions of what the body read.
        std::uint32_t su = b.use | (s.use & ~b.dDef);
        std::uint32_t sd = b.dDef | (s.dDef & ~b.use);
        int k = CondConstant(n->op1);
        if (k == 1) {
            u = c.ut | (su & ~c.dt);
            d = HasBreak(n) ? c.dt | (sd & ~c.ut) : 0;
            p = HasBreak(n) ? b.pDef | c.p | s.pDef : 0;
        } else if (k == 0) {
            u = c.uf;
            d = c.df;
            p = c.p;
        } else {
            u = c.uf | c.ut | (su & ~c.dt);
            // The loop may end at the first test or after passes, so a definition must hold both
            // in the false outcome and along a pass.
            d = c.df & (c.dt | (sd & ~c.ut));
            p = b.pDef | c.p | s.pDef;
        }
    }
    EndLoop(n, u, d, p);
    return TempStore(n, w);
}

// Hands the path from the target loop's start to this point to the target's break or continue
// sets.
NeedWord SsBreakContinue(Node* n) {
    LoopRec* innermost = CurLoopRec();
    n->op2 = innermost ? innermost->loop : nullptr;
    // liveChange is raised for a jump that leaves more than the innermost loop and for every
    // continue, but not for a break of the innermost loop.
    if (innermost && n->op1 != innermost->loop) {
        StmtSetsOf(n).liveIn = 0;
        liveChange = 1;
    } else if (n->kind == kUdNodeContinue) {
        liveChange = 1;
    }
    std::uint32_t u = 0;
    std::uint32_t d = 0;
    std::uint32_t p = 0;
    // The records are gathered from the innermost loop outward up to the target in op1; empty
    // paths add nothing.
    for (LoopRec* r = innermost; r; r = r->outer) {
        if (!r->cur.empty) {
            u |= r->cur.use & ~d;
            p |= r->cur.pDef;
            d |= r->cur.dDef & ~u;
        }
        if (r->loop != n->op1) continue;
        // With an empty path in the target itself nothing is handed over, whatever the inner loops
        // gathered.
        if (r->cur.empty) break;
        if (n->kind == kUdNodeBreak) {
            // Uses are joined, but definite definitions intersected, as each break is a separate
            // way out: breaks with 0b011 and 0b110 leave at most 0b010.
            r->breakUse |= u;
            r->breakDDef &= d;
            r->breakPDef |= p;
        } else {
            r->contUse |= u;
            r->contDDef &= d;
            r->contPDef |= p;
        }
        break;
    }
    return TempStore(n, 0);
}

}  // namespace

// Break and continue share one handler, which tells them apart by the node's kind.
void InstallLoopSets() {
    tempProc[kNodeWhile] = SsWhile;
    tempProc[kNodeRepeat] = SsRepeat;
    tempProc[kNodeFor] = SsFor;
    tempProc[kNodeSteppedLoop] = SsSteppedLoop;
    tempProc[kUdNodeBreak] = SsBreakContinue;
    tempProc[kUdNodeContinue] = SsBreakContinue;
}
