// Boolean values in a register: a comparison's SETcc (or MOV 1, Jcc, DEC where the register has no
// byte form), not of one value by XOR or CMP/SBB/NEG, and and/or chains as jumps to MOV r, 1.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// A register from regs when one is free, else from the fallback set, else any.
int TakeBooleanReg(std::uint32_t regs, std::uint32_t fallback) {
    if (regs & cg.freeRegs) return AllocReg(regs);
    if (fallback & cg.freeRegs) return AllocReg(fallback);
    return AllocReg(cg.allRegs);
}

// The Boolean type that holds only 0 and 1.
bool IsZeroOneBoolean(const TypeRecord* t) { return t && t->form == kFormBoolean && (t->ord.rangeMask & 1); }

void MoveBooleanImm(int r, std::int32_t value, std::int32_t size) {
    if (size == 1 && (RegBit(r) & kByteRegs)) {
        Gen2Bytes(static_cast<std::uint8_t>(0xB0 + HardwareReg(r)), static_cast<std::uint8_t>(value));
    } else if (size == 2) {
        GenByte(0x66);
        GenByte(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)));
        GenWord(static_cast<std::uint16_t>(value));
    } else {
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), static_cast<std::uint32_t>(value));
    }
}

}  // namespace

void GenScc(Node* node, std::uint32_t regs) {
    int cc = GenCompare(node);
    int r = TakeBooleanReg(regs & kByteRegs, cg.allRegs);
    SetLoc(node, r);
    if (RegBit(r) & kByteRegs) {
        Gen3Bytes(0x0F, static_cast<std::uint8_t>(0x90 + cc), static_cast<std::uint8_t>(0xC0 + HardwareReg(r)));
        return;
    }
    Label* skip = NewLabel();
    GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), 1);
    GenBcc(cc, skip);
    GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(r)));
    SetLabel(skip);
}

void GenAndOrNot(Node* node, std::uint32_t regs) {
    std::int32_t size = NodeSize(node);
    if (node->kind == kNodeNotBool &&
        (IsSymbolLeaf(node->op1) || (node->op1->kind != kNodeAndBool && node->op1->kind != kNodeOrBool))) {
        Node* operand = node->op1;
        std::int32_t opSize = NodeSize(operand);
        std::uint32_t want = opSize == 1 ? (regs & kByteRegs) : regs;
        int r = GenToReg(operand, (want & cg.freeRegs) ? want : (opSize == 1 ? kByteRegs : cg.allRegs));
        if (IsZeroOneBoolean(NodeTypeOf(operand))) {
            if (r == kEAX)
                Gen2Bytes(0x34, 0x01);
            else
                Gen3Bytes(0x80, static_cast<std::uint8_t>(0xF0 + HardwareReg(r)), 0x01);
        } else {
            GenOpRegImm(7 << 3, r, 1, opSize == 3 ? 4 : opSize);
            GenOpRegReg(0x1B, r, r);
            Gen2Bytes(0xF7, static_cast<std::uint8_t>(0xD8 + HardwareReg(r)));
        }
        SetLoc(node, r);
        return;
    }
    Label* done = NewLabel();
    const TypeRecord* t = NodeTypeOf(node);
    if (t == VoidType()) {
        GenJumpTrue(node, done);
        SetLabel(done);
        return;
    }
    Label* isTrue = NewLabel();
    GenJumpTrue(node, isTrue);
    int r = size == 1 ? TakeBooleanReg(regs & kByteRegs, kByteRegs) : TakeBooleanReg(regs, cg.allRegs);
    GenOpRegReg(0x33, r, r);
    GenBra(done);
    SetLabel(isTrue);
    MoveBooleanImm(r, 1, size);
    SetLabel(done);
    SetLoc(node, r);
}

}  // namespace x86
