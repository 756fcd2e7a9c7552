// Int64 shifts: constant counts inline on a pair (SHLD and SHRD below 32, half moves from 32),
// variable counts through the run-time routines with the count in ECX.

#include <functional>

#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "qword_operands.h"
#include "qword_operations.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

bool QIsShl(int kind) { return kind == kNodeShlQWord || kind == kNodeAsgShlQWord; }

}  // namespace

// SHLD high, low, n / SHRD low, high, n.
void GenDoubleShift(bool left, int pair, int n) {
    int low = PairLow(pair), high = PairHigh(pair);
    int dst = left ? high : low;
    int src = left ? low : high;
    Gen3Bytes(0x0F, left ? 0xA4 : 0xAC, static_cast<std::uint8_t>(0xC0 + RegField(src) + HardwareReg(dst)));
    GenByte(static_cast<std::uint8_t>(n));
}

// The count of a variable shift into a register of regs (an Int64 count gives its low half).
int CountToReg(Node* count, std::uint32_t regs) {
    const TypeRecord* t = NodeTypeOf(count);
    if (!t || t->form != kFormInt64) return GenToReadReg(count, regs);
    GenNode(count, cg.allRegs);
    QOperand o = QOperandOf(count);
    FreeQOperand(o);
    int r = AllocReg(regs);
    if (o.kind == QOperand::kConst)
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), static_cast<std::uint32_t>(o.lo));
    else if (o.kind == QOperand::kPair)
        MoveReg(r, PairLow(o.pair));
    else
        QOpRegOperand(0x8B, r, o, 0);
    return r;
}

void CountAndLeft(Node* count, std::uint16_t leftNeed, const std::function<void()>& loadLeft) {
    if (NeedFits(NeedOf(count), cg.freeRegs & ~kQEdxEax)) {
        loadLeft();
        int c = CountToReg(count, RegBit(kECX));
        if (c != kECX) CgInternal(kCgQWordPairBusy);
    } else if (RegsForNeed(leftNeed) & RegBit(kECX)) {
        int c = CountToReg(count, RegBit(kECX));
        if (c != kECX) CgInternal(kCgQWordPairBusy);
        loadLeft();
    } else {
        int c = CountToReg(count, cg.allRegs);
        PushReg(c);
        FreeLoc(c);
        loadLeft();
        if (PopReg(RegBit(kECX)) != kECX) CgInternal(kCgQWordPairBusy);
    }
}

void GenShiftQWord(Node* node, std::uint32_t) {
    bool shl = QIsShl(node->kind);
    if (node->kind != kNodeShlQWord && node->kind != kNodeShrQWord) CgInternal(kCgQWordKind);
    Node* count = node->op2;
    if (IsQWordConst(count)) {
        int n = QWordShiftCount(count);
        int p;
        if (n == 0) {
            p = GenToPair(node->op1, QPairRegs());
        } else if (n >= 32) {
            // The half that survives moves across; the other half is cleared.
            p = GenHalfToPair(node->op1, QPairRegs(), shl ? 0x01 : 0x04);
            int moved = shl ? PairHigh(p) : PairLow(p);
            int cleared = shl ? PairLow(p) : PairHigh(p);
            if (n > 32) {
                if (shl)
                    ShlRegConst(moved, n - 32);
                else
                    ShrRegConst(moved, n - 32, 4, false);
            }
            GenOpRegReg(0x33, cleared, cleared);
        } else {
            p = GenToPair(node->op1, QPairRegs());
            GenDoubleShift(shl, p, n);
            if (shl)
                ShlRegConst(PairLow(p), n);
            else
                ShrRegConst(PairHigh(p), n, 4, false);
        }
        SetLoc(node, p);
        return;
    }
    CountAndLeft(count, NeedOf(node->op1), [&] { GenToPair(node->op1, kQEdxEax); });
    CallHelper(shl ? "@_llshl" : "@_llushr");
    FreeLoc(kECX);
    SetLoc(node, kLocPairEdxEax);
}

}  // namespace x86
