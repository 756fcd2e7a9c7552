// Statement lists, if, while (tested at the bottom) and repeat, values evaluated for their effects
// and the I/O check after a call.

#include "branch_records.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "loop_records.h"
#include "node_dispatch.h"
#include "statement_start.h"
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
int ConstantConditionTruth(Node* n) {
    if (!n) return -1;
    if (IsSymbolLeaf(n)) return n->kind == kSymConst ? (NodeSym(n)->value != 0) : -1;
    if (IsConstNode(n)) return n->ivalue != 0;
    return -1;
}

// if, while and repeat begin with no temporary in use.
void RequireNoTemps() {
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
}

}  // namespace

void GenStmtList(Node* node, std::uint32_t) {
    for (Node* s = node->op1; s; s = IsSymbolLeaf(s) ? nullptr : s->op4) {
        std::int32_t before = cg.stackAdjust;
        GenStatement(s);
        if (cg.stackAdjust != before) CgInternal(kCgStackUnbalanced);
    }
}

void GenIf(Node* node, std::uint32_t) {
    RequireNoTemps();
    Label* skip = NewLabel();
    GenJumpFalse(node->op1, skip);
    ReleaseTemps(0);
    if (node->op2) GenStatement(node->op2);
    SetLabel(skip);
}

void GenIfElse(Node* node, std::uint32_t) {
    RequireNoTemps();
    Label* elseLabel = NewLabel();
    Label* end = NewLabel();
    GenJumpFalse(node->op1, elseLabel);
    ReleaseTemps(0);
    if (node->op2) GenStatement(node->op2);
    GenBra(end);
    SetLabel(elseLabel);
    if (node->elsePart) GenStatement(node->elsePart);
    SetLabel(end);
}

void GenWhile(Node* node, std::uint32_t) {
    RequireNoTemps();
    LoopRecord record;
    PushLoop(&record, node);
    Label* body = NewLabel();
    Node* cond = node->op1;
    int truth = ConstantConditionTruth(UnwrappedCondition(cond));
    if (truth < 0) {
        if (IsSimpleOrdTest(cond)) {
            record.breakLabel = NewLabel();
            if (!TestTrueAtEntry(UnwrappedCondition(cond), node)) GenJumpFalse(cond, record.breakLabel);
        } else {
            record.continueLabel = NewLabel();
            GenBra(record.continueLabel);
        }
    } else if (truth == 0) {
        record.breakLabel = NewLabel();
        GenBra(record.breakLabel);
    }
    SetLabel(body);
    std::uint32_t set = CondRegVarSet(cond);
    ReleaseTemps(0);
    if (set) ClearCondRegVars(set);
    if (node->op2) GenStatement(node->op2);
    if (set) RestoreCondRegVars(set);
    if (record.continueLabel) SetLabel(record.continueLabel);
    GenJumpTrue(cond, body);
    ReleaseTemps(0);
    if (record.breakLabel) SetLabel(record.breakLabel);
    PopLoop(&record);
}

void GenRepeat(Node* node, std::uint32_t) {
    RequireNoTemps();
    LoopRecord record;
    PushLoop(&record, node);
    Label* body = NewLabel();
    SetLabel(body);
    if (node->op2) GenStatement(node->op2);
    if (record.continueLabel) SetLabel(record.continueLabel);
    GenJumpFalse(node->op1, body);
    ReleaseTemps(0);
    if (record.breakLabel) SetLabel(record.breakLabel);
    PopLoop(&record);
}

void GenDropValue(Node* node, std::uint32_t) {
    BeginStatement(node);
    GenDiscard(node->op1);
}

void GenIotest(Node* node, std::uint32_t regs) {
    if (NodeTypeOf(node) == VoidType()) BeginStatement(node);
    GenNode(node->op1, regs);
    CallHelper("@_iotest");
    SetLoc(node, LocOf(node->op1));
}

void InstallStatements() {
    SetGenProc(kNodeDropValue, GenDropValue);
    SetGenProc(kNodeIoTest, GenIotest);
    SetGenProc(kNodeStmtList, GenStmtList);
    SetGenProc(kNodeIf, GenIf);
    SetGenProc(kNodeIfElse, GenIfElse);
    SetGenProc(kNodeWhile, GenWhile);
    SetGenProc(kNodeRepeat, GenRepeat);
}

}  // namespace x86
