// Int64 comparisons: the high halves first and the low halves when those are equal, the sign
// tests of mixed signedness, and the comparison as a Boolean value.

#include <utility>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "condition_codes.h"
#include "conditions.h"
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

constexpr std::uint16_t kRangeBothQWords = 0xC0;
constexpr std::uint16_t kRangeOnlyInt64 = 0x40;

bool QSignedOnly(const TypeRecord* t) {
    std::uint16_t mask = t ? t->ord.rangeMask : 0;
    return mask == 0 || (mask & kRangeBothQWords) == kRangeOnlyInt64;
}

bool QIsEquality(int kind) { return kind == kNodeEqQWord || kind == kNodeNeQWord; }

struct QCmpState {
    int hi, lo, d;
    void Swap() {
        hi = swappedCC[static_cast<std::size_t>(hi)];
        lo = swappedCC[static_cast<std::size_t>(lo)];
        d = -d;
    }
};

// cmp half, imm: 83 /7 ib, 3D id for EAX, 81 /7 id.
void QCmpHalfImm(const QOperand& o, int half, std::int32_t imm) { QOpOperandImm(7, o, half, imm, true); }

// test of the sign bit of an operand's high half, for = and <>.
void QTestSign(const QOperand& o) {
    if (o.kind == QOperand::kPair) {
        Gen2BytesLong(0xF7, static_cast<std::uint8_t>(0xC0 + HardwareReg(PairHigh(o.pair))), 0x80000000u);
        return;
    }
    if (o.kind == QOperand::kPushed) {
        GenModRMBaseDisp(0xF6, 0, kESP, o.pushedAt - cg.stackAdjust + 7);
    } else {
        GenByte(0xF6);
        GenModRMDisp(0, 7, o.node);
    }
    GenByte(0x80);
}

}  // namespace

void GenCmpQWord(Node* node, Label* out, int* hiOut, int* loOut, bool* pushedOut) {
    int kind = node->kind;
    if (kind < kNodeEqQWord || kind > kNodeGeQWord) CgInternal(kCgQWordKind);
    auto index = static_cast<std::size_t>(kind - kNodeEqQWord);
    QCmpState st{unsignedCC[index], unsignedCC[index], 0};
    Node* left = node->op1;
    Node* right = node->op2;
    const TypeRecord* lt = NodeTypeOf(left);
    const TypeRecord* rt = NodeTypeOf(right);
    bool lz = lt && lt->ord.rangeMask == 0, rz = rt && rt->ord.rangeMask == 0;
    bool ls = QSignedOnly(lt), rs = QSignedOnly(rt);
    if (lz != rz) {
        st.d = lz ? -1 : 1;
    } else if (ls != rs) {
        st.d = ls ? -1 : 1;
    } else if (IsSignedQWord(lt)) {
        st.hi = signedCC[index];
    }
    if (IsQWordConst(left)) {
        std::swap(left, right);
        st.Swap();
    }
    *pushedOut = false;
    if (IsQWordConst(right)) {
        std::int64_t v = QWordConstValue(right);
        auto lo = static_cast<std::int32_t>(v);
        auto hi = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
        GenNode(left, cg.allRegs);
        QOperand o = QOperandOf(left);
        if (st.d > 0 && v < 0) {
            // An unsigned value is above every negative one: the cleared carry decides. What holds
            // is read from the relation as it stands after a constant left operand changed sides.
            GenByte(0xF8);
            bool holds = st.lo == kCcNE || st.lo == kCcA || st.lo == kCcAE;
            st.hi = st.lo = holds ? kCcAE : kCcB;
        } else {
            if (st.d < 0) {
                if (QIsEquality(kind)) {
                    QTestSign(o);
                    GenBcc(kCcNE, out);
                } else {
                    // A negative signed value is below every unsigned one.
                    QCmpHalfImm(o, 1, 0);
                    GenByte(0xF9);
                    GenBcc(kCcS, out);
                }
            }
            QCmpHalfImm(o, 1, hi);
            GenBcc(kCcNE, out);
            QCmpHalfImm(o, 0, lo);
        }
        FreeQOperand(o);
    } else {
        Node* first = left;
        Node* second = right;
        if (TrsCompare(NeedOf(first), NeedOf(second)) < 0) {
            std::swap(first, second);
            st.Swap();
        }
        int p = GenToPair(first, QPairRegs());
        QOperand o;
        if (!NeedFits(NeedOf(second), cg.freeRegs)) {
            o = PushPair(p);
            *pushedOut = true;
            st.Swap();
            p = GenToPair(second, cg.allRegs);
        } else {
            GenNode(second, cg.allRegs);
            o = QOperandOf(second);
            if (QSharesPair(o, p)) CgInternal(kCgQWordShared);
        }
        int high = PairHigh(p);
        if (st.d < 0) {
            if (QIsEquality(kind)) {
                Gen2BytesLong(0xF7, static_cast<std::uint8_t>(0xC0 + HardwareReg(high)), 0x80000000u);
                GenBcc(kCcNE, out);
            } else {
                GenOpRegReg(0x85, high, high);
                GenByte(0xF9);
                GenBcc(kCcS, out);
            }
        } else if (st.d > 0) {
            if (QIsEquality(kind)) {
                QTestSign(o);
                GenBcc(kCcNE, out);
            } else {
                QCmpHalfImm(o, 1, 0);
                GenBcc(kCcS, out);
            }
        }
        QOpRegOperand(0x3B, high, o, 1);
        GenBcc(kCcNE, out);
        QOpRegOperand(0x3B, PairLow(p), o, 0);
        SetLoc(node, p);
        FreeLoc(p);
        FreeQOperand(o);
    }
    *hiOut = st.hi;
    *loOut = st.lo;
}

void GenSccQWord(Node* node, std::uint32_t regs) {
    Label* out = NewLabel();
    int hi = 0, lo = 0;
    bool pushed = false;
    GenCmpQWord(node, out, &hi, &lo, &pushed);
    std::uint32_t byteRegs = regs & kByteRegs & cg.freeRegs;
    int r = AllocReg(byteRegs ? byteRegs : cg.allRegs);
    bool byteForm = RegBit(r) & kByteRegs;
    auto setcc = [r](int cc) {
        Gen3Bytes(0x0F, static_cast<std::uint8_t>(0x90 + cc), static_cast<std::uint8_t>(0xC0 + HardwareReg(r)));
    };
    Label* end = NewLabel();
    if (hi == lo) {
        SetLabel(out);
        if (byteForm) {
            setcc(lo);
        } else {
            GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), 1);
            GenBcc(lo, end);
            GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(r)));
        }
    } else if (byteForm) {
        setcc(lo);
        GenBra(end);
        SetLabel(out);
        setcc(hi);
    } else {
        Label* one = NewLabel();
        Label* zero = NewLabel();
        GenBcc(lo, one);
        SetLabel(zero);
        GenOpRegReg(0x33, r, r);
        GenBra(end);
        SetLabel(out);
        GenBcc(InvertCC(hi), zero);
        SetLabel(one);
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), 1);
    }
    SetLabel(end);
    if (pushed) {
        Gen3Bytes(0x83, 0xC4, 0x08);
        cg.stackAdjust += 8;
    }
    SetLoc(node, r);
}

}  // namespace x86
