// The tests of a while loop's condition: a simple ordinal comparison, its truth at entry proved by
// the assignments just before the loop, and the register variables of its condition wrappers.

#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "ordinal_operators.h"
#include "statement_start.h"
#include "statements.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

constexpr std::uint8_t kCondRegVarFlag = 0x01;

bool IsComparedVarLeaf(Node* n) { return IsSymbolLeaf(n) && (n->kind == kSymVar || n->kind == kSymValParam); }

bool ConstComparisonHolds(int index, bool isSigned, std::int64_t a, std::int64_t b) {
    auto sa = static_cast<std::int32_t>(a), sb = static_cast<std::int32_t>(b);
    auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    switch (index) {
        case 0: return ua == ub;
        case 1: return ua != ub;
        case 2: return isSigned ? sa < sb : ua < ub;
        case 3: return isSigned ? sa <= sb : ua <= ub;
        case 4: return isSigned ? sa > sb : ua > ub;
        default: return isSigned ? sa >= sb : ua >= ub;
    }
}

}  // namespace

bool IsSimpleOrdTest(Node* cond) {
    if (IsSymbolLeaf(cond) || cond->kind != kNodeCondition || !cond->op1) return false;
    Node* cmp = cond->op1;
    if (IsSymbolLeaf(cmp) || cmp->kind < kNodeEqOrd || cmp->kind > kNodeGeOrd) return false;
    for (Node* operand : {cmp->op1, cmp->op2})
        if (!IsComparedVarLeaf(operand) && !IsOrdConst(operand)) return false;
    return true;
}

bool TestTrueAtEntry(Node* cmp, Node* loopNode) {
    if (IsSymbolLeaf(cmp) || cmp->kind < kNodeEqOrd || cmp->kind > kNodeGeOrd) CgInternal(kCgEntryTestKind);
    Node* left = cmp->op1;
    Node* right = cmp->op2;
    if (!IsComparedVarLeaf(left) || (NodeSym(left)->flags & kSymFlagAddressTaken) || !IsOrdConst(right)) return false;
    bool isSigned = IsSignedOrd(left) || IsSignedOrd(right);
    // The statements before the loop, nearest first: the last assignment to the variable decides.
    for (Node* prev = loopNode->op3; prev; prev = prev->op3) {
        if (IsSymbolLeaf(prev) || prev->kind != kNodeAssignOrd) return false;
        if (prev->op1 == left) {
            Node* source = prev->op2;
            if (!IsOrdConst(source)) return false;
            return ConstComparisonHolds(cmp->kind - kNodeEqOrd, isSigned, ConstValue(SkipZeroFields(source)),
                                        ConstValue(SkipZeroFields(right)));
        }
        // An assignment that may call or otherwise reach the variable proves nothing.
        if (HasSideEffectNode(prev->op1) || HasSideEffectNode(prev->op2)) return false;
    }
    return false;
}

std::uint32_t CondRegVarSet(Node* cond) {
    if (IsSymbolLeaf(cond)) CgInternal(kCgCondWrapperKind);
    switch (cond->kind) {
        case kNodeCondition: return VarSetsOf(cond).inside;
        case kNodeAndBool:
        case kNodeOrBool: return CondRegVarSet(cond->op1) | CondRegVarSet(cond->op2);
        default: CgInternal(kCgCondWrapperKind);
    }
}

void ClearCondRegVars(std::uint32_t set) {
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i)
        if (set & (1u << i)) varTab[static_cast<std::size_t>(i)].symbol->flags &= ~kCondRegVarFlag;
}

void RestoreCondRegVars(std::uint32_t set) {
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i)
        if (set & (1u << i)) varTab[static_cast<std::size_t>(i)].symbol->flags |= kCondRegVarFlag;
}

}  // namespace x86
