// Loading real operands.

#include "real_operands.h"

#include "codegen_state.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace x86 {

namespace {

// Brings real operands to the x87 top and orders their evaluation. FpuLoadValue evaluates an
// operand and hands it to FpuLoadReal, which skips a value already on top. GenRealOperands loads
// the source first if the destination is cheap; otherwise the destination goes first, its address
// saved on the stack when the source needs more registers than are free.
bool IsReal48(const TypeRecord* t) { return t && t->form == kFormReal && t->real.subtype == kReal48; }

void RecordOnTop(Node* node) {
    cg.fpuDepth += 1;
    // The x87 has eight registers; a deeper value still counts in the depth but gets no slot.
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
}

}  // namespace

void FpuLoadReal(Node* node) {
    if (LocOf(node) == kLocFpuTop) return;
    if (IsReal48(NodeTypeOf(node))) {
        int reg = LoadAddrToReg(node, RegBit(kEAX));
        CallHelper("@real2ext");
        FreeLoc(reg);
        // The helper leaves its result on the x87 stack, so depth and slot are updated by hand.
        RecordOnTop(node);
        return;
    }
    FpuLoad(node);
    FreeLoc(LocOf(node));
}

void FpuLoadValue(Node* node) {
    GenNode(node, cg.allRegs);
    if (LocOf(node) == kLocFpuTop) return;
    FpuLoadReal(node);
}

void GenRealOperands(Node* dest, Node* src) {
    // A destination that needs less than a call may be evaluated after the source's loading.
    if (TrsCompare(NeedOf(dest), kCallNeed) < 0) {
        FpuLoadValue(src);
        GenNode(dest, 0);
        return;
    }
    GenNode(dest, 0);
    if (NeedFits(NeedOf(src), cg.freeRegs)) {
        FpuLoadValue(src);
        return;
    }
    PushAddr(dest);
    FpuLoadValue(src);
    int reg = PopReg(cg.regsAvail);
    // The saved address is now in the popped register, so the destination is reached through it.
    SetLoc(dest, kLocInd + reg);
}

bool IsReal48CastOfReal(const Node* node) {
    if (!node || node->kind != kNodeConvert || !IsReal48(node->type)) return false;
    const Node* operand = node->op1;
    const TypeRecord* t = operand ? NodeTypeOf(const_cast<Node*>(operand)) : nullptr;
    return t && t->form == kFormReal;
}

}  // namespace x86
