// One element tested, included or excluded: the compare chain of a constant set of few runs, a
// byte or register mask for a constant element, else the element brought into the set's bit range
// (leaving through an early exit with the carry clear when it lies outside) and BT, BTS or BTR.

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "sets.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

constexpr int kSetDigitOr = 1 << 3;
constexpr int kSetDigitAnd = 4 << 3;
constexpr int kSetDigitCmp = 7 << 3;

std::uint32_t SetWidthMask(std::int32_t size) { return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }

// A constant element: a byte of a memory set, or a mask over the whole of a register-sized one.
int ConstElementOp(int op, std::int64_t e, Node* set, const SetShape& shape) {
    if (!shape.inRegister()) {
        std::int64_t m = (e >> 3) - shape.lo;
        std::uint32_t mask = 0;
        if (m < 0 || m >= shape.size)
            m = 0;
        else
            mask = 1u << (e & 7);
        GenNode(set, cg.allRegs);
        auto disp = static_cast<std::int32_t>(m);
        if (op == kNodeIn) {
            GenByte(0xF6);
            GenModRMDisp(0, disp, set);
            GenByte(static_cast<std::uint8_t>(mask));
        } else {
            GenByte(0x80);
            GenModRMDisp(op == kNodeSetIncl ? kSetDigitOr : kSetDigitAnd, disp, set);
            GenByte(static_cast<std::uint8_t>(op == kNodeSetIncl ? mask : ~mask));
        }
        FreeLoc(LocOf(set));
        return kCcNE;
    }
    std::int64_t bit = e - 8 * shape.lo;
    std::uint32_t mask = bit >= 0 && bit < 32 ? (1u << bit) & SetWidthMask(shape.size) : 0;
    if (op == kNodeIn) return GenTestImm(set, mask, kCcNE);
    GenNode(set, cg.allRegs);
    if (op == kNodeSetIncl)
        GenOpNodeImm(kSetDigitOr, set, static_cast<std::int32_t>(mask));
    else
        GenOpNodeImm(kSetDigitAnd, set, static_cast<std::int32_t>(~mask & SetWidthMask(shape.size)));
    FreeLoc(LocOf(set));
    return kCcNE;
}

}  // namespace

int GenSetBitOp(int op, Node* elem, Node* set) {
    if (op != kNodeIn && op != kNodeSetIncl && op != kNodeSetExcl) CgInternal(kCgSetBitOp);
    SetShape shape = SetShapeOf(NodeTypeOf(set));
    if (op == kNodeIn && GenConstSetTest(elem, set, kSetTestCount, nullptr) <= 4) {
        GenConstSetTest(elem, set, kSetTestCarry, nullptr);
        return kCcB;
    }
    if (IsOrdConst(elem)) return ConstElementOp(op, ConstValue(SkipZeroFields(elem)), set, shape);

    std::int32_t esize = NodeSize(elem);
    if (esize == 3 || esize > 4) esize = 4;
    int p;
    if (TrsCompare(NeedOf(elem), NeedOf(set)) >= 0) {
        p = LoadSetElement(elem);
        AddLocUse(p);
        GenNode(set, 0);
        DropLocUse(p);
    } else {
        GenNode(set, 0);
        int held = LocOf(set);
        AddLocUse(held);
        p = LoadSetElement(elem);
        DropLocUse(held);
    }
    Label* out = nullptr;
    auto exit = [&out] { return out ? out : (out = NewLabel()); };
    std::int32_t bits = 8 * shape.size;
    std::int32_t adjust = 8 * shape.lo;
    if (esize == 1 && IsSignedOrd(elem)) {
        // A negative element leaves through JS with the carry that TEST clears; subtracting the
        // bias first would leave the borrow of an element below it set on that exit.
        GenOpRegRegSized(0x84, p, p, 1);
        GenBcc(kCcS, exit());
    }
    AddRegConstSized(p, -adjust, esize);
    if (esize > 1 || bits < 256) {
        GenOpRegImm(kSetDigitCmp, p, bits - 1, esize);
        GenBcc(kCcA, exit());
    }
    if (esize < 4) {
        if (shape.size < 16)
            GenOpRegImm(kSetDigitAnd, p, 127, 4);
        else if (!CgOptimizing() || (esize == 1 && !(RegBit(p) & kByteRegs)))
            GenOpRegImm(kSetDigitAnd, p, 255, 4);
        else
            Gen3Bytes(0x0F, esize == 1 ? 0xB6 : 0xB7, static_cast<std::uint8_t>(0xC0 + RegField(p) + HardwareReg(p)));
    }
    std::uint8_t bitOp = op == kNodeIn ? 0xA3 : op == kNodeSetIncl ? 0xAB : 0xB3;
    int c = LocOf(set);
    bool memory = !IsRegLoc(c);
    if (memory && shape.size == 1 && op == kNodeIn) {
        // BT on memory would read past the byte: the byte is tested in a register.
        int t = AllocReg(cg.allRegs);
        Gen2Bytes(0x0F, 0xB6);
        GenModRM(RegField(t), set);
        FreeLoc(c);
        Gen3Bytes(0x0F, 0xA3, static_cast<std::uint8_t>(0xC0 + RegField(p) + HardwareReg(t)));
        FreeLoc(t);
    } else if (memory && (shape.size & 1)) {
        // The dword the bit instruction reaches is aligned down to the set's rounded base, the bit
        // index raised by what the rounding took off.
        int a = LoadAddrToReg(set, cg.allRegs);
        int d = AllocReg(cg.allRegs);
        MoveReg(d, a);
        GenOpRegImm(kSetDigitAnd, d, 3, 4);
        GenOpRegReg(0x2B, a, d);
        Gen3Bytes(0xC1, static_cast<std::uint8_t>(0xE0 + HardwareReg(d)), 3);
        GenOpRegReg(0x03, p, d);
        GenByte(0x0F);
        GenModRMBaseDisp(bitOp, RegField(p), a, 0);
        FreeLoc(a);
        FreeLoc(d);
    } else {
        if (memory && shape.size % 4 == 2) GenByte(0x66);
        Gen2Bytes(0x0F, bitOp);
        GenModRM(RegField(p), set);
        FreeLoc(c);
    }
    if (out) SetLabel(out);
    FreeLoc(p);
    return kCcB;
}

}  // namespace x86
