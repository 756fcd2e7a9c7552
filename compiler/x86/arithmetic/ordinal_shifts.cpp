// Shifts by a constant or a variable count (in CL) and their assignment forms. shr is a logical
// shift whatever the operand's type.

#include "code_emitters.h"
#include "codegen_state.h"
#include "diagnostics.h"
#include "instruction_forms.h"
#include "locations.h"
#include "message_ids.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

// Emits shl and shr, with the count as an immediate or in CL. GenShift leaves its result in a
// register and, for a variable count, orders the two evaluations so that neither destroys the
// other's value; GenAsgShift works directly on the destination. Byte values are kept to byte
// registers throughout.
std::uint32_t ShiftByteRegs(std::uint32_t regs) {
    std::uint32_t b = regs & kByteRegs;
    return b ? b : kByteRegs;
}

}  // namespace

void GenShift(Node* node, std::uint32_t regs) {
    regs = regs ? regs : cg.allRegs;
    Node* v = node->op1;
    Node* k = node->op2;
    std::int32_t size = NodeSize(node);
    if (size == 1) regs = ShiftByteRegs(regs);
    bool shl = node->kind == kNodeShl;
    if (IsOrdConst(k)) {
        int r = GenToReg(v, regs);
        std::int64_t count = ConstValue(SkipZeroFields(k));
        // A count equal to the width is accepted, so a byte allows 0 to 8 and 9 is an error. Code
        // is still generated afterwards from the low byte of the count.
        if (count < 0 || count > 8 * size) {
            MessagePlace place(CgStatementLine());
            Error(kMsgSubrangeBounds);
        }
        int c = static_cast<int>(count & 0xFF);
        if (shl)
            ShlRegConst(r, c);
        else
            ShrRegConst(r, c, size, false);
        SetLoc(node, r);
        return;
    }
    std::uint32_t ecx = RegBit(kECX);
    int r;
    // If the value's evaluation may use ECX, the count goes first and ECX is reserved; otherwise
    // the value goes first, into a register the count does not need.
    if (RegsForNeed(NeedOf(v)) & ecx) {
        GenToReadReg(k, ecx);
        cg.freeRegs &= ~ecx;
        std::uint32_t set = regs & ~ecx;
        r = GenToReg(v, (set & cg.freeRegs) ? set : cg.allRegs & ~ecx);
    } else {
        regs &= ~ecx;
        std::uint32_t set = RegsForNeed(NeedOf(k)) & ~ecx;
        if (size == 1) set &= kByteRegs;
        if (set & cg.freeRegs) {
            r = GenToReg(v, (regs & set & cg.freeRegs) ? regs & set : set);
            GenToReadReg(k, ecx);
        } else {
            // No such register is free, so the value waits on the stack. ECX is reserved before
            // the pop to keep the value out of it.
            GenNode(v, 0);
            PushNode(v);
            GenToReadReg(k, ecx);
            cg.freeRegs &= ~ecx;
            r = PopReg(size == 1 ? ShiftByteRegs(regs) : regs);
        }
    }
    GenOpRegDigit(0xD2, shl ? 4 << 3 : 5 << 3, r, size);
    FreeLoc(kECX);
    SetLoc(node, r);
}

void GenAsgShift(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* k = node->op2;
    int digit = node->kind == kNodeShlTo ? 4 << 3 : 5 << 3;
    if (IsOrdConst(k)) {
        GenNode(d, 0);
        int c = static_cast<int>(ConstValue(SkipZeroFields(k)) & 0xFF);
        int dc = LocOf(d);
        // Doubling a register is emitted as ADD r,r; other shifts by 1 use the D0 form, which has
        // no immediate byte.
        if (IsRegLoc(dc) && digit == 4 << 3 && c == 1) {
            GenOpRegReg(0x03, dc, dc);
        } else if (c == 1) {
            GenOpNode(0xD0, digit, d);
        } else {
            GenOpNode(0xC0, digit, d);
            GenByte(static_cast<std::uint8_t>(c));
        }
    } else {
        GenRightToReadReg(d, k, RegBit(kECX));
        GenOpNode(0xD2, digit, d);
        FreeLoc(kECX);
    }
    FreeLoc(LocOf(d));
}

}  // namespace x86
