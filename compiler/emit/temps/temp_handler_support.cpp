// The operand questions and running sets of the temporaries pass's handlers.

#include "temp_handler_support.h"

#include "attributes.h"
#include "options.h"
#include "statement_sets.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "variable_table.h"
#ifdef QX_TARGET_X86
#include "open_parameters.h"
#endif

using namespace tempcalc;

// Answers the questions node handlers ask about operands and gathers the variables a statement
// reads and defines. A Node pointer may really be a symbol, so the queries test IsSymbolLeaf
// before choosing between symbol fields and node fields. TempBeginSets clears the shared tempcalc
// sets, TempUse and TempDef add variable bits to them, and TempEndSets stores them for the node,
// so the calls must come in that order. Type questions go through CodeGenInstantiatedType first,
// so that size and form come from the concrete type.
bool TempIsKind(const Node* n, int kind) { return n && !IsSymbolLeaf(n) && n->kind == kind; }
bool TempPicMode() { return (compOptions.codeFlags & kCodePositionIndependent) != 0; }
bool TempPowerOfTwoConst(Node* n) {
    if (!TempIsConst(n)) return false;
    std::int64_t v = n->ivalue;
    // v & -v keeps just the lowest set bit: 8 gives 8 and passes, 12 gives 4 and fails. Zero would
    // pass that comparison, so it is excluded first.
    return v != 0 && (v & -v) == v;
}
void TempSetHandlers(int first, int last, TempProc handler) {
    // Both ends are included, and a first above last installs nothing.
    for (int k = first; k <= last; ++k) tempProc[static_cast<std::size_t>(k)] = handler;
}

std::uint8_t TempFlags(const Node* n) {
    if (!n) return 0;
    return IsSymbolLeaf(n) ? reinterpret_cast<const Symbol*>(n)->flags : n->valueFlags;
}

bool TempIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && (n->valueFlags & kValConstant) != 0; }

bool TempPreMarked(const Node* n) {
    if (!n || !IsSymbolLeaf(n)) return false;
    const Symbol* s = reinterpret_cast<const Symbol*>(n);
    return (s->kind == kSymVar || s->kind == kSymValParam) && (s->flags & kSymRegCandidate) != 0;
}

bool TempRegLocal(const Node* n) {
    if (!n || !IsSymbolLeaf(n)) return false;
    const Symbol* s = reinterpret_cast<const Symbol*>(n);
    return (s->kind == kSymVar || s->kind == kSymValParam) && s->level == level && !(s->flags & kSymAddressable);
}

TypeRecord* TempType(Node* n) { return n ? CodeGenInstantiatedType(NodeTypeOf(n)) : nullptr; }
std::int32_t TempSize(Node* n) {
    TypeRecord* t = TempType(n);
    return t ? t->size : 0;
}
std::uint8_t TempForm(Node* n) {
    TypeRecord* t = TempType(n);
    return t ? t->form : std::uint8_t{0};
}
bool TempIsInt64(Node* n) { return TempForm(n) == kFormInt64; }

void TempUse(Symbol* s) { useSet |= SymVarBit(s); }
void TempDef(Symbol* s) {
    std::uint32_t bit = SymVarBit(s);
    // The bit enters both sets here; TempEndSets later removes reads from dDefSet alone.
    dDefSet |= bit;
    pDefSet |= bit;
}

bool TempInSequence(const Node* n) { return (n->nodeFlags & kExtraInSequence) != 0; }

void TempBeginSets(Node* n) {
    // A part of a sequence leaves the sets as they stand, so its reads and definitions add to
    // those already gathered.
    if (TempInSequence(n)) return;
    useSet = dDefSet = pDefSet = 0;
}
void TempEndSets(Node* n) {
    // Reads are removed by bit, not by order: useSet 01 with dDefSet 11 stores 10 as certain,
    // while pDefSet still stores 11.
    if (TempInSequence(n)) return;
    // What the statement reads before it writes is no certain definition of it.
    StoreStmtSets(n, useSet, dDefSet & ~useSet, pDefSet);
}

void TempScopeFlag(std::uint8_t flag) {
    if (scope) scope->routineFlags |= flag;
}
void TempTouchVolatile() {
    if (scope) scope->volatileMark = 1;
}

bool TempUnsafe(Node* n) {
    if (!n) return false;
    // A symbol of a kind above kSymType answers false without its extended flags being read.
    if (IsSymbolLeaf(n)) return n->kind <= kSymType && TestSymFlagsEx(NodeSym(n), kSymExUnsafe);
    return (n->nodeFlags & kExtraUnsafe) != 0;
}
bool TempWeak(Node* n) {
    if (!n) return false;
    if (IsSymbolLeaf(n)) return n->kind <= kSymType && TestSymFlagsEx(NodeSym(n), kSymExWeak);
    return (n->nodeFlags & kExtraWeak) != 0;
}

bool TempUnsafeResult(TypeRecord* routineType) {
    return routineType && routineType->form == kFormProcedure &&
           (routineType->proc.routineFlags & kRoutineUnsafeResult);
}

TypeRecord* TempRoutineType(Node* callee) {
    if (!callee) return nullptr;
    TypeRecord* t = IsSymbolLeaf(callee) ? NodeSym(callee)->type : callee->type;
    t = CodeGenInstantiatedType(t);
    return t && t->form == kFormProcedure ? t : nullptr;
}

Symbol* TempLengthVar(TypeRecord* t) {
#ifdef QX_TARGET_X86
    return OpenHighBoundOf(t);
#else
    (void)t;
    return nullptr;
#endif
}

Symbol* TempRangeBoundVar(TypeRecord* t) {
#ifdef QX_TARGET_X86
    return RangeBoundVariableOf(t);
#else
    (void)t;
    return nullptr;
#endif
}

void MarkNoConcatTemps(Node* n, std::uint8_t kind) {
    // The left operand is handled by recursion and the right one by the loop. A node of another
    // kind ends its branch, so nothing below it is marked.
    while (n && !IsSymbolLeaf(n) && n->kind == kind) {
        n->nodeFlags |= kExtraInPlace;
        MarkNoConcatTemps(n->op1, kind);
        n = n->op2;
    }
}

bool TreeUsesSym(Node* n, Symbol* sym) {
    while (n && n->kind > kNodeConst) {
        // These kinds are searched through op3 and op2; op1 is not looked at.
        if (n->kind >= kNodeField && n->kind <= kNodeElement) {
            if (TreeUsesSym(n->op3, sym)) return true;
            n = n->op2;
            continue;
        }
        if ((gNodeInfo[n->kind].flags & kKindTwoOperands) && TreeUsesSym(n->op2, sym)) return true;
        if (n->kind == kNodeRangeCheck) {
            // The bound variable does not appear as an operand, so the check has to ask the type
            // for it.
            if (Symbol* bound = TempRangeBoundVar(n->type); bound && bound == sym) return true;
        }
        if (!(gNodeInfo[n->kind].flags & (kKindOneOperand | kKindTwoOperands))) return false;
        n = n->op1;
    }
    // The loop ends here on null, a constant or a symbol leaf, and only the last can match.
    return n && IsSymbolLeaf(n) && NodeSym(n) == sym;
}
