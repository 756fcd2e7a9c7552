// Any condition tree turned into jumps to a label: the value's test, the constant's jump or none,
// the Int64 compare's two halves, and the short-circuit and, or and not.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "statement_start.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

void DropPushedQWords(bool pushed) {
    if (!pushed) return;
    Gen3Bytes(0x83, 0xC4, 0x08);
}

// Kinds whose value is tested against zero (rule of leaves and value-producing nodes).
bool IsTestedValueKind(int k) {
    return k == kNodeEmpty || k == kNodeField || k == kNodeIndir || k == kNodeElement || k == kNodeAnd ||
           k == kNodeOr || k == kNodeXor || k == kNodeNot || k == kNodeOdd || k == kNodeCall || k == kNodeConvert ||
           k == kNodeIoTest || k == kNodeCommonSub || k == kNodeIs;
}

void JumpOnCondition(Node* cond, Label* label, bool sense) {
    while (!IsSymbolLeaf(cond) && cond->kind == kNodeCondition) {
        BeginStatement(cond);
        cond = cond->op1;
    }
    if (IsSymbolLeaf(cond)) {
        if (cond->kind == kSymConst) {
            if ((NodeSym(cond)->value != 0) == sense) GenBra(label);
            return;
        }
        GenBcc(GenTestCC(cond, sense ? kCcNE : kCcE), label);
        return;
    }
    int k = cond->kind;
    if (k == kNodeConst) {
        if ((cond->ivalue != 0) == sense) GenBra(label);
        return;
    }
    if (IsTestedValueKind(k)) {
        GenBcc(GenTestCC(cond, sense ? kCcNE : kCcE), label);
        return;
    }
    if (k >= kNodeEq64 && k <= kNodeGe64) {
        if (!conditionServices.genCmpQWord) CgInternal(kCgNoQWordCompare);
        Label* out = NewLabel();
        int hi = 0, lo = 0;
        bool pushed = false;
        conditionServices.genCmpQWord(cond, out, &hi, &lo, &pushed);
        if (!sense) {
            hi = InvertCC(hi);
            lo = InvertCC(lo);
        }
        if (pushed) cg.stackAdjust += 8;
        if (hi == lo) {
            SetLabel(out);
            DropPushedQWords(pushed);
            GenBcc(lo, label);
            return;
        }
        Label* skip = NewLabel();
        DropPushedQWords(pushed);
        GenBcc(lo, label);
        GenBra(skip);
        SetLabel(out);
        DropPushedQWords(pushed);
        GenBcc(hi, label);
        SetLabel(skip);
        return;
    }
    if (k == kNodeAndBool || k == kNodeOrBool) {
        // The jump that one operand decides alone: and is false with its left, or true with it.
        bool decidesAlone = (k == kNodeAndBool) != sense;
        if (decidesAlone) {
            JumpOnCondition(cond->op1, label, sense);
            JumpOnCondition(cond->op2, label, sense);
        } else {
            Label* skip = NewLabel();
            JumpOnCondition(cond->op1, skip, !sense);
            JumpOnCondition(cond->op2, label, sense);
            SetLabel(skip);
        }
        return;
    }
    if (k == kNodeNotBool) {
        JumpOnCondition(cond->op1, label, !sense);
        return;
    }
    // Membership in a constant set of few runs jumps straight from its compare chain.
    if (k == kNodeIn && conditionServices.genConstSetTest &&
        conditionServices.genConstSetTest(cond->op1, cond->op2, 0, nullptr) <= 5) {
        if (sense) {
            conditionServices.genConstSetTest(cond->op1, cond->op2, 2, label);
            return;
        }
        Label* skip = NewLabel();
        conditionServices.genConstSetTest(cond->op1, cond->op2, 2, skip);
        GenBra(label);
        SetLabel(skip);
        return;
    }
    int cc = GenCompare(cond);
    GenBcc(sense ? cc : InvertCC(cc), label);
}

}  // namespace

void GenJumpTrue(Node* cond, Label* label) { JumpOnCondition(cond, label, true); }
void GenJumpFalse(Node* cond, Label* label) { JumpOnCondition(cond, label, false); }

}  // namespace x86
