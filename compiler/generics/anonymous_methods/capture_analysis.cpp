// Capture analysis: the decision whether an anonymous method captures a symbol it uses (and the
// report for the symbols it cannot capture: var parameters, results, open arrays and routines),
// and the definitions and reference groups a captured symbol leaves in the blocks.

#include "capture_analysis.h"

#include "diagnostics.h"
#include "memory.h"
#include "node_references.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgCannotCapture = ErrId(637);  // E2555

}  // namespace

// The range test relies on the order of the symbol kinds: everything up to kSymResult passes, and
// routines are added by name. A true answer makes the symbol a candidate only, since
// AnonMethShouldCaptureEx still refuses several of these kinds.
int IsCapturableSymbol(const Symbol* symbol) { return symbol->kind <= kSymResult || symbol->kind == kSymProc; }

// Climbs one parent per level of difference: from a block at level 4, a symbol of level 2 is found
// two parents up. A symbol at the block's level or deeper yields the block itself, and a parent
// chain that ends early yields null.
ProcBlock* GetDeclaringBlock(ProcBlock* block, const Symbol* symbol) {
    if (symbol->level <= 0) return nullptr;
    for (int steps = block->level - symbol->level; block && steps > 0; --steps) block = block->parent;
    return block;
}

// Scopes are climbed in step with block levels, so the starting scope has to belong to block
// itself; otherwise the walk ends at the wrong routine's resultVar.
int IsReturnValue(const ProcBlock* block, const Symbol* symbol, int mode) {
    Scope* scope = mode == 1 ? block->saved.scope : symtabState.curScope;
    for (int steps = block->level - symbol->level; scope && steps > 0; --steps) scope = scope->outer;
    return scope && scope->resultVar == symbol ? 1 : 0;
}

ProcBlock* FindOuterAnonMeth(ProcBlock* block) {
    while (block && !(block->flags & kBlockAnonMethod)) block = block->parent;
    return block;
}

int AnonMethShouldCaptureEx(ProcBlock* anon, ProcBlock* block, Symbol* symbol, int mode) {
    // Step 1.
    if (!anon || !(anon->flags & kBlockAnonMethod)) return 0;
    // Step 2: a candidate is declared outside the anonymous method, or, for a routine nested in
    // one that has anonymous methods below it, in the anonymous method itself.
    if (symbol->level <= 0 || !IsCapturableSymbol(symbol)) return 0;
    // With anon at level 2, a symbol of level 1 is a candidate from any block. A symbol of level 2
    // is one only when anon is flagged converted and the using block lies deeper, say at level 3;
    // used in anon itself it stays an ordinary local.
    bool candidate;
    if (symbol->level >= anon->level && (anon->flags & kBlockAnonConverted) && block)
        candidate = symbol->level == anon->level && block->level > anon->level;
    else
        candidate = symbol->level < anon->level;
    if (!candidate) return 0;
    // Step 3.
    bool capturable = false;
    // Var parameters, results and routines match neither branch and so end in the error. A
    // variable is refused when it is the result variable of its scope, a value parameter when its
    // type is absent or has a negative size.
    if (symbol->kind == kSymVar)
        capturable = !IsReturnValue(block ? block : anon, symbol, mode);
    else if (symbol->kind == kSymValParam)
        capturable = symbol->type && symbol->type->size >= 0;
    // Step 4.
    if (!capturable) Error(kMsgCannotCapture, symbol->name);
    // Zero covers both a symbol that needs no capture and one just reported, so callers can't tell
    // the two apart from the result.
    return capturable ? 1 : 0;
}

int AnonMethShouldCapture(ProcBlock* block, Symbol* symbol, int mode) {
    return AnonMethShouldCaptureEx(FindOuterAnonMeth(block), block, symbol, mode);
}

CapturedSymDef* FindSymDef(const ProcBlock* block, const Symbol* symbol) {
    for (CapturedSymDef* d = block->symDefs; d; d = d->next)
        if (d->symbol == symbol) return d;
    return nullptr;
}

// Only the declaring block is searched, because CaptureSymbolRefs enters the definition there and
// not in the blocks that use the symbol.
int IsCapturedSymbol(ProcBlock* block, const Symbol* symbol) {
    ProcBlock* declaring = GetDeclaringBlock(block, symbol);
    return declaring && FindSymDef(declaring, symbol) ? 1 : 0;
}

// Entering a symbol twice returns the first definition. EnterSymbolRefs compares definitions by
// pointer, so a duplicate would split one symbol's references into two groups.
CapturedSymDef* EnterSymbolDef(ProcBlock* block, Symbol* symbol) {
    if (CapturedSymDef* d = FindSymDef(block, symbol)) return d;
    auto* d = static_cast<CapturedSymDef*>(ExprAllocAlignedZ(sizeof(CapturedSymDef)));
    d->symbol = symbol;
    d->next = block->symDefs;
    block->symDefs = d;
    return d;
}

void EnterSymbolRefs(ProcBlock* block, CapturedSymDef* def, const NodeRefList* refs) {
    for (CapturedSymRefs* g = block->symRefs; g; g = g->next) {
        if (g->def != def) continue;
        PushNodeRefListUnique(&g->refs, refs);
        return;
    }
    auto* g = static_cast<CapturedSymRefs*>(ExprAllocAlignedZ(sizeof(CapturedSymRefs)));
    g->def = def;
    g->refs = *refs;
    g->next = block->symRefs;
    block->symRefs = g;
}

// The first slot must hold a symbol leaf, as it is cast without a test. The definition goes to the
// declaring block, the reference group to the block that makes the use.
ProcBlock* CaptureSymbolRefs(ProcBlock* block, NodeRefList* refs) {
    auto* symbol = reinterpret_cast<Symbol*>(*refs->slot);
    if (symbol->level > block->level) InternalError("D", kDCaptureBlockWalk);
    ProcBlock* declaring = block;
    // From level 4 to a symbol of level 2, the blocks at levels 3 and 2 are flagged but the
    // starting block is not. When the levels are equal, no block is flagged here.
    for (int steps = block->level - symbol->level; steps > 0; --steps) {
        declaring = declaring->parent;
        if (!declaring) InternalError("D", kDCaptureBlockWalk);
        declaring->flags |= kBlockNeedsActRec;
    }
    CapturedSymDef* def = EnterSymbolDef(declaring, symbol);
    EnterSymbolRefs(block, def, refs);
    declaring->flags |= kBlockDeclaresCaptured;
    return declaring;
}
