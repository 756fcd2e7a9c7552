// Parameter hints over the overload candidates of a call.

#include "overload_hints.h"

#include "argument_ranks.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "overload_iterator.h"
#include "overload_ranking.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

// Lists the overloads worth showing while a call's arguments are being typed. TamblorGetOverloads
// publishes the request and a flag in globals for the length of the listing, and the work itself
// runs under UnwindProtect. A strict pass ranks and filters the candidates; a looser one follows
// only if it finds nothing.
const OverloadHintRequest* tamblorResultParam = nullptr;

namespace {

constexpr std::uint8_t kHintCallArgument = 3;

bool OhHasErrorOrNamespaceArgument(Node* args) {
    for (Node* a = args; a; a = a->op2) {
        Node* e = a->kind == kNodeArg ? a->op1 : a;
        if (IsSymbolLeaf(e) && NodeSym(e)->kind == kSymNamespace) return true;
        if (NodeTypeOf(e) == errorType) return true;
    }
    return false;
}

struct OhWork {
    const OverloadHintRequest* result;
    Symbol** out;
    std::int32_t capacity;
    std::int32_t count;
};

// The return value carries nothing; the count travels back through the OhWork record.
int OhRun(void* data) {
    auto* w = static_cast<OhWork*>(data);
    const OverloadHintRequest* r = w->result;
    if (r->kind != kHintCallArgument || !r->overloads) return 0;
    symtabState.curScope = nullptr;
    int typing = r->ident && r->ident[0] ? 1 : 0;
    OverloadInsight insight{typing != 0};
    OverloadIterator it;
    if (!OhHasErrorOrNamespaceArgument(r->args)) {
        for (Symbol* c = OverloadIteratorStart(&it, r->overloads); c && w->count < w->capacity;
             c = OverloadIteratorNext(&it)) {
            if (TamblorTooFewArgs(c->type, r->argIndex, typing)) continue;
            if (ApplicableProc(c->type, OverloadIteratorGetTRL(&it), r->args, true, &insight, nullptr) >=
                kRankIncompatible)
                continue;
            if (!VisibleProc(c, true, r->classType)) continue;
            if (w->out) w->out[w->count] = c;
            ++w->count;
        }
        if (w->count > 0) return 0;
    }
    // Fallback over the same chain, without ranking or visibility tests. The count is still 0
    // here, so out fills from its start.
    for (Symbol* c = OverloadIteratorStart(&it, r->overloads); c && w->count < w->capacity;
         c = OverloadIteratorNext(&it)) {
        if (TamblorTooFewArgs(c->type, r->argIndex, typing)) continue;
        if (w->out) w->out[w->count] = c;
        ++w->count;
    }
    return 0;
}

}  // namespace

bool TamblorTooFewArgs(TypeRecord* routineType, std::int32_t argIndex, int typing) {
    if (!routineType || routineType->form != kFormProcedure) return true;
    std::int32_t params = routineType->proc.paramCount;
    if (params > 0) return params < argIndex;
    // For a routine without parameters, argument 1 with nothing typed gives 1 and keeps it; a
    // typed identifier gives 2 and drops it.
    return argIndex + typing > 1;
}

std::int32_t TamblorGetOverloadsImpl(const OverloadHintRequest* result, Symbol** out, std::int32_t capacity) {
    OhWork w{result, out, capacity, 0};
    UnwindProtect(OhRun, &w);
    // An interrupted run may have stored some candidates already, so its partial count is
    // discarded.
    if (fatalErrorFlag || userBreakFlag) return 0;
    return w.count;
}

std::int32_t TamblorGetOverloads(const OverloadHintRequest* result, Symbol** out, std::int32_t capacity) {
    tamblorFlag = 1;
    tamblorResultParam = result;
    std::int32_t count = TamblorGetOverloadsImpl(result, out, capacity);
    tamblorFlag = 0;
    tamblorResultParam = nullptr;
    return count;
}
