// Int64 operands: where an evaluated value is and the forms on its halves.

#include "qword_operands.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "qword_operations.h"
#include "register_allocator.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

QOperand QOperandOf(Node* node) {
    QOperand o;
    o.node = node;
    int c = LocOf(node);
    if (IsPairLoc(c)) {
        o.kind = QOperand::kPair;
        o.pair = c;
    } else if (c == kLocImm && IsQWordConst(node)) {
        std::int64_t v = QWordConstValue(node);
        o.kind = QOperand::kConst;
        o.lo = static_cast<std::int32_t>(v);
        o.hi = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
    } else if (c >= kLocInd && c < kLocImm) {
        o.kind = QOperand::kMemory;
    } else {
        CgInternal(kCgQWordKind);
    }
    return o;
}

QOperand QPushedOperand() {
    QOperand o;
    o.kind = QOperand::kPushed;
    o.pushedAt = cg.stackAdjust;
    return o;
}

QOperand PushPair(int pair) {
    PushReg(PairHigh(pair));
    PushReg(PairLow(pair));
    FreeLoc(pair);
    return QPushedOperand();
}

namespace {

int QHalfReg(const QOperand& o, int half) { return half ? PairHigh(o.pair) : PairLow(o.pair); }

void QModRMOfHalf(std::uint8_t op, int regField, const QOperand& o, int half) {
    if (o.kind == QOperand::kPushed) {
        GenModRMBaseDisp(op, regField, kESP, o.pushedAt - cg.stackAdjust + 4 * half);
        return;
    }
    GenByte(op);
    GenModRMDisp(regField, 4 * half, o.node);
}

}  // namespace

void QOpRegOperand(std::uint8_t op, int reg, const QOperand& o, int half) {
    if (o.kind == QOperand::kPair) {
        GenOpRegReg(op, reg, QHalfReg(o, half));
        return;
    }
    if (o.kind == QOperand::kConst) CgInternal(kCgQWordKind);
    QModRMOfHalf(op, RegField(reg), o, half);
}

void QOpOperandReg(std::uint8_t op, const QOperand& o, int half, int reg) {
    if (o.kind == QOperand::kPair) {
        GenOpRegReg(op, reg, QHalfReg(o, half));
        return;
    }
    if (o.kind == QOperand::kConst) CgInternal(kCgQWordKind);
    QModRMOfHalf(op, RegField(reg), o, half);
}

void QOpRegImm(int digit, int reg, std::int32_t imm, bool eaxForm) {
    if (FitsByte(imm)) {
        Gen2Bytes(0x83, static_cast<std::uint8_t>(0xC0 + (digit << 3) + HardwareReg(reg)));
        GenByte(static_cast<std::uint8_t>(imm));
    } else if (eaxForm && reg == kEAX) {
        GenByteLong(static_cast<std::uint8_t>((digit << 3) + 5), static_cast<std::uint32_t>(imm));
    } else {
        QOpRegImm32(digit, reg, imm);
    }
}

void QOpRegImm32(int digit, int reg, std::int32_t imm) {
    Gen2Bytes(0x81, static_cast<std::uint8_t>(0xC0 + (digit << 3) + HardwareReg(reg)));
    GenLong(static_cast<std::uint32_t>(imm));
}

void QOpOperandImm(int digit, const QOperand& o, int half, std::int32_t imm, bool eaxForm) {
    if (o.kind == QOperand::kPair) {
        QOpRegImm(digit, QHalfReg(o, half), imm, eaxForm);
        return;
    }
    if (o.kind == QOperand::kConst) CgInternal(kCgQWordKind);
    bool small = FitsByte(imm);
    QModRMOfHalf(small ? 0x83 : 0x81, digit << 3, o, half);
    if (small)
        GenByte(static_cast<std::uint8_t>(imm));
    else
        GenLong(static_cast<std::uint32_t>(imm));
}

bool QSharesPair(const QOperand& o, int pair) {
    if (o.kind == QOperand::kPushed || o.kind == QOperand::kConst) return false;
    int c = o.kind == QOperand::kPair ? o.pair : LocOf(o.node);
    return (locRegMask[static_cast<std::size_t>(c)] & locValueRegMask[static_cast<std::size_t>(pair)]) != 0;
}

void FreeQOperand(const QOperand& o) {
    if (o.kind == QOperand::kPair) FreeLoc(o.pair);
    if (o.kind == QOperand::kMemory) FreeLoc(LocOf(o.node));
}

std::uint32_t QPairRegs() { return (cg.freeRegs & kQEdxEax) == kQEdxEax ? kQEdxEax : cg.allRegs; }

bool QValueUsed(const Node* node) { return node->type && node->type != VoidType() && node->type->size > 0; }

void PushQWordArg(Node* node) {
    GenNode(node, cg.allRegs);
    QOperand o = QOperandOf(node);
    switch (o.kind) {
        case QOperand::kConst:
            PushImm(o.hi);
            PushImm(o.lo);
            break;
        case QOperand::kPair: PushPair(o.pair); break;
        case QOperand::kMemory:
            for (int half : {1, 0}) {
                GenByte(0xFF);
                GenModRMDisp(6 << 3, 4 * half, node);
                cg.stackAdjust -= 4;
            }
            FreeQOperand(o);
            break;
        case QOperand::kPushed: CgInternal(kCgQWordKind);
    }
}

}  // namespace x86
