// Int64 assignments: x := y, the in-place forms of the operators (x := x op y, shifts,
// multiplication, division and modulo), and Inc and Dec by a constant.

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
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr std::uint32_t kQCallRegs = RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX);

bool QIsMemoryLoc(int c) { return c >= kLocInd && c < kLocImm; }

void QRequireMemory(Node* x) {
    if (!QIsMemoryLoc(LocOf(x))) CgInternal(kCgQWordNotMemory);
}

// Moves x's address out of the registers regs into another register: [r].
void QAddressOutOf(Node* x, std::uint32_t regs) {
    if (!(locRegMask[LocOf(x)] & regs)) return;
    FreeLoc(LocOf(x));
    int r = LoadAddrToReg(x, cg.allRegs & ~regs);
    SetLoc(x, kLocInd + r);
}

// mov low, [x]; mov high, [x+4].
void QLoadPairFrom(int pair, Node* x) {
    QOperand o = QOperandOf(x);
    QOpRegOperand(0x8B, PairLow(pair), o, 0);
    QOpRegOperand(0x8B, PairHigh(pair), o, 1);
}

// mov [x], low; mov [x+4], high.
void QStorePairTo(Node* x, int pair) {
    QOperand o = QOperandOf(x);
    QOpOperandReg(0x89, o, 0, PairLow(pair));
    QOpOperandReg(0x89, o, 1, PairHigh(pair));
}

// mov dword [x+4*half], imm32 (C7 /0 id).
void QStoreHalfImm(Node* x, int half, std::int32_t value) {
    GenByte(0xC7);
    GenModRMDisp(0, 4 * half, x);
    GenLong(static_cast<std::uint32_t>(value));
}

// y into a pair and x addressed, in the order their needs allow; x ends in memory.
int QPairAndDestination(Node* x, Node* y) {
    int p;
    if (NeedFits(NeedOf(x), cg.freeRegs & ~kQEdxEax)) {
        p = GenToPair(y, kQEdxEax);
        GenNode(x, 0);
    } else {
        GenNode(x, 0);
        int c = LocOf(x);
        if (locRegMask[c]) {
            FreeLoc(c);
            int r = LoadAddrToReg(x, cg.allRegs & ~kQEdxEax);
            SetLoc(x, kLocInd + r);
            if (!NeedFits(NeedOf(y), cg.freeRegs & ~kQEdxEax)) {
                PushReg(r);
                FreeLoc(r);
                p = GenToPair(y, kQEdxEax);
                r = PopReg(cg.allRegs & ~locValueRegMask[p]);
                SetLoc(x, kLocInd + r);
                QRequireMemory(x);
                return p;
            }
        }
        p = GenToPair(y, kQEdxEax);
    }
    if (!IsPairLoc(p) || IsPairLoc(LocOf(x))) CgInternal(kCgQWordShared);
    QRequireMemory(x);
    return p;
}

// Addresses both operands of a copy without loading them, the larger need first; a first operand
// that would not survive the second is moved into an address register, pushed when even that
// does not fit, and a pair is pushed as its two dwords.
QOperand QAddressPair(Node* x, Node* y) {
    bool yFirst = TrsCompare(NeedOf(y), NeedOf(x)) > 0;
    Node* first = yFirst ? y : x;
    Node* second = yFirst ? x : y;
    GenNode(first, 0);
    QOperand pushedY;
    bool yPushed = false;
    int pushedAddr = -1;
    if (!NeedFits(NeedOf(second), cg.freeRegs)) {
        int c = LocOf(first);
        if (IsPairLoc(c)) {
            pushedY = PushPair(c);
            yPushed = true;
        } else if (locRegMask[c]) {
            FreeLoc(c);
            int r = LoadAddrToReg(first, cg.allRegs);
            SetLoc(first, kLocInd + r);
            if (!NeedFits(NeedOf(second), cg.freeRegs)) {
                PushReg(r);
                FreeLoc(r);
                pushedAddr = 1;
            }
        }
    }
    GenNode(second, 0);
    if (pushedAddr > 0) {
        int r = PopReg(cg.allRegs & ~locRegMask[LocOf(second)] & ~locValueRegMask[LocOf(second)]);
        SetLoc(first, kLocInd + r);
    }
    return yPushed ? pushedY : QOperandOf(y);
}

void QAsgopConst(int kind, Node* x, std::int64_t v) {
    auto lo = static_cast<std::int32_t>(v);
    auto hi = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
    QOperand o = QOperandOf(x);
    switch (kind) {
        case kNodeAsgAddQWord:
        case kNodeAsgSubQWord: {
            bool add = kind == kNodeAsgAddQWord;
            if (lo == 0) {
                QOpOperandImm(add ? 0 : 5, o, 1, hi, false);
            } else {
                QOpOperandImm(add ? 0 : 5, o, 0, lo, false);
                QOpOperandImm(add ? 2 : 3, o, 1, hi, false);
            }
            break;
        }
        case kNodeAsgAndQWord:
            for (int half : {0, 1}) {
                std::int32_t w = half ? hi : lo;
                if (w == 0)
                    QStoreHalfImm(x, half, 0);
                else
                    QOpOperandImm(4, o, half, w, false);
            }
            break;
        case kNodeAsgOrQWord:
            for (int half : {0, 1})
                if (std::int32_t w = half ? hi : lo) QOpOperandImm(1, o, half, w, false);
            break;
        case kNodeAsgXorQWord:
            for (int half : {0, 1}) QOpOperandImm(6, o, half, half ? hi : lo, false);
            break;
        default: CgInternal(kCgQWordKind);
    }
}

std::pair<std::uint8_t, std::uint8_t> QAsgopCodes(int kind) {
    switch (kind) {
        case kNodeAsgAddQWord: return {0x01, 0x11};
        case kNodeAsgSubQWord: return {0x29, 0x19};
        case kNodeAsgAndQWord: return {0x21, 0x21};
        case kNodeAsgOrQWord: return {0x09, 0x09};
        case kNodeAsgXorQWord: return {0x31, 0x31};
        default: CgInternal(kCgQWordKind);
    }
}

// The pair registers that leave x's address alone, EDX:EAX first.
std::uint32_t QPairAvoiding(Node* x) {
    std::uint32_t avoid = locRegMask[LocOf(x)];
    std::uint32_t avail = cg.freeRegs & ~avoid;
    return (avail & kQEdxEax) == kQEdxEax ? kQEdxEax : cg.allRegs & ~avoid;
}

// The node's value: x loaded into a fresh pair when wanted.
void QValueFromDestination(Node* node, Node* x) {
    if (!QValueUsed(node)) return;
    QRequireMemory(x);
    int p = AllocPair(kQEdxEax);
    QLoadPairFrom(p, x);
    SetLoc(node, p);
}

}  // namespace

void GenAsgQWord(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* x = node->op1;
    Node* y = node->op2;
    if (QValueUsed(node)) {
        int p = QPairAndDestination(x, y);
        QStorePairTo(x, p);
        FreeLoc(LocOf(x));
        SetLoc(node, p);
        return;
    }
    QOperand o = QAddressPair(x, y);
    switch (o.kind) {
        case QOperand::kPair: QStorePairTo(x, o.pair); break;
        case QOperand::kConst:
            QStoreHalfImm(x, 0, o.lo);
            QStoreHalfImm(x, 1, o.hi);
            break;
        case QOperand::kPushed:
            for (int half : {0, 1}) {
                // POP computes an ESP-based address after ESP has moved.
                cg.stackAdjust += 4;
                GenByte(0x8F);
                GenModRMDisp(0, 4 * half, x);
            }
            break;
        case QOperand::kMemory: {
            std::uint32_t avail = cg.freeRegs & cg.allRegs;
            if (!avail) CgInternal(kCgQWordNoCopyReg);
            int t = AllocReg(avail);
            for (int half : {0, 1}) {
                QOpRegOperand(0x8B, t, o, half);
                QOpOperandReg(0x89, QOperandOf(x), half, t);
            }
            FreeLoc(t);
            break;
        }
    }
    FreeQOperand(o);
    FreeLoc(LocOf(x));
}

void GenAsgopQWord(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* x = node->op1;
    Node* y = node->op2;
    if (IsQWordConst(y)) {
        GenNode(x, 0);
        QAsgopConst(node->kind, x, QWordConstValue(y));
    } else {
        if ((cg.freeRegs & kQEdxEax) != kQEdxEax) CgInternal(kCgQWordPairBusy);
        auto [op, op2] = QAsgopCodes(node->kind);
        int p = QPairAndDestination(x, y);
        QOperand o = QOperandOf(x);
        QOpOperandReg(op, o, 0, PairLow(p));
        QOpOperandReg(op2, o, 1, PairHigh(p));
        FreeLoc(p);
    }
    FreeLoc(LocOf(x));
    QValueFromDestination(node, x);
}

void GenAsgMulDivModQWord(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* x = node->op1;
    const char* routine = QWordRoutineOf(node->kind, IsSignedQWord(NodeTypeOf(x)));
    PushQWordArg(node->op2);
    GenNode(x, 0);
    QAddressOutOf(x, kQCallRegs);
    QRequireMemory(x);
    int p = AllocPair(kQEdxEax);
    QLoadPairFrom(p, x);
    CallHelper(routine);
    cg.stackAdjust += 8;
    FreeLoc(kECX);
    QStorePairTo(x, p);
    FreeLoc(LocOf(x));
    if (QValueUsed(node))
        SetLoc(node, p);
    else
        FreeLoc(p);
}

void GenAsgShiftQWord(Node* node, std::uint32_t) {
    BeginStatement(node);
    bool shl = node->kind == kNodeAsgShlQWord;
    if (!shl && node->kind != kNodeAsgShrQWord) CgInternal(kCgQWordKind);
    Node* x = node->op1;
    Node* count = node->op2;
    bool used = QValueUsed(node);
    if (IsQWordConst(count)) {
        int n = QWordShiftCount(count);
        if (n == 0) {
            if (used) {
                SetLoc(node, GenToPair(x, QPairRegs()));
            } else {
                GenNode(x, 0);
                FreeLoc(LocOf(x));
            }
            return;
        }
        GenNode(x, 0);
        QRequireMemory(x);
        int p = AllocPair(QPairAvoiding(x));
        QOperand o = QOperandOf(x);
        if (n >= 32) {
            // The half that survives moves across; the other half is cleared.
            int moved = shl ? PairHigh(p) : PairLow(p);
            int cleared = shl ? PairLow(p) : PairHigh(p);
            QOpRegOperand(0x8B, moved, o, shl ? 0 : 1);
            if (n > 32) {
                if (shl)
                    ShlRegConst(moved, n - 32);
                else
                    ShrRegConst(moved, n - 32, 4, false);
            }
            QStoreHalfImm(x, shl ? 0 : 1, 0);
            if (used) GenOpRegReg(0x33, cleared, cleared);
            QOpOperandReg(0x89, o, shl ? 1 : 0, moved);
        } else {
            QLoadPairFrom(p, x);
            GenDoubleShift(shl, p, n);
            if (shl) {
                ShlRegConst(PairLow(p), n);
                QStorePairTo(x, p);
            } else {
                ShrRegConst(PairHigh(p), n, 4, false);
                QOpOperandReg(0x89, o, 1, PairHigh(p));
                QOpOperandReg(0x89, o, 0, PairLow(p));
            }
        }
        FreeLoc(LocOf(x));
        if (used)
            SetLoc(node, p);
        else
            FreeLoc(p);
        return;
    }
    auto loadX = [&] {
        GenNode(x, 0);
        QAddressOutOf(x, kQCallRegs);
        QRequireMemory(x);
    };
    if (RegsForNeed(NeedOf(x)) & RegBit(kECX)) {
        loadX();
        int c = CountToReg(count, RegBit(kECX));
        if (c != kECX) CgInternal(kCgQWordPairBusy);
    } else {
        int c = CountToReg(count, RegBit(kECX));
        if (c != kECX) CgInternal(kCgQWordPairBusy);
        loadX();
    }
    int p = AllocPair(kQEdxEax);
    QLoadPairFrom(p, x);
    CallHelper(shl ? "@_llshl" : "@_llushr");
    FreeLoc(kECX);
    QStorePairTo(x, p);
    FreeLoc(LocOf(x));
    if (used)
        SetLoc(node, p);
    else
        FreeLoc(p);
}

void GenIncDecQWord(Node* node, std::uint32_t) {
    BeginStatement(node);
    Node* x = node->op1;
    Node* amount = node->op2;
    if (!amount || !IsQWordConst(amount)) CgInternal(kCgQWordIncAmount);
    GenNode(x, 0);
    QRequireMemory(x);
    if (QValueUsed(node)) {
        int p = AllocPair(QPairAvoiding(x));
        QLoadPairFrom(p, x);
        SetLoc(node, p);
    }
    std::int64_t v = QWordConstValue(amount);
    auto lo = static_cast<std::int32_t>(v);
    auto hi = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
    QOperand o = QOperandOf(x);
    bool inc = node->kind == kNodeIncQWord;
    if (!inc && node->kind != kNodeDecQWord) CgInternal(kCgQWordKind);
    if (lo == 0) {
        if (!inc && hi == 1) {
            GenByte(0xFF);
            GenModRMDisp(1 << 3, 4, x);
        } else {
            QOpOperandImm(inc ? 0 : 5, o, 1, hi, false);
        }
    } else {
        QOpOperandImm(inc ? 0 : 5, o, 0, lo, false);
        QOpOperandImm(inc ? 2 : 3, o, 1, hi, false);
    }
    FreeLoc(LocOf(x));
}

}  // namespace x86
