// Needs of statements, expression statements, temporary bindings and sequences: a statement's need
// is the join of its parts'.

#include "symbol.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_table.h"

using namespace tempcalc;

namespace {

// Computes the needs of statements, temporary bindings and sequences. Plain statements go through
// JoinParts, which picks the parts to walk from the node kind's layout. TempExprStatement brackets
// its walk with TempBeginSets and TempEndSets, while TempBinding updates the definition and use
// sets directly. Jumps also set liveChange, and nodes that yield a value get a minimum need from
// TempSequenceNeed or TempBinding.
constexpr std::uint8_t kNodeGotoLabel = 208;
constexpr std::uint8_t kNodeExprStmt = 175;

// Every part of a statement by its kind's layout, joined.
NeedWord JoinParts(Node* n) {
    // Parts are joined and not added up, because one part's registers are free again for the next:
    // parts needing 1 and 3 G give 3. A layout missing from the switch walks nothing and yields 0,
    // so a new layout with operands must be added here.
    NeedWord w = 0;
    auto part = [&](Node* p) { w = NeedJoin(w, TempWalk(p)); };
    switch (gNodeInfo[n->kind].layout) {
        case 3:
        case 12:
        case 13: part(n->op1); break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
        case 11:
        case 14:
        case 15:
        case 17:
        case 24:
        case 31:
        case 32:
            part(n->op1);
            part(n->op2);
            break;
        case 8: part(n->op2); break;
        case 9:
            part(n->op2);
            part(n->op3);
            break;
        case 16:
            // Members are chained through op4, and an empty chain gives 0.
            for (Node* member = n->op1; member; member = member->op4) part(member);
            break;
        case 18:
        case 33:
            part(n->op1);
            for (CaseBranch* b = n->cs.branches; b; b = b->next) part(b->stmt);
            part(n->op2);
            break;
        case 19:
            part(n->op1);
            part(n->fr.incr);
            part(n->fr.further);
            part(n->op2);
            break;
        case 20:
            part(n->stepped.pre);
            part(n->op1);
            part(n->stepped.step);
            part(n->op2);
            break;
        case 25:
            part(n->op1);
            part(n->op2);
            part(n->elsePart);
            break;
        default: break;
    }
    return w;
}

NeedWord TempStatement(Node* n) { return TempStore(n, JoinParts(n)); }

bool CompareKind(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind >= 114 && n->kind <= 119; }

NeedWord TempExprStatement(Node* n) {
    TempBeginSets(n);
    Node* e = n->op1;
    NeedWord w;
    if (CompareKind(e) &&
        (TempIsConst(e->op1) || TempIsConst(e->op2) || TempPreMarked(e->op1) || TempPreMarked(e->op2))) {
        // The walk is needed for the words it stores on the operands; its own result is dropped.
        // Two operands of need 0 therefore cost 0 here, although TempCommutative puts one G on the
        // comparison itself.
        TempWalk(e);
        w = NeedJoin(e->op1 ? NodeTemps(e->op1) : NeedWord{0}, e->op2 ? NodeTemps(e->op2) : NeedWord{0});
    } else {
        w = TempWalk(e);
    }
    TempEndSets(n);
    return TempStore(n, w);
}

NeedWord TempBinding(Node* n) {
    Node* temp = n->op1;
    if (temp && IsSymbolLeaf(temp)) {
        Symbol* s = NodeSym(temp);
        // The first binding met defines the temporary and sets the flag. A later one counts as a
        // use, unless the temporary's bit is already in pDefSet.
        if (!(s->flags & kSymTempDefined)) {
            TempDef(s);
            s->flags |= kSymTempDefined;
        } else {
            std::uint32_t bit = SymVarBit(s);
            if (!(pDefSet & bit)) useSet |= bit;
        }
    }
    NeedWord w = TempWalk(n->op2);
    // The value needs a register, and a byte register if it is 1 byte wide, except for temporaries
    // whose name starts with byte 2.
    if (!(temp && IsSymbolLeaf(temp) && NodeSym(temp)->name[0] == 2)) {
        w = NeedAtLeastG(w, 1);
        if (TempSize(n) == 1) w = NeedAtLeastB(w, 1);
    }
    return TempStore(n, w);
}

NeedWord TempSequence(Node* n) { return TempSequenceNeed(n, NeedJoin(TempWalk(n->op1), TempWalk(n->op2))); }

}  // namespace

NeedWord TempSequenceNeed(Node* n, NeedWord w) {
    TypeRecord* t = TempType(n);
    // The sequence's value sets the minimum: EAX and EDX for Int64, one F slot for a real,
    // otherwise one G, plus one B at size 1. A node without a type takes the last case.
    if (t && t->form == kFormInt64)
        w = NeedJoin(w, kNeedEAX | kNeedEDX);
    else if (t && t->form == kFormReal)
        w = NeedAtLeastF(w, 1);
    else {
        w = NeedAtLeastG(w, 1);
        if (t && t->size == 1) w = NeedAtLeastB(w, 1);
    }
    return TempStore(n, w);
}

// A jump changes where control goes next: the propagation must go round again.
NeedWord TempGoto(Node* n) {
    StmtSetsOf(n).liveIn = 0;
    liveChange = 1;
    return TempStore(n, JoinParts(n));
}

// The loops include both end kinds. The two jump kinds share TempGoto, and kNodeNop is handled as
// an expression statement.
void InstallStatementNeeds() {
    for (int k = 177; k <= 185; ++k) tempProc[static_cast<std::size_t>(k)] = TempStatement;
    for (int k = 191; k <= 198; ++k) tempProc[static_cast<std::size_t>(k)] = TempStatement;
    tempProc[kNodeGoto] = TempGoto;
    tempProc[202] = TempStatement;
    tempProc[kNodeGotoLabel] = TempGoto;
    tempProc[kNodeExprStmt] = TempExprStatement;
    tempProc[kNodeNop] = TempExprStatement;
    tempProc[kNodeCommonSub] = TempBinding;
    tempProc[kNodeSeq] = TempSequence;
}
