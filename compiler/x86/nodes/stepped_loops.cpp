// The counted loop with a step statement of its own (the for-in loops): tested at the bottom like
// while, the step between the body (and the place Continue reaches) and the test.

#include "branch_records.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "further_nodes.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "statements.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

Node* UnwrappedCondition(Node* cond) {
    while (cond && !IsSymbolLeaf(cond) && cond->kind == kNodeCondition) cond = cond->op1;
    return cond;
}

// -1: not a constant; else its truth.
int ConstantTruth(Node* n) {
    if (!n) return -1;
    if (IsSymbolLeaf(n)) return n->kind == kSymConst ? (NodeSym(n)->value != 0) : -1;
    if (IsConstNode(n)) return n->ivalue != 0;
    return -1;
}

}  // namespace

void GenCFor(Node* node, std::uint32_t) {
    LoopRecord record;
    PushLoop(&record, node);
    Node* cond = node->op1;
    Label* top = NewLabel();
    Label* test = nullptr;
    int truth = ConstantTruth(UnwrappedCondition(cond));
    if (truth == 0) {
        record.breakLabel = NewLabel();
        GenBra(record.breakLabel);
    } else if (truth < 0) {
        if (IsSimpleOrdTest(cond)) {
            record.breakLabel = NewLabel();
            if (!TestTrueAtEntry(UnwrappedCondition(cond), node)) GenJumpFalse(cond, record.breakLabel);
        } else {
            test = NewLabel();
            GenBra(test);
        }
    }
    ReleaseTemps(0);
    SetLabel(top);
    std::uint32_t set = CondRegVarSet(cond);
    if (set) ClearCondRegVars(set);
    if (node->op2) GenStatement(node->op2);
    if (record.continueLabel) SetLabel(record.continueLabel);
    if (node->stepped.step) GenStatement(node->stepped.step);
    if (test) SetLabel(test);
    if (set) RestoreCondRegVars(set);
    GenJumpTrue(cond, top);
    ReleaseTemps(0);
    if (record.breakLabel) SetLabel(record.breakLabel);
    PopLoop(&record);
}

}  // namespace x86
