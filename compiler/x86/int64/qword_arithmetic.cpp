// Int64 addition, subtraction and the logic operators on a register pair, negation and not, and
// multiplication, division and modulo through the run-time routines.

#include <utility>

#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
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

// The opcodes (op r, r/m) of the low and the high half.
std::pair<std::uint8_t, std::uint8_t> QBinopCodes(int kind) {
    switch (kind) {
        case kNodeAddQWord: return {0x03, 0x13};
        case kNodeSubQWord: return {0x2B, 0x1B};
        case kNodeAndQWord: return {0x23, 0x23};
        case kNodeOrQWord: return {0x0B, 0x0B};
        case kNodeXorQWord: return {0x33, 0x33};
        default: CgInternal(kCgQWordKind);
    }
}

void QBinopConst(int kind, int pair, std::int32_t lo, std::int32_t hi, bool check) {
    int low = PairLow(pair), high = PairHigh(pair);
    switch (kind) {
        case kNodeAddQWord:
            if (lo == 0) {
                // INC and DEC leave the carry alone: a checked sum needs the ADD form.
                if (check)
                    QOpRegImm(0, high, hi, false);
                else
                    AddRegConst(high, hi);
            } else {
                QOpRegImm(0, low, lo, true);
                QOpRegImm(2, high, hi, false);
            }
            break;
        case kNodeSubQWord:
            if (lo == 0) {
                if (hi == 1 && !check)
                    GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(high)));
                else
                    QOpRegImm(5, high, hi, false);
            } else {
                QOpRegImm(5, low, lo, true);
                QOpRegImm(3, high, hi, false);
            }
            break;
        case kNodeAndQWord:
            for (int half : {0, 1}) {
                std::int32_t v = half ? hi : lo;
                int r = half ? high : low;
                if (v == 0)
                    GenOpRegReg(0x33, r, r);
                else if (v != -1)
                    QOpRegImm32(4, r, v);
            }
            break;
        case kNodeOrQWord:
            for (int half : {0, 1}) OrQWordHalfImm(pair, half, half ? hi : lo);
            break;
        case kNodeXorQWord:
            QOpRegImm32(6, low, lo);
            QOpRegImm32(6, high, hi);
            break;
        default: CgInternal(kCgQWordKind);
    }
}

const char* QMulDivModRoutine(int kind, bool isSigned, bool check) {
    switch (kind) {
        case kNodeMulQWord:
        case kNodeAsgMulQWord:
            if (!check) return "@_llmul";
            return isSigned ? "@_llmulo" : "@_llumulo";
        case kNodeDivQWord:
        case kNodeAsgDivQWord:
            if (!isSigned) return "@_lludiv";
            return check ? "@_lldivo" : "@_lldiv";
        case kNodeModQWord:
        case kNodeAsgModQWord:
            if (!isSigned) return "@_llumod";
            return check ? "@_llmodo" : "@_llmod";
        default: CgInternal(kCgQWordKind);
    }
}

}  // namespace

bool IsSignedQWord(const TypeRecord* type) { return type && type->ord.low < 0; }

bool IsQWordConst(Node* node) { return IsOrdConst(SkipZeroFields(node)); }

std::int64_t QWordConstValue(Node* node) {
    Node* n = SkipZeroFields(node);
    const TypeRecord* t = NodeTypeOf(n);
    std::int64_t v = ConstValue(n);
    if (t && t->form == kFormInt64) return v;
    std::int32_t lo = static_cast<std::int32_t>(v);
    if (t && t->ord.low < 0) return lo;
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(lo));
}

int QWordShiftCount(Node* count) {
    Node* n = SkipZeroFields(count);
    const TypeRecord* t = NodeTypeOf(n);
    std::int64_t v = ConstValue(n);
    if (t && t->form == kFormInt64 && (static_cast<std::uint64_t>(v) >> 32) != 0) return 63;
    return static_cast<int>(v & 0x3F);
}

void OrQWordHalfImm(int pair, int half, std::int32_t value) {
    if (value == 0) return;
    QOpRegImm(1, half ? PairHigh(pair) : PairLow(pair), value, half == 0);
}

void GenBinopQWord(Node* node, std::uint32_t) {
    int kind = node->kind;
    Node* left = node->op1;
    Node* right = node->op2;
    if (kind != kNodeSubQWord && (IsQWordConst(left) || TrsCompare(NeedOf(left), NeedOf(right)) < 0))
        std::swap(left, right);
    bool check = (node->nodeFlags & kNodeOverflowCheck) && (kind == kNodeAddQWord || kind == kNodeSubQWord);
    int p;
    if (IsQWordConst(right)) {
        p = GenToPair(left, QPairRegs());
        std::int64_t v = QWordConstValue(right);
        QBinopConst(kind, p, static_cast<std::int32_t>(v),
                    static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32), check);
    } else {
        auto [opLow, opHigh] = QBinopCodes(kind);
        p = GenToPair(left, QPairRegs());
        if (!NeedFits(NeedOf(right), cg.freeRegs)) {
            QOperand pushed = PushPair(p);
            int rp = GenToPair(right, cg.allRegs);
            if (kind == kNodeSubQWord) {
                // left - right in the pushed copy, then popped as the result.
                QOpOperandReg(0x29, pushed, 0, PairLow(rp));
                QOpOperandReg(0x19, pushed, 1, PairHigh(rp));
                GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(PairLow(rp))));
                GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(PairHigh(rp))));
                cg.stackAdjust += 8;
            } else {
                QOpRegOperand(opLow, PairLow(rp), pushed, 0);
                QOpRegOperand(opHigh, PairHigh(rp), pushed, 1);
                Gen3Bytes(0x83, 0xC4, 0x08);
                cg.stackAdjust += 8;
            }
            p = rp;
        } else {
            GenNode(right, cg.allRegs);
            QOperand o = QOperandOf(right);
            if (QSharesPair(o, p)) CgInternal(kCgQWordShared);
            QOpRegOperand(opLow, PairLow(p), o, 0);
            QOpRegOperand(opHigh, PairHigh(p), o, 1);
            FreeQOperand(o);
        }
    }
    if (check) GenOverflowCheck(node->type);
    SetLoc(node, p);
}

void GenUnopQWord(Node* node, std::uint32_t) {
    int p = GenToPair(node->op1, QPairRegs());
    int low = PairLow(p), high = PairHigh(p);
    if (node->kind == kNodeNotQWord) {
        GenOpRegDigit(0xF6, 2 << 3, low, 4);
        GenOpRegDigit(0xF6, 2 << 3, high, 4);
    } else if (node->kind != kNodeNegQWord) {
        CgInternal(kCgQWordKind);
    } else {
        NegatePair(p, (node->nodeFlags & kNodeOverflowCheck) != 0, node->type);
    }
    SetLoc(node, p);
}

void NegatePair(int pair, bool check, TypeRecord* type) {
    int low = PairLow(pair), high = PairHigh(pair);
    if (check) {
        // 0 - x with the borrow of the low half: the flags of the high half's SBB are the check's.
        int t = AllocReg(cg.allRegs);
        GenOpRegReg(0x33, t, t);
        GenOpRegDigit(0xF6, 3 << 3, low, 4);
        SwapRegs(t, high);
        GenOpRegReg(0x1B, high, t);
        FreeLoc(t);
        GenOverflowCheck(type);
    } else {
        GenOpRegDigit(0xF6, 3 << 3, low, 4);
        Gen3Bytes(0x83, static_cast<std::uint8_t>(0xD0 + HardwareReg(high)), 0x00);
        GenOpRegDigit(0xF6, 3 << 3, high, 4);
    }
}

void GenMulDivModQWord(Node* node, std::uint32_t) {
    bool check = node->nodeFlags & kNodeOverflowCheck;
    const char* routine = QMulDivModRoutine(node->kind, IsSignedQWord(node->type), check);
    PushQWordArg(node->op2);
    GenToPair(node->op1, RegBit(kEAX) | RegBit(kEDX));
    CallHelper(routine);
    cg.stackAdjust += 8;
    FreeLoc(kECX);
    if (check) GenOverflowCheck(node->type);
    SetLoc(node, kLocPairEdxEax);
}

const char* QWordRoutineOf(int kind, bool isSigned) { return QMulDivModRoutine(kind, isSigned, false); }

}  // namespace x86
