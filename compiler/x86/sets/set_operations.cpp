// Union, intersection, difference and the comparisons of two sets: register-sized sets with NOT,
// AND, OR and CMP at their width, memory sets through the run-time helpers with the size in CL,
// the result of a memory operation computed in place in a temporary.

#include <utility>

#include "block_operations.h"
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
#include "register_needs.h"
#include "sets.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

const char* SetHelperOf(int op) {
    switch (op) {
        case kNodeEqSet:
        case kNodeNeSet: return "@seteq";
        case kNodeLeSet: return "@setle";
        case kNodeSetIntersect: return "@setintersect";
        case kNodeSetUnion: return "@setunion";
        case kNodeSetDiff: return "@setsub";
        default: CgInternal(kCgSetBinop);
    }
}

void NotSetReg(int r, std::int32_t size) { GenOpRegDigit(0xF6, 2 << 3, r, size); }

std::uint32_t SetOperandRegs(std::int32_t size, std::uint32_t want) {
    std::uint32_t regs = size == 1 ? (want & kByteRegs) : want;
    if (regs & cg.freeRegs) return regs;
    return size == 1 ? kByteRegs : cg.allRegs;
}

// The node's value is where the other node's is.
void TakeSetLocation(Node* node, Node* from) {
    int c = LocOf(from);
    std::int32_t disp = DispOf(from);
    node->kind = kNodeEmpty;
    SetLoc(node, c);
    SetDisp(node, disp);
    SetScale(node, 0);
}

// The plain operand copied into a new temporary of the set type.
Node* CopiedToTemp(Node* left, TypeRecord* type, std::int32_t size) {
    Node* temp = NewTempNode(type);
    std::uint32_t srcWant = (cg.freeRegs & RegBit(kESI)) ? RegBit(kESI) : cg.allRegs;
    int a = GenAddrToReg(left, srcWant);
    std::uint32_t dstWant = (cg.freeRegs & RegBit(kEDI)) ? RegBit(kEDI) : cg.allRegs;
    int t = AllocReg(dstWant);
    GenModRMFrame(0x8D, RegField(t), DispOf(temp));
    FreeLoc(a);
    FreeLoc(t);
    BlockMove(size, t, a);
    return temp;
}

// Both operands register-sized: right into a register, combined with left at the set's width.
void RegisterSetOp(Node* node, int kind, Node* left, Node* right, std::int32_t size, std::uint32_t regs, bool compare) {
    int r;
    if (TrsCompare(NeedOf(left), NeedOf(right)) > 0) {
        GenNode(left, 0);
        int held = LocOf(left);
        AddLocUse(held);
        r = GenToReg(right, SetOperandRegs(size, regs ? regs : cg.allRegs));
        DropLocUse(held);
    } else {
        r = GenToReg(right, SetOperandRegs(size, regs ? regs : cg.allRegs));
        AddLocUse(r);
        GenNode(left, 0);
        DropLocUse(r);
    }
    switch (kind) {
        case kNodeLeSet:
        case kNodeSetDiff:
            NotSetReg(r, size);
            GenOpRegNodeSized(0x22, r, left, size);
            break;
        case kNodeSetIntersect: GenOpRegNodeSized(0x22, r, left, size); break;
        case kNodeSetUnion: GenOpRegNodeSized(0x0A, r, left, size); break;
        default: GenOpRegNodeSized(0x3A, r, left, size); break;
    }
    FreeLoc(LocOf(left));
    if (compare)
        FreeLoc(r);
    else
        SetLoc(node, r);
}

void SetOperation(Node* node, std::uint32_t regs, bool compare) {
    int kind = node->kind;
    Node* left = node->op1;
    Node* right = node->op2;
    if ((kind == kNodeSetIntersect || kind == kNodeSetUnion) && TrsCompare(NeedOf(right), NeedOf(left)) > 0)
        std::swap(left, right);
    TypeRecord* type = compare ? NodeTypeOf(left) : node->type;
    SetShape shape = SetShapeOf(type);
    if (shape.inRegister()) {
        RegisterSetOp(node, kind, left, right, shape.size, regs, compare);
        return;
    }
    if (compare) {
        GenSetBinop(kind, left, right, type);
        return;
    }
    // A computed left operand is a temporary already (generated once, by the operation below).
    Node* dest = IsSymbolLeaf(left) || left->kind < kNodeAddressOf ? CopiedToTemp(left, type, shape.size) : left;
    GenSetBinop(kind, dest, right, type);
    TakeSetLocation(node, dest);
}

}  // namespace

void GenSetBinop(int op, Node* left, Node* right, TypeRecord* setType) {
    if (!IsSymbolLeaf(right) && right->kind == kNodeSetElement && (op == kNodeSetUnion || op == kNodeSetDiff)) {
        GenSetBitOp(op == kNodeSetUnion ? kNodeSetIncl : kNodeSetExcl, right->op1, left);
        return;
    }
    SetShape shape = SetShapeOf(setType);
    if (!shape.inRegister()) {
        const char* helper = SetHelperOf(op);
        LoadArgPair(left, right);
        AllocReg(RegBit(kECX));
        Gen2Bytes(0xB1, static_cast<std::uint8_t>(shape.size));
        CallHelper(helper);
        FreeLoc(kEAX);
        FreeLoc(kEDX);
        FreeLoc(kECX);
        return;
    }
    std::int32_t size = shape.size;
    GenNode(left, 0);
    int held = LocOf(left);
    AddLocUse(held);
    int r = GenToReg(right, SetOperandRegs(size, cg.allRegs));
    DropLocUse(held);
    switch (op) {
        case kNodeLeSet:
            NotSetReg(r, size);
            GenOpRegNodeSized(0x22, r, left, size);
            break;
        case kNodeSetDiff:
            NotSetReg(r, size);
            GenOpRegNodeSized(0x20, r, left, size);
            break;
        case kNodeSetIntersect: GenOpRegNodeSized(0x20, r, left, size); break;
        case kNodeSetUnion: GenOpRegNodeSized(0x08, r, left, size); break;
        case kNodeEqSet:
        case kNodeNeSet: GenOpRegNodeSized(0x3A, r, left, size); break;
        default: CgInternal(kCgSetBinop);
    }
    FreeLoc(r);
}

void GenSetOp(Node* node, std::uint32_t regs) { SetOperation(node, regs, false); }

int GenSetCompare(Node* node) {
    SetOperation(node, 0, true);
    return node->kind == kNodeNeSet ? kCcNE : kCcE;
}

}  // namespace x86
