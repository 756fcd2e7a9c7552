// How an inline routine uses its parameters: a walk of the body in evaluation order that notes
// reads after a possible side effect (a call, a state-changing standard routine), and the flag
// words that tell the expander which parameters it may substitute or leave out.

#include <cstring>

#include "body_encoder.h"
#include "body_recording.h"
#include "diagnostics.h"
#include "memory.h"
#include "portable_bodies.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace {

// The scratch byte's visited mark; the encoder cleared it on every node it wrote.
constexpr std::uint8_t kAnalyzed = 0x01;
// A parameter whose storage a nested routine reaches (bit of its level byte).
constexpr std::uint8_t kLevelNestedAccess = 0x10;
// Valid numbers run from 0 to 102; IsSideEffectStdCall reports a larger one as an internal error.
// A new state-changing routine also needs a case in SideEffectStd, whose default answers no.
constexpr std::uint64_t kStdCallNumberLimit = 103;
constexpr std::uint8_t kNodeExceptionHandler = 198;

// Standard routines that change state: files, memory, strings' lengths, Halt and RunError.
constexpr bool SideEffectStd(std::uint64_t n) {
    switch (n) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 9:
        case 13:
        case 16:
        case 23:
        case 24:
        case 25:
        case 33:
        case 39:
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 48:
        case 54:
        case 59:
        case 60:
        case 66:
        case 67:
        case 68:
        case 69:
        case 71:
        case 72:
        case 93: return true;
        default: return false;
    }
}

// Walks a node that may be evaluated more than once or in either order: when its walk started
// before any side effect and ended after one, it is walked again so that its earlier reads count
// as reads after the side effect; the second walk marks it.
template <typename Walk>
void WithRepeat(EncodeContext* ctx, Node* node, Walk walk) {
    // Say op1 reads p and op2 makes a call. The first walk passes p with sideEffect 0 and notes
    // nothing; the second starts with 1 and flags p. During that second walk the flag is already
    // set, so nested WithRepeat calls see a nonzero value here and do not repeat again.
    std::int32_t before = ctx->sideEffect;
    walk();
    if (!before && ctx->sideEffect) {
        walk();
        node->spare |= kAnalyzed;
    }
}

// The analysis enters a node: false when it was done already.
bool Enter(EncodeContext* ctx, Node* node) {
    if (node->spare & kAnalyzed) return false;
    // Marked only once a side effect has been seen. A node entered earlier must stay open, or the
    // repeat in WithRepeat would skip the very reads it is meant to flag.
    if (ctx->sideEffect) node->spare |= kAnalyzed;
    return true;
}

void AnalyzeCall(EncodeContext* ctx, Node* node, bool standard) {
    WithRepeat(ctx, node, [&] {
        AnalyzeParamsExpr(ctx, node->op1, 1);
        AnalyzeParamsExpr(ctx, node->op2, 1);
    });
    if (standard) {
        // A standard routine can raise sideEffect but never sets callsNested or callsGlobal.
        if (IsSideEffectStdCall(node)) ctx->sideEffect = 1;
        return;
    }
    // Set after the operands were walked, so the call's own effect does not count against reads in
    // its own arguments.
    ctx->sideEffect = 1;
    Node* callee = node->op1;
    // Any callee that is not a routine symbol with a level above 0, a computed one included,
    // counts as a global call.
    bool nested = callee && IsSymbolLeaf(callee) && (callee->kind == kSymProc || callee->kind == kSymForwardProc) &&
                  NodeSym(callee)->level > 0;
    if (nested)
        ctx->callsNested = 1;
    else
        ctx->callsGlobal = 1;
}

void AnalyzeAssignment(EncodeContext* ctx, Node* node) {
    // A computed target may itself read parameters, before or after the value is evaluated, hence
    // the repeat. For a plain symbol the value goes first and the target is just a write, which
    // notes nothing.
    if (node->op1 && !IsSymbolLeaf(node->op1)) {
        WithRepeat(ctx, node, [&] {
            AnalyzeParamsExpr(ctx, node->op1, 2);
            AnalyzeParamsExpr(ctx, node->op2, 1);
        });
        return;
    }
    AnalyzeParamsExpr(ctx, node->op2, 1);
    AnalyzeParamsExpr(ctx, node->op1, 2);
}

}  // namespace

int IsSideEffectStdCall(Node* call) {
    Node* routine = call ? call->op1 : nullptr;
    if (!routine || !IsSymbolLeaf(routine)) return 0;
    std::uint64_t number = NodeSym(routine)->value;
    if (number >= kStdCallNumberLimit) InternalError("I", kIStdCallNumber);
    return SideEffectStd(number) ? 1 : 0;
}

void AnalyzeParamsSym(EncodeContext* ctx, Symbol* symbol, int use) {
    // Use 2 is a write and 1 a read; only reads that follow a side effect are of interest.
    if (use == 2 || !symbol || !ctx->sideEffect) return;
    std::int32_t ref = PBFindSym(ctx->body, symbol);
    // The reference is halved to index usageFlags: 7 selects entry 3.
    if (ref > 0 && symbol->level <= 0) ctx->body->usageFlags[ref >> 1] |= kUseAfterSideEffect;
}

void AnalyzeParamsCond(EncodeContext* ctx, Node* node) {
    // The leaf test has to come first: the kind of a leaf is a symbol kind, which AnalyzeCall
    // compares with kSymProc, and must not be taken for a node kind.
    if (node && !IsSymbolLeaf(node) && node->kind == kNodeNop)
        AnalyzeParamsStmt(ctx, node);
    else
        AnalyzeParamsExpr(ctx, node, 1);
}

void AnalyzeParamsExpr(EncodeContext* ctx, Node* node, int use) {
    if (!node) return;
    if (IsSymbolLeaf(node)) {
        AnalyzeParamsSym(ctx, NodeSym(node), use);
        return;
    }
    if (!Enter(ctx, node)) return;
    switch (EncLayoutClass(node->kind)) {
        case 2:
        case 3: return;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 26: AnalyzeParamsExpr(ctx, node->op1, use); return;
        case 11:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsExpr(ctx, node->op1, use);
                AnalyzeParamsExpr(ctx, node->op2, use);
            });
            return;
        case 13: AnalyzeParamsExpr(ctx, node->op2, 1); return;
        case 20: {
            AnalyzeParamsExpr(ctx, node->op1, use);
            Node* pair = node->op2;
            if (!pair || IsSymbolLeaf(pair)) return;
            std::int32_t start = ctx->sideEffect;
            AnalyzeParamsExpr(ctx, pair->op1, use);
            std::int32_t first = ctx->sideEffect;
            // Only one arm of the pair runs, so the second starts from the state before the first.
            // If the first arm calls something and the second does not, the second is walked with
            // 0 and the state afterwards is 1.
            ctx->sideEffect = start;
            AnalyzeParamsExpr(ctx, pair->op2, use);
            ctx->sideEffect |= first;
            return;
        }
        case 21: AnalyzeParamsExpr(ctx, node->op2, node->kind == kNodeFieldLike ? 2 : use); return;
        case 22:
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsExpr(ctx, node->op2, use);
                AnalyzeParamsExpr(ctx, node->op3, 1);
            });
            return;
        case 23: AnalyzeCall(ctx, node, false); return;
        case 24: AnalyzeCall(ctx, node, true); return;
        case 27:
            // The operand that takes over the caller's use is op2 for kNodeSeq and op1 for the
            // other kinds; op1 is walked first either way.
            if (node->kind == kNodeSeq) {
                AnalyzeParamsExpr(ctx, node->op1, 1);
                AnalyzeParamsExpr(ctx, node->op2, use);
            } else {
                AnalyzeParamsExpr(ctx, node->op1, use);
                AnalyzeParamsExpr(ctx, node->op2, 1);
            }
            return;
        case 28:
        case 29: AnalyzeAssignment(ctx, node); return;
        default: InternalError("I", kIAnalyzeClass);
    }
}

void AnalyzeParamsStmt(EncodeContext* ctx, Node* node) {
    if (!node) return;
    if (IsSymbolLeaf(node)) {
        AnalyzeParamsSym(ctx, NodeSym(node), 1);
        return;
    }
    if (!Enter(ctx, node)) return;
    switch (EncLayoutClass(node->kind)) {
        case 2:
        case 35:
        case 37:
        case 40:
        case 41:
        case 42:
        case 43: return;
        case 23: AnalyzeCall(ctx, node, false); return;
        case 24: AnalyzeCall(ctx, node, true); return;
        case 28:
        case 29: AnalyzeAssignment(ctx, node); return;
        case 25: AnalyzeParamsExpr(ctx, node->op1, 1); return;
        case 26: AnalyzeParamsStmt(ctx, node->op1); return;
        case 27:
            AnalyzeParamsExpr(ctx, node->op1, 1);
            AnalyzeParamsExpr(ctx, node->op2, 1);
            return;
        case 30:
            // Statements are chained through op4. A symbol leaf ends the chain, as op4 is read
            // from real nodes only.
            for (Node* s = node->op1; s; s = IsSymbolLeaf(s) ? nullptr : s->op4) AnalyzeParamsStmt(ctx, s);
            return;
        case 31:
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsCond(ctx, node->op1);
                AnalyzeParamsStmt(ctx, node->op2);
            });
            return;
        case 38:
            // No join is needed although op2 may be skipped: a walk can raise sideEffect but never
            // leaves it lower, so the state after op2 covers both paths.
            AnalyzeParamsCond(ctx, node->op1);
            AnalyzeParamsStmt(ctx, node->op2);
            return;
        case 39: {
            AnalyzeParamsCond(ctx, node->op1);
            std::int32_t start = ctx->sideEffect;
            AnalyzeParamsStmt(ctx, node->op2);
            std::int32_t joined = ctx->sideEffect;
            // The else part must not see side effects of op2; the two results are merged
            // afterwards.
            ctx->sideEffect = start;
            AnalyzeParamsStmt(ctx, node->elsePart);
            ctx->sideEffect |= joined;
            return;
        }
        case 32: {
            AnalyzeParamsCond(ctx, node->op1);
            std::int32_t start = ctx->sideEffect;
            std::int32_t joined = start;
            // Every branch, and op2 after them, starts from the state the selector left. With
            // three branches of which the second makes a call, the third is still walked with 0,
            // while the code after the statement sees 1.
            for (CaseBranch* b = node->cs.branches; b; b = b->next) {
                ctx->sideEffect = start;
                AnalyzeParamsStmt(ctx, b->stmt);
                joined |= ctx->sideEffect;
            }
            ctx->sideEffect = start;
            AnalyzeParamsStmt(ctx, node->op2);
            ctx->sideEffect |= joined;
            return;
        }
        case 33:
            // The repeat covers start and end as well, so a call in the loop body also flags a
            // parameter read in those bounds.
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsSym(ctx, node->fr.controlVar, 2);
                AnalyzeParamsSym(ctx, node->fr.endTemp, 2);
                AnalyzeParamsExpr(ctx, node->fr.start, 1);
                AnalyzeParamsExpr(ctx, node->fr.end, 1);
                AnalyzeParamsStmt(ctx, node->fr.further);
                AnalyzeParamsStmt(ctx, node->op2);
                AnalyzeParamsStmt(ctx, node->fr.incr);
            });
            return;
        case 34:
            // Kept outside the repeat: a call in the loop flags reads in op1, op2 and step, but
            // not those in pre.
            AnalyzeParamsStmt(ctx, node->stepped.pre);
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsCond(ctx, node->op1);
                AnalyzeParamsStmt(ctx, node->op2);
                AnalyzeParamsStmt(ctx, node->stepped.step);
            });
            return;
        case 45:
            WithRepeat(ctx, node, [&] {
                AnalyzeParamsExpr(ctx, node->op1, 1);
                AnalyzeParamsExpr(ctx, node->op2, 1);
            });
            return;
        case 46: {
            AnalyzeParamsStmt(ctx, node->op1);
            Node* second = node->op2;
            // Without a handler chain, op2 is an ordinary statement that follows op1 and inherits
            // its state.
            if (!second || IsSymbolLeaf(second) || second->kind != kNodeExceptionHandler) {
                AnalyzeParamsStmt(ctx, second);
                return;
            }
            std::int32_t start = ctx->sideEffect;
            std::int32_t joined = start;
            // Handlers are linked through op2 and exclude one another, so each starts from the
            // state after the protected part.
            for (Node* h = second; h && !IsSymbolLeaf(h) && h->kind == kNodeExceptionHandler; h = h->op2) {
                ctx->sideEffect = start;
                // The handler's variable is only written on entry: nothing to note for it.
                AnalyzeParamsStmt(ctx, h->op1);
                joined |= ctx->sideEffect;
            }
            ctx->sideEffect = joined;
            return;
        }
        case 47:
            AnalyzeParamsStmt(ctx, node->op1);
            AnalyzeParamsStmt(ctx, node->op2);
            return;
        default:
            // Enter may have just marked this node, and AnalyzeParamsExpr would then return
            // without walking it, so the mark is taken off first.
            if (IsExpressionClass(EncLayoutClass(node->kind))) {
                // A value standing as a statement, as the encoder wrote it.
                node->spare &= static_cast<std::uint8_t>(~kAnalyzed);
                AnalyzeParamsExpr(ctx, node, 1);
                return;
            }
            InternalError("I", kIAnalyzeClass);
    }
}

// Has to run before PBMakeParamFlagTable, which reads the call marks and the kUseAfterSideEffect
// bits gathered here. Of the context, only sideEffect is reset.
void AnalyzeParams(EncodeContext* ctx, Node* tree) {
    ctx->sideEffect = 0;
    AnalyzeParamsStmt(ctx, tree);
}

void PBMakeParamFlagTable(EncodeContext* ctx, PortableBody* body) {
    std::uint32_t count = 0;
    // Parameters are the leading run of the local symbols; the first empty slot or other kind ends
    // the count.
    while (count < body->localSymCount) {
        Symbol* s = body->symbols[count];
        if (!s || (s->kind != kSymValParam && s->kind != kSymVarParam)) break;
        ++count;
    }
    body->paramCount = count;
    // At least one entry is requested, so a routine without parameters does not ask for zero
    // bytes.
    body->paramFlags = static_cast<std::uint32_t*>(UnitAllocZ(static_cast<std::int32_t>(4 * (count ? count : 1))));
    for (std::uint32_t i = 0; i < count; ++i) {
        Symbol* s = body->symbols[i];
        // A reference, because the bit added below has to end up in usageFlags, which SymbolsPart
        // mixes into the body's fingerprint.
        std::int32_t& use = body->usageFlags[i];
        bool readAndChanged = (use & kUseRead) && (use & (kUseWritten | kUseAddressTaken));
        bool globalCall = ctx->callsGlobal && s->level < 1;
        // A nested routine matters only to parameters whose level byte carries the nested-access
        // bit.
        bool nestedCall = ctx->callsNested && (static_cast<std::uint8_t>(s->level) & kLevelNestedAccess);
        if (readAndChanged || globalCall || nestedCall) use |= kUseAfterSideEffect;
        std::uint32_t flags = 0;
        // A parameter with nothing but kUseRead is substitutable yet not unreferenced. One never
        // used, at level 0 in a body with a global call, has just gained kUseAfterSideEffect: it
        // is not substitutable but still counts as unreferenced, since the second test ignores
        // that bit.
        if (!(use & (kUseWritten | kUseAddressTaken | kUseAfterSideEffect))) flags |= kParamSubstitutable;
        if (!(use & (kUseWritten | kUseAddressTaken | kUseRead))) flags |= kParamUnreferenced;
        body->paramFlags[i] = flags;
    }
}
