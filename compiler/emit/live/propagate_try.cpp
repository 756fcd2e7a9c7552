// The propagation through exception blocks: a raise inside a protected part goes to the handler
// or the finally part, so what those read lives throughout the protected part; a finally part is
// entered on the normal path, on the exit path and on the exception path, and is propagated once
// per distinct live set, the widest last.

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

constexpr std::uint32_t kLiveAllLive = 0xFFFFFFFFu;

// A propagation of an extra path: no assignment is removed or reported, and jumps keep their sets.
std::uint32_t LivePreparedPath(Node* part, std::uint32_t a) {
    // All bits set make LiveDeadStore refuse every variable. The path mark is a count, not a flag,
    // so that a finally part nested in another can propagate its own paths.
    std::uint32_t savedIgnore = liveIgnore;
    liveIgnore = kLiveAllLive;
    ++propagateLiveVarsPreparedPath;
    std::uint32_t r = PropagateLiveVars(part, a);
    --propagateLiveVarsPreparedPath;
    liveIgnore = savedIgnore;
    return r;
}

void LiveClearTryMark() {
    if (scope) scope->tryMark = 0;
}

}  // namespace

// Each propagation overwrites the sets stored in the statements, so the widest comes last and
// leaves sets that cover both paths.
TwoPaths PropagateLiveVarsTwoFinallyPaths(Node* f, std::uint32_t a, std::uint32_t b) {
    std::uint32_t ignoreOnEntry = liveIgnore;
    TwoPaths out{};
    if (a == b) {
        out.normal = out.other = PropagateLiveVars(f, a);
    } else if ((b & ~a) == 0) {
        out.other = LivePreparedPath(f, b);
        out.normal = PropagateLiveVars(f, a);
    } else if ((a & ~b) == 0) {
        out.normal = LivePreparedPath(f, a);
        out.other = PropagateLiveVars(f, b);
    } else {
        std::uint32_t d = LivePreparedPath(f, a & b);
        out.normal = LivePreparedPath(f, a);
        std::uint32_t e = PropagateLiveVars(f, a | b);
        // The result for b is assembled from what the common part gives and what the union adds
        // over a. With a = 3, b = 6 and a finally part that only reads 8, d = 10, normal = 11 and
        // e = 15, so other = 10 | 4 = 14.
        out.other = d | (e & ~out.normal);
    }
    if (liveIgnore != ignoreOnEntry) InternalError("T", kTFinallyTwoPaths);
    return out;
}

ThreePaths PropagateLiveVarsThreeFinallyPaths(Node* f, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t ignoreOnEntry = liveIgnore;
    std::uint32_t d = a | b;
    std::uint32_t e = d | c;
    std::uint32_t fab = a & b;
    ThreePaths out{};
    if (e == (fab & c)) {
        out.normal = out.exit = out.exception = PropagateLiveVars(f, e);
    } else {
        // From the narrowest to the widest; the first set that is the union is the last, normal
        // propagation, and every later result is its result.
        enum { u, t, r, o, l, g, h, count };
        // Each set contains the one before it, and the last is e itself, so exactly one normal
        // propagation runs.
        const std::uint32_t from[count] = {fab & c, fab, fab | (a & c), a, a | (b & c), d, e};
        std::uint32_t got[count] = {};
        int last = -1;
        for (int i = 0; i < count; ++i) {
            if (last >= 0) {
                got[i] = got[last];
            } else if (from[i] == e) {
                got[i] = PropagateLiveVars(f, from[i]);
                last = i;
            } else {
                got[i] = LivePreparedPath(f, from[i]);
            }
        }
        out.normal = got[o];
        out.exit = got[t] | (got[g] & ~got[o]);
        // The pieces of c are added in turn: shared with both, with a alone, with b alone, then
        // its own. With a = 1, b = 2, c = 6 and a finally part that changes nothing, got is 0, 0,
        // 0, 1, 3, 3, 7 and the result is (3 | 4) & ~1 = 6.
        out.exception = got[u] | ((got[r] | ((got[l] | (got[h] & ~got[g])) & ~got[o])) & ~got[t]);
    }
    if (liveIgnore != ignoreOnEntry) InternalError("T", kTFinallyThreePaths);
    return out;
}

std::uint32_t LiveTryExcept(Node* n, std::uint32_t a) {
    ++tryExceptLevel;
    Node* handler = n->op2;
    std::uint32_t m;
    if (EndsInRaise(handler)) {
        // A handler that ends in a raise never reaches the statement after, so nothing is live
        // there.
        m = PropagateLiveVars(handler, 0);
    } else {
        MarkUses(a, kNeedCallMark);
        m = PropagateLiveVars(handler, a);
    }
    --tryExceptLevel;
    MarkUses(m, kNeedAllRegs);
    std::uint32_t savedExcept = liveExcept;
    // Widened only after the handler is propagated, so a raise in the handler itself still goes
    // outward.
    liveExcept |= m;
    // A raise can come before the protected part assigns anything, so the handler's set is joined
    // again even for variables that part surely writes.
    std::uint32_t r = PropagateLiveVars(n->op1, a | m) | m;
    liveExcept = savedExcept;
    LiveClearTryMark();
    return r;
}

std::uint32_t LiveTryFinally(Node* n, std::uint32_t a) {
    ++tryExceptLevel;
    // The finally part is propagated under these outer sets; its results then replace them for the
    // protected part only.
    std::uint32_t savedExcept = liveExcept;
    std::uint32_t savedExit = liveOnExit;
    Node* p = n->op1;
    Node* f = n->op2;
    std::uint8_t pFlags = p && !IsSymbolLeaf(p) ? p->nodeFlags : 0;
    bool hasExit = (pFlags & kStmtHasExit) != 0;
    bool jumps = (pFlags & (kNodeHasBreak | kNodeHasContinue)) != 0;
    bool finallyRaises = EndsInRaise(f);
    std::uint32_t r = 0;
    std::uint32_t k;
    // Otherwise the protected part has no normal way out, and r stays 0.
    if (!EndsInRaise(p) || jumps) {
        if (finallyRaises) {
            r = PropagateLiveVars(f, 0);
            liveExcept = r;
            if (hasExit) liveOnExit = r;
            k = r;
        } else if (hasExit) {
            ThreePaths paths = PropagateLiveVarsThreeFinallyPaths(f, a, liveOnExit, liveExcept);
            r = paths.normal;
            liveOnExit = paths.exit;
            liveExcept = paths.exception;
            k = r | liveOnExit | liveExcept;
        } else {
            TwoPaths paths = PropagateLiveVarsTwoFinallyPaths(f, a, liveExcept);
            r = paths.normal;
            liveExcept = paths.other;
            k = r | liveExcept;
        }
    } else if (finallyRaises) {
        liveExcept = PropagateLiveVars(f, 0);
        if (hasExit) liveOnExit = liveExcept;
        k = liveExcept;
    } else if (hasExit) {
        // Without a normal path, the pair's first result is the exit path's.
        TwoPaths paths = PropagateLiveVarsTwoFinallyPaths(f, liveOnExit, liveExcept);
        liveOnExit = paths.normal;
        liveExcept = paths.other;
        k = liveOnExit | liveExcept;
    } else {
        liveExcept = PropagateLiveVars(f, liveExcept);
        k = liveExcept;
    }
    MarkUses(k, kNeedAllRegs);
    // An exception can strike before the protected part writes anything, so what the finally part
    // reads lives before the whole statement.
    std::uint32_t result = PropagateLiveVars(p, r) | (f && !IsSymbolLeaf(f) ? LiveSets(f).use : 0);
    liveOnExit = savedExit;
    liveExcept = savedExcept;
    LiveClearTryMark();
    --tryExceptLevel;
    return result;
}

std::uint32_t LiveHandlers(Node* n, std::uint32_t a) {
    std::uint32_t r = 0;
    for (Node* h = n; LiveIsKind(h, kUdNodeHandlerList); h = h->op2) {
        r |= PropagateLiveVars(h->op1, a);
        // The variable in cs.word leaves the result, so a read in this handler does not make it
        // live before the list.
        if (auto* variable = static_cast<Symbol*>(h->cs.word)) r &= ~SymVarBit(variable);
    }
    return r;
}
