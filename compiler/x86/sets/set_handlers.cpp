// The set constructors [x] and [x..y] through the run-time helpers into a temporary, membership as
// a value, the Include and Exclude statements, and their entries in the node-kind table.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "sets.h"
#include "statement_start.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

int TakeInResultReg(std::uint32_t want, std::uint32_t fallback) {
    if (want & cg.freeRegs) return AllocReg(want);
    if (fallback & cg.freeRegs) return AllocReg(fallback);
    return AllocReg(cg.allRegs);
}

int ConditionSetBitOp(Node* node) { return GenSetBitOp(kNodeIn, node->op1, node->op2); }

}  // namespace

void GenSetElem(Node* node, std::uint32_t) {
    Node* x = node->op1;
    SetShape shape = SetShapeOf(node->type);
    GenToReg(x, RegBit(kEDX));
    InitTempNode(node, node->type);
    AllocReg(RegBit(kEAX));
    GenModRMFrame(0x8D, RegField(kEAX), DispOf(node));
    AddRegConstSized(kEDX, -8 * shape.lo, 1);
    AllocReg(RegBit(kECX));
    Gen2Bytes(0xB1, static_cast<std::uint8_t>(shape.size));
    CallHelper("@setelem");
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    FreeLoc(kECX);
}

void GenSetRange(Node* node, std::uint32_t) {
    Node* x = node->op1;
    Node* y = node->op2;
    SetShape shape = SetShapeOf(node->type);
    LoadArgPair(x, y);
    InitTempNode(node, node->type);
    AllocReg(RegBit(kECX));
    GenModRMFrame(0x8D, RegField(kECX), DispOf(node));
    AddRegConstSized(kEAX, -8 * shape.lo, 1);
    AddRegConstSized(kEDX, -8 * shape.lo, 1);
    Gen2Bytes(0xB4, static_cast<std::uint8_t>(shape.size));
    CallHelper("@setrange");
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    FreeLoc(kECX);
}

void GenIn(Node* node, std::uint32_t regs) {
    int runs = GenConstSetTest(node->op1, node->op2, kSetTestCount, nullptr);
    if (runs < 2 || runs > 5) {
        GenScc(node, regs);
        return;
    }
    Label* member = NewLabel();
    Label* done = NewLabel();
    GenJumpTrue(node, member);
    bool byte = NodeSize(node) == 1;
    int r = byte ? TakeInResultReg(regs & kByteRegs, kByteRegs) : TakeInResultReg(regs, cg.allRegs);
    GenOpRegReg(0x33, r, r);
    GenBra(done);
    SetLabel(member);
    if (byte && (RegBit(r) & kByteRegs))
        Gen2Bytes(static_cast<std::uint8_t>(0xB0 + HardwareReg(r)), 1);
    else
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), 1);
    SetLabel(done);
    SetLoc(node, r);
}

void GenSetIncl(Node* node, std::uint32_t) {
    BeginStatement(node);
    GenSetBitOp(node->kind, node->op2, node->op1);
}

void InstallSets() {
    SetGenProc(kNodeIn, GenIn);
    for (int kind = kNodeSetIntersect; kind <= kNodeSetDiff; ++kind) SetGenProc(kind, GenSetOp);
    SetGenProc(kNodeSetElement, GenSetElem);
    SetGenProc(kNodeSetRange, GenSetRange);
    SetGenProc(kNodeSetIncl, GenSetIncl);
    SetGenProc(kNodeSetExcl, GenSetIncl);
    conditionServices.genSetOp = GenSetCompare;
    conditionServices.genSetBitOp = ConditionSetBitOp;
    conditionServices.genConstSetTest = GenConstSetTest;
}

}  // namespace x86
