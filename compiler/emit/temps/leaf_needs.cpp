// Needs of symbol leaves, constants and location operands: what addressing a value costs.

#include "attributes.h"
#include "options.h"
#include "package_exports.h"
#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"

using namespace tempcalc;

namespace {

// Works out the register need of leaves and of the nodes that locate a value: fields,
// dereferences, indexing, addresses and closures. InstallLeafNeeds enters the handlers in tempProc
// by symbol or node kind. A handler with operands walks them first, then raises their need to what
// the addressing itself takes. Leaves store the word through LeafStore and inner nodes through
// TempStore, while TempMember stores nothing. Variable uses and volatile reads are reported on the
// way, so a walk does more than compute a number.
Symbol* Sym(Node* n) { return NodeSym(n); }

void VolatileRead(Symbol* s) {
    if (TestSymFlagsEx(s, kSymExVolatile)) TempTouchVolatile();
}

// For a symbol leaf the word lands in the symbol's own entry, so all leaves of one symbol share
// the last word stored.
NeedWord LeafStore(Node* n, NeedWord w) {
    SetNodeTemps(n, w);
    return w;
}

NeedWord TempVariable(Node* n) {
    Symbol* s = Sym(n);
    TempUse(s);
    VolatileRead(s);
    NeedWord w = 0;
    // Each of these three cases takes one general register to reach the variable; the rest cost
    // nothing. With the current level at 2, a variable of level 1 gets one G, while one of level 0
    // that is not imported gets none.
    if (IsPackageDataImport(s))
        w = NeedAtLeastG(0, 1);
    else if (s->level > 0 && s->level != level)
        w = NeedAtLeastG(0, 1);
    else if (s->level == level && s->type && s->type->size < 0)
        w = NeedAtLeastG(0, 1);
    return LeafStore(n, w);
}

NeedWord TempReference(Node* n) {
    TempUse(Sym(n));
    return LeafStore(n, NeedAtLeastG(0, 1));
}

NeedWord TempAbsolute(Node* n) {
    VolatileRead(Sym(n));
    return LeafStore(n, 0);
}

NeedWord TempThreadVar(Node* n) {
    VolatileRead(Sym(n));
    // The access counts as a call, so values held in EAX, EDX or ECX do not survive it. In the x64
    // packing the word is 0x1C03 | 0x0040 = 0x1C43.
    return LeafStore(n, NeedAtLeastG(kNeedCallMark, 1));
}

NeedWord TempClassVar(Node* n) {
    Symbol* s = Sym(n);
    TempUse(s);
    VolatileRead(s);
    return LeafStore(n, IsPackageDataImport(s) ? NeedAtLeastG(0, 1) : NeedWord{0});
}

NeedWord TempTypedConst(Node* n) {
    Symbol* s = Sym(n);
    TempUse(s);
    return LeafStore(n, IsPackageDataImport(s) ? NeedAtLeastG(0, 1) : NeedWord{0});
}

NeedWord TempResString(Node* n) { return LeafStore(n, IsPackageDataImport(Sym(n)) ? NeedAtLeastG(0, 1) : NeedWord{0}); }

NeedWord TempNothing(Node* n) { return LeafStore(n, 0); }
NeedWord TempMember(Node*) { return 0; }

NeedWord TempEmpty(Node* n) {
    TempBeginSets(n);
    TempEndSets(n);
    return TempStore(n, 0);
}

NeedWord TempField(Node* n) {
    Node* rec = n->op2;
    NeedWord w = TempWalk(rec);
    if (rec && TempForm(rec) <= kFormSet) {
        std::int32_t fieldSize = TempSize(n);
        std::int32_t recSize = TempSize(rec);
        std::int64_t offset = n->ivalue;  // a field access holds its offset
        // For a symbol of level 0 or below seen from another level, a size mismatch matters only
        // when the record is constant, but position-independent code always costs a register.
        bool outer = IsSymbolLeaf(rec) && rec->kind <= kSymStringPool && NodeSym(rec)->level <= 0 &&
                     NodeSym(rec)->level != level;
        bool needs;
        if (!outer)
            needs = (fieldSize == 1 && recSize != 1) || offset != 0;
        else
            needs = (TempIsConst(rec) && fieldSize != recSize) || offset != 0 || TempPicMode();
        if (needs) {
            // A 1-byte field at offset 0 of a local 4-byte record needs one G and one B; an 8-byte
            // field at offset 4 needs two G. A 4-byte field filling its local record adds nothing.
            w = NeedAtLeastG(w, 1);
            if (fieldSize == 1) w = NeedAtLeastB(w, 1);
            if (fieldSize == 8) w = NeedAtLeastG(w, 2);
        }
    }
    return TempStore(n, w);
}

NeedWord TempDeref(Node* n) {
    NeedWord w = NeedAtLeastG(TempWalk(n->op2), 1);
    if (n->nodeFlags & kExtraVolatile) TempTouchVolatile();
    return TempStore(n, w);
}

bool IsMarkedCandidate(Node* n) { return n && IsSymbolLeaf(n) && (NodeSym(n)->flags & kSymRegCandidate); }

NeedWord TempIndex(Node* n) {
    if (!n->op3) return TempDeref(n);
    Node* array = n->op2;
    Node* index = n->op3;
    NeedWord a = TempWalk(array);
    NeedWord i = TempWalk(index);
    NeedWord w = NeedJoin(a, i);
    bool indexMarked = TempPreMarked(index);
    bool arrayMarked = IsMarkedCandidate(array) ||
                       (array && !IsSymbolLeaf(array) && array->kind == kNodeIndir && TempPreMarked(array->op2));
    if (indexMarked && arrayMarked) return TempStore(n, w);
    // One result is held while the other is computed, so the smaller need grows by one: needs of 1
    // and 2 G give 2, but 2 and 2 give 3.
    w = NeedJoin(w, NeedPlusG(NeedMeet(a, i)));
    bool arrayIsIndex = array && !IsSymbolLeaf(array) && (array->kind == kNodeFieldLike || array->kind == kNodeElement);
    // Base and index must be in registers together here, unless the index is already marked.
    if ((NeedGCount(a) > 0 || arrayIsIndex) && !indexMarked) w = NeedAtLeastG(w, 2);
    return TempStore(n, w);
}

NeedWord TempAddressOf(Node* n) { return TempStore(n, NeedAtLeastG(TempWalk(n->op1), 1)); }

NeedWord TempClosure(Node* n) {
    NeedWord w = NeedJoin(NeedAtLeastG(0, 1), TempWalk(n->op2));
    Node* method = n->op1;
    // Only op2 is walked; the method operand just decides whether the closure also costs a call
    // and a second register.
    if (method && IsSymbolLeaf(method) && method->kind > kSymClassVar && (NodeSym(method)->flags & kSymManagedRef))
        w = NeedAtLeastG(NeedWithCall(w), 2);
    return TempStore(n, w);
}

}  // namespace

// Symbol and node kinds index the same table, so their numbers must stay distinct: a later
// assignment to an entry replaces the earlier one.
void InstallLeafNeeds() {
    tempProc[kSymVar] = TempVariable;
    tempProc[kSymValParam] = TempVariable;
    tempProc[kSymVarParam] = TempReference;
    tempProc[kSymResult] = TempReference;
    tempProc[kSymAbsolute] = TempAbsolute;
    tempProc[kSymThreadVar] = TempThreadVar;
    tempProc[kSymClassVarStorage] = TempClassVar;
    tempProc[kSymTypedConst] = TempTypedConst;
    tempProc[kSymResString] = TempResString;
    for (int k : {int{kSymConst}, int{kSymClassVmt}, int{kSymProc}, int{kSymForwardProc}, int{kSymExternalProc},
                  int{kSymStringPool}, int{kNodeConst}})
        tempProc[static_cast<std::size_t>(k)] = TempNothing;
    for (int k = kSymMethod; k <= kSymType; ++k) tempProc[static_cast<std::size_t>(k)] = TempMember;
    tempProc[kNodeEmpty] = TempEmpty;
    tempProc[kNodeField] = TempField;
    tempProc[kNodeIndir] = TempDeref;
    tempProc[kNodeFieldLike] = TempIndex;
    tempProc[kNodeElement] = TempIndex;
    tempProc[kNodeAddressOf] = TempAddressOf;
    tempProc[kNodeArg] = TempClosure;
}
