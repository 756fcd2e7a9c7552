// Range checks of 32-bit values by one unsigned comparison against the range's span, and of
// 64-bit values in EDX:EAX by the forms their range allows.

#include <cstdint>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "condition_codes.h"
#include "designator_handlers.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "range_checks.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

// The front end's mark of a bound already known to lie at or above the range's minimum.
constexpr std::uint8_t kBoundsNoSignTest = 0x80;
constexpr std::uint16_t kMaskInteger = 0x10;
constexpr std::uint16_t kMaskCardinal = 0x20;
constexpr std::uint16_t kMaskUInt64 = 0x80;

std::uint16_t MaskOf(const TypeRecord* t) {
    if (!t || t->form == kFormUntyped || t->form > kFormInt64 || t->form == kFormPointer ||
        (t->form > kFormInteger && t->form < kFormInt64))
        return 0;
    return t->ord.rangeMask;
}

void ErrorCall(Label* error, Label* ok) {
    if (error) SetLabel(error);
    CallHelper("@bounderr");
    SetLabel(ok);
}

// The bound's value compared with the register: JLE passes.
void CompareWithBound(int reg, Node* bound) {
    AddLocUse(reg);
    GenNode(bound, cg.allRegs);
    DropLocUse(reg);
    int c = LocOf(bound);
    if (c == kLocImm) {
        GenOpRegImm(0x38, reg, static_cast<std::int32_t>(ConstValue(SkipZeroFields(bound))), 4);
        return;
    }
    if (NodeSize(bound) != 4) {
        FreeLoc(c);
        int b = AllocReg(cg.allRegs & ~RegBit(reg));
        LoadReg(b, bound);
        SetLoc(bound, b);
        c = b;
    }
    GenOpRegNodeSized(0x3A, reg, bound, 4);
    FreeLoc(c);
}

void Check32(Node* node, Node* v, TypeRecord* r, TypeRecord* vt, std::uint32_t regs) {
    int x = IndexToReg(v, regs ? regs : cg.allRegs);
    SetLoc(node, x);
    std::int64_t min = r->ord.low;
    std::int64_t max = r->ord.high;
    Label* ok = NewLabel();
    if (max < min) {
        Node* bound = node->op2;
        if (!bound) return;
        Label* error = NewLabel();
        if (!(node->nodeFlags & kBoundsNoSignTest)) {
            GenOpRegReg(0x85, x, x);
            GenBcc(kCcL, error);
        }
        CompareWithBound(x, bound);
        GenBcc(kCcLE, ok);
        ErrorCall(error, ok);
        return;
    }
    std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
    if (node->nodeFlags & kBoundsNoSignTest) {
        GenOpRegImm(0x38, x, static_cast<std::int32_t>(span), 4);
        GenBcc(kCcLE, ok);
        ErrorCall(nullptr, ok);
        return;
    }
    Label* error = NewLabel();
    if ((MaskOf(vt) & r->ord.rangeMask & (kMaskInteger | kMaskCardinal)) == 0) {
        GenOpRegReg(0x85, x, x);
        GenBcc(kCcS, error);
    }
    if (span < 0xFFFFFFFFull) {
        AddRegConst(x, static_cast<std::int32_t>(-min));
        GenOpRegImm(0x38, x, static_cast<std::int32_t>(span), 4);
        GenBcc(kCcBE, ok);
        ErrorCall(error, ok);
        AddRegConst(x, static_cast<std::int32_t>(min));
        return;
    }
    GenBra(ok);
    ErrorCall(error, ok);
}

void Check64(Node* node, Node* v, TypeRecord* r, TypeRecord* vt, std::uint32_t regs) {
    if (node->nodeFlags & kBoundsNoSignTest) CgInternal(kCgBoundsPairStatic);
    const std::uint32_t edxEax = RegBit(kEAX) | RegBit(kEDX);
    int pair;
    if (vt->form == kFormInt64) {
        pair = GenToPair(v, edxEax);
    } else {
        int x = IndexToReg(v, RegBit(kEAX));
        if (x != kEAX) {
            int eax = AllocReg(RegBit(kEAX));
            MoveReg(eax, x);
            FreeLoc(x);
        }
        AllocReg(RegBit(kEDX));
        if (vt->ord.low < 0)
            GenByte(0x99);  // cdq
        else
            GenOpRegReg(0x33, kEDX, kEDX);
        pair = kLocPairEdxEax;
    }
    int lo = PairLow(pair), hi = PairHigh(pair);
    std::int64_t min = r->ord.low;
    std::int64_t max = r->ord.high;
    Label* ok = NewLabel();
    bool dynamic = max < min;
    if (dynamic && node->op2) {
        Label* error = NewLabel();
        GenOpRegReg(0x85, hi, hi);
        GenBcc(kCcNE, error);
        CompareWithBound(lo, node->op2);
        GenBcc(kCcLE, ok);
        ErrorCall(error, ok);
    } else if (!dynamic && min == INT32_MIN && max == INT32_MAX) {
        GenByte(static_cast<std::uint8_t>(0x50 + HardwareReg(lo)));
        ShrRegConst(lo, 31, 4, true);
        GenOpRegReg(0x3B, lo, hi);
        GenByte(static_cast<std::uint8_t>(0x58 + HardwareReg(lo)));
        GenBcc(kCcE, ok);
        ErrorCall(nullptr, ok);
    } else if (dynamic || (min == 0 && max == 0xFFFFFFFFll)) {
        GenOpRegReg(0x85, hi, hi);
        GenBcc(kCcE, ok);
        ErrorCall(nullptr, ok);
    } else {
        if ((r->ord.rangeMask & kMaskUInt64) && !(MaskOf(vt) & kMaskUInt64) && max < 0) max = INT64_MAX;
        std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        std::uint64_t negated = 0 - static_cast<std::uint64_t>(min);
        AddPairConst(pair, static_cast<std::int32_t>(negated), static_cast<std::int32_t>(negated >> 32));
        Label* done = NewLabel();
        GenOpRegImm(0x38, hi, static_cast<std::int32_t>(span >> 32), 4);
        GenBcc(kCcNE, done);
        GenOpRegImm(0x38, lo, static_cast<std::int32_t>(span), 4);
        SetLabel(done);
        GenBcc(kCcBE, ok);
        ErrorCall(nullptr, ok);
        AddPairConst(pair, static_cast<std::int32_t>(min),
                     static_cast<std::int32_t>(static_cast<std::uint64_t>(min) >> 32));
    }
    if (r->form == kFormInt64) {
        SetLoc(node, pair);
        return;
    }
    FreeLoc(hi);
    int result = lo;
    if (r->size == 1 && !(RegBit(lo) & (regs ? regs : cg.allRegs) & kByteRegs)) {
        std::uint32_t want = (regs ? regs : cg.allRegs) & kByteRegs;
        result = AllocReg(want ? want : kByteRegs);
        MoveReg(result, lo);
        FreeLoc(lo);
    }
    SetLoc(node, result);
}

}  // namespace

void GenBounds(Node* node, std::uint32_t regs) {
    Node* v = node->op1;
    TypeRecord* r = MakeTypeConcrete(node->type);
    TypeRecord* vt = MakeTypeConcrete(NodeTypeOf(v));
    if (!r || !vt) CgInternal(kCgBoundsType);
    if (r->form == kFormInt64 || vt->form == kFormInt64)
        Check64(node, v, r, vt, regs);
    else
        Check32(node, v, r, vt, regs);
}

}  // namespace x86
