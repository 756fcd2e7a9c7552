// Expression sequences: the first part is evaluated for its effects, the second is the value,
// left where the node's reader wants it.

#include "codegen_state.h"
#include "conditions.h"
#include "further_nodes.h"
#include "locations.h"
#include "node_dispatch.h"
#include "node_wrappers.h"
#include "real_operands.h"
#include "register_moves.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

bool IsVariable(const Node* n) {
    if (IsSymbolLeaf(n)) return n->kind != kSymConst;
    return (n->valueFlags & kValAssignable) != 0;
}

}  // namespace

void GenSeq(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    Node* first = node->op1;
    Node* second = node->op2;
    if (first) GenDiscard(first);
    TypeRecord* t = node->type ? MakeTypeConcrete(node->type) : nullptr;
    if (!t || node->type == VoidType() || t->form == kFormUntyped) {
        if (second) GenDiscard(second);
        return;
    }
    if (!regs) {
        BecomeFieldOf(node, second);
        GenNode(node, 0);
        return;
    }
    if (t->form <= kFormProcedure && t->size <= 4) {
        std::uint32_t want = t->size == 1 ? regs & kByteRegs : regs;
        SetLoc(node, GenToReadReg(second, want ? want : cg.allRegs & kByteRegs));
        return;
    }
    if (t->form == kFormInt64) {
        if (IsVariable(second)) {
            BecomeFieldOf(node, second);
            GenNode(node, regs);
            return;
        }
        SetLoc(node, GenToPair(second, cg.allRegs));
        return;
    }
    if (t->form == kFormReal) {
        if (IsVariable(second)) {
            BecomeFieldOf(node, second);
            GenNode(node, regs);
            return;
        }
        FpuLoadValue(second);
        SetLoc(node, kLocFpuTop);
        return;
    }
    if (IsConstNode(second) || (IsSymbolLeaf(second) && second->kind == kSymConst)) {
        SetLoc(node, GenToReg(second, regs));
        return;
    }
    int r = GenAddrToReg(second, regs);
    SetDisp(node, 0);
    SetLoc(node, kLocInd + r);
}

}  // namespace x86
