// The value table of the common-subexpression walk and the removal of values that stores, calls
// and control flow may have changed.

#include "value_table.h"

#include <cstring>

#include "cse_walk.h"
#include "diagnostics.h"
#include "symbol.h"
#include "temp_fields.h"
#include "temporaries.h"
#include "tree_nodes.h"

CseTable gCse{};

int ValNum(const Node* n) { return static_cast<std::int16_t>(NodeTemps(n)); }
void SetValNum(Node* n, int number) { SetNodeTemps(n, static_cast<NeedWord>(static_cast<std::uint16_t>(number))); }

bool IsBinding(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeCommonSub; }
Node* CseValue(Node* n) { return IsBinding(n) ? n->op2 : n; }

namespace {

void VtEmpty(int i) { gCse.entries[static_cast<std::size_t>(i)] = CseEntry{nullptr, -1, nullptr}; }

void VtTrimCount() {
    while (gCse.count > 0 && !gCse.entries[static_cast<std::size_t>(gCse.count - 1)].node) --gCse.count;
}

bool VtIsLocationKind(const Node* n) {
    return n && !IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement;
}

// Whether the operand's value is still in the table.
bool VtOperandHolds(Node* operand) {
    if (!operand) return true;
    int k = ValNum(operand);
    return k >= 0 && k < gCse.count && gCse.entries[static_cast<std::size_t>(k)].node;
}

bool VtOperandsHold(Node* n) {
    if (IsSymbolLeaf(n) || n->kind == kNodeConst) return true;
    if (VtIsLocationKind(n)) return VtOperandHolds(n->op2) && (n->kind < kNodeFieldLike || VtOperandHolds(n->op3));
    std::uint8_t f = gNodeInfo[n->kind].flags;
    if (f & kKindTwoOperands) return VtOperandHolds(n->op1) && VtOperandHolds(n->op2);
    if (f & kKindOneOperand) return VtOperandHolds(n->op1);
    return true;
}

bool VtAddressable(const Symbol* s) { return (s->flags & kSymFlagAddressTaken) != 0; }

// Whether a store through memory may change the entry's value.
bool VtInMemory(Node* v, bool indirectOnly) {
    if (IsSymbolLeaf(v)) {
        Symbol* s = NodeSym(v);
        if (s->kind >= kSymVarParam && s->kind <= kSymThreadVar) return true;
        if (indirectOnly) return false;
        switch (s->kind) {
            case kSymVar:
            case kSymValParam:
            case kSymClassVarStorage:
            case kSymClassVmt:
            case kSymTypedConst: return VtAddressable(s);
            default: return false;
        }
    }
    if (v->kind == kNodeIndir) return true;
    if (v->kind == kNodeField || v->kind == kNodeFieldLike || v->kind == kNodeElement) {
        Node* base = FindVar(v);
        if (!base) return true;
        if (indirectOnly) return false;
        return IsSymbolLeaf(base) && VtAddressable(NodeSym(base));
    }
    return false;
}

void VtKillWhere(bool indirectOnly) {
    for (int i = 0; i < gCse.count; ++i) {
        Node* n = gCse.entries[static_cast<std::size_t>(i)].node;
        if (n && VtInMemory(CseValue(n), indirectOnly)) VtEmpty(i);
    }
    KillOpNodes(0);
}

}  // namespace

int CseEnter(Node* n, int first) {
    for (int i = first < 0 ? 0 : first; i < kCseEntries; ++i) {
        if (i < gCse.count && gCse.entries[static_cast<std::size_t>(i)].node) continue;
        gCse.entries[static_cast<std::size_t>(i)] = CseEntry{n, -1, nullptr};
        if (i >= gCse.count) gCse.count = i + 1;
        SetValNum(n, i);
        return i;
    }
    SetValNum(n, -1);
    return -1;
}

void KillAll() {
    for (int i = 0; i < kCseEntries; ++i) VtEmpty(i);
    gCse.count = 0;
}

void KillOpNodes(int first) {
    for (int i = first < 0 ? 0 : first; i < gCse.count; ++i) {
        Node* n = gCse.entries[static_cast<std::size_t>(i)].node;
        if (n && !VtOperandsHold(CseValue(n))) VtEmpty(i);
    }
    VtTrimCount();
}

void KillLeaf(Symbol* sym) {
    Node* leaf = SymNode(sym);
    int k = ValNum(leaf);
    if (k < 0 || k >= gCse.count || gCse.entries[static_cast<std::size_t>(k)].node != leaf) return;
    VtEmpty(k);
    KillOpNodes(k + 1);
}

void KillMemory() { VtKillWhere(false); }
void KillIndir() { VtKillWhere(true); }

void SaveCseTable(CseTable& saved) {
    saved = gCse;
    for (CseEntry& e : saved.entries) e.savedNum = static_cast<std::int16_t>(e.node ? ValNum(e.node) : -1);
}

void RestoreCseTable(const CseTable& saved) {
    gCse = saved;
    for (CseEntry& e : gCse.entries)
        if (e.node) SetValNum(e.node, e.savedNum);
}

void MergeCse(const CseTable& from, CseTable& into) {
    if (into.count > from.count) into.count = from.count;
    for (int i = 0; i < kCseEntries; ++i) {
        CseEntry& e = into.entries[static_cast<std::size_t>(i)];
        if (i >= into.count || e.node != from.entries[static_cast<std::size_t>(i)].node)
            e = CseEntry{nullptr, -1, nullptr};
    }
    while (into.count > 0 && !into.entries[static_cast<std::size_t>(into.count - 1)].node) --into.count;
}

Node* FindVar(Node* location) {
    Node* n = location;
    while (n) {
        if (IsSymbolLeaf(n)) {
            std::uint8_t k = n->kind;
            if (k == kSymVar || k == kSymValParam || (k >= kSymClassVarStorage && k <= kSymTypedConst)) return n;
            return nullptr;
        }
        switch (n->kind) {
            case kNodeConst: return n;
            case kNodeField:
            case kNodeFieldLike:
            case kNodeElement: n = n->op2; break;
            case kNodeCommonSub: n = n->op2; break;
            default: return nullptr;
        }
    }
    return nullptr;
}

bool IndexWasKilled(Node* location) {
    Node* n = location;
    while (n && !IsSymbolLeaf(n)) {
        if (n->kind == kNodeCommonSub) {
            n = n->op2;
            continue;
        }
        if (!VtIsLocationKind(n)) return true;
        if (n->kind >= kNodeFieldLike && n->op3) {
            int k = ValNum(n->op3);
            if (k < 0 || k >= gCse.count || gCse.entries[static_cast<std::size_t>(k)].node != n->op3) return true;
        }
        n = n->op2;
    }
    return !n;
}

void CseReenter(Node* location) {
    int k = ValNum(location);
    if (k < 0) return;
    if (k >= gCse.count) gCse.count = k + 1;
    if (k >= kCseEntries) InternalError("X", kXReenterEntry);
    gCse.entries[static_cast<std::size_t>(k)] = CseEntry{location, -1, nullptr};
    for (Node* n = location; n && VtIsLocationKind(n);) {
        n = n->op2;
        if (!n || !VtIsLocationKind(n)) break;
        int j = ValNum(n);
        if (j < 0) continue;
        if (j >= gCse.count) InternalError("X", kXReenterChain);
        gCse.entries[static_cast<std::size_t>(j)] = CseEntry{n, -1, nullptr};
    }
}
