// Array and string elements: the base's address with an index register as a base+index
// location, the index widened to 32 bits, and the range check of string and dynamic-array indexes
// against the length before the data ("@bounderr").

#include "branch_records.h"
#include "code_emitters.h"
#include "constant_operands.h"
#include "codegen_state.h"
#include "designator_handlers.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "pooled_constants.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x87_operations.h"

namespace x86 {

namespace {

constexpr int kIdxCondB = 2;
constexpr int kIdxCondE = 4;
constexpr std::uint8_t kBoundsStatic = 0x80;
constexpr std::uint8_t kBoundsByteLength = 0x40;

// The dynamic range check an index asks for.
struct IndexRangeCheck {
    bool on = false;
    std::int64_t low = 0;
    std::int32_t d = 1;
    bool byteLength = false;
    std::int32_t c = 1;
};

// A bounds node with an empty static range, no static flag and no bound operand.
bool AsksDynamicIndexCheck(const Node* n) {
    if (IsSymbolLeaf(n) || n->kind != kNodeRangeCheck || !n->type) return false;
    return n->type->ord.low > n->type->ord.high && !(n->nodeFlags & kBoundsStatic) && !n->op2;
}

Node* UnwrapIndex(Node* x, std::int32_t elementSize, IndexRangeCheck& check) {
    Node* inner = x;
    std::int32_t c = 1;
    if (!IsSymbolLeaf(inner) && inner->kind == kNodeMul && IsOrdConst(inner->op2)) {
        c = static_cast<std::int32_t>(ConstValue(inner->op2));
        inner = inner->op1;
    }
    if (!IsSymbolLeaf(inner) && inner->kind == kNodeConvert) inner = inner->op1;
    if (!AsksDynamicIndexCheck(inner)) return x;
    check.on = true;
    check.c = c;
    check.low = inner->type->ord.low;
    if (check.low == 1) {
        check.d = elementSize;
        check.byteLength = inner->nodeFlags & kBoundsByteLength;
    }
    return inner->op1;
}

void GenIndexRangeCheck(const IndexRangeCheck& check, int i, int p) {
    std::int32_t low = static_cast<std::int32_t>(check.low);
    AddRegConst(i, -low);
    Label* error = NewLabel();
    Label* ok = NewLabel();
    bool doubled = check.d == 2 && check.byteLength;
    if (doubled) {
        GenOpRegReg(0x03, i, i);
        GenBcc(kIdxCondB, error);
    }
    GenOpRegReg(0x85, p, p);
    GenBcc(kIdxCondE, error);
    Gen3Bytes(0x3B, static_cast<std::uint8_t>(0x40 + RegField(i) + HardwareReg(p)), 0xFC);
    GenBcc(kIdxCondB, ok);
    SetLabel(error);
    CallHelper("@bounderr");
    SetLabel(ok);
    if (doubled) ShrRegConst(i, 1, 4, false);
    AddRegConst(i, low);
}

// A UnicodeString returned by a call and dereferenced: its length counts characters whatever
// the index's byte-length mark says, so the index is not doubled for the compare.
bool IsUnicodeStringFromCall(Node* q) {
    if (IsSymbolLeaf(q) || q->kind != kNodeIndir || !q->op2 || IsSymbolLeaf(q->op2) || q->op2->kind != kNodeCall)
        return false;
    const TypeRecord* t = NodeTypeOf(q->op2);
    return t && t->form == kFormUnicodeString;
}

// The base's location when it needs its address in a register first.
bool LocHasIndex(int loc) { return loc >= kLocIndex && loc < kLocAbs; }

}  // namespace

int IndexToReg(Node* node, std::uint32_t regs) {
    regs = regs ? regs : cg.allRegs;
    std::int32_t size = NodeSize(node);
    if (size >= 4 || (!IsSymbolLeaf(node) && node->kind == kNodeRangeCheck)) return GenToReadReg(node, regs);
    if (IsOrdConst(node)) {
        int r = AllocReg(regs);
        std::int32_t v = static_cast<std::int32_t>(ConstValue(SkipZeroFields(node)));
        if (v == 0)
            GenOpRegReg(0x33, r, r);
        else
            GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), static_cast<std::uint32_t>(v));
        return r;
    }
    const TypeRecord* t = NodeTypeOf(node);
    if (!t || t->form > kFormInteger) CgInternal(kCgIndexType);
    GenNode(node, 0);
    int c = LocOf(node);
    FreeLoc(c);
    int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
    bool isSigned = t->ord.low < 0;
    if (size == 1 && !isSigned) {
        bool awkward = !(RegBit(r) & kByteRegs) || (IsRegLoc(c) && c >= kESI) || (locRegMask[c] & RegBit(r));
        if (awkward) {
            // A source register without a byte form cannot be widened by MOVZX.
            bool noByteForm = IsRegLoc(c) && !(RegBit(c) & kByteRegs);
            if (IsRegLoc(c) && (!CgOptimizing() || t->ord.high <= 127 || noByteForm)) {
                MoveReg(r, c);
                GenOpRegImm(4 << 3, r, t->ord.high <= 127 ? 0x7F : 0xFF, 4);
                return r;
            }
        } else if (!CgOptimizing()) {
            GenOpRegReg(0x33, r, r);
            if (IsRegLoc(c))
                GenOpRegRegSized(0x8A, r, c, 1);
            else
                LoadReg(r, node);
            return r;
        }
    }
    GenByte(0x0F);
    GenByte(static_cast<std::uint8_t>((isSigned ? 0xBE : 0xB6) + (size == 2 ? 1 : 0)));
    GenModRM(RegField(r), node);
    return r;
}

void GenIndex(Node* node, std::uint32_t regs) {
    // The strength reduction of counted loops takes the indexes of the outer nodes of a chain
    // into its induction pointer: such a node is its array operand at its constant offset.
    if (!node->op3) {
        GenField(node, regs);
        return;
    }
    Node* q = node->op2;
    IndexRangeCheck check;
    Node* x = UnwrapIndex(node->op3, NodeSize(node), check);
    if (check.byteLength && IsUnicodeStringFromCall(q)) check.byteLength = false;
    SetScale(node, static_cast<int>(reinterpret_cast<std::uintptr_t>(node->op4) & 3));
    int i;
    if (TrsCompare(NeedOf(q), NeedOf(x)) > 0) {
        GenNode(q, cg.allRegs);
        if (LocHasIndex(LocOf(q))) SetLoc(q, kLocInd + LoadAddrToReg(q, cg.allRegs));
        int ql = LocOf(q);
        if (NeedFits(NeedOf(x), cg.freeRegs)) {
            AddLocUse(ql);
            i = IndexToReg(x, cg.allRegs);
            DropLocUse(ql);
        } else {
            PushAddr(q);
            i = IndexToReg(x, cg.allRegs);
            SetLoc(q, kLocInd + PopReg(cg.allRegs & ~RegBit(i)));
        }
    } else {
        i = IndexToReg(x, cg.allRegs);
        GenNode(q, cg.allRegs);
        if (LocHasIndex(LocOf(q))) SetLoc(q, kLocInd + LoadAddrToReg(q, cg.allRegs));
    }
    int ql = LocOf(q);
    if (IsRegLoc(ql) || IsPairLoc(ql)) {
        // An array held in registers is addressed in a frame temporary.
        Node* slot = NewTempNode(NodeTypeOf(q));
        if (IsPairLoc(ql)) {
            GenFrameStore(0x88, PairLow(ql), DispOf(slot), 4);
            GenFrameStore(0x88, PairHigh(ql), DispOf(slot) + 4, 4);
        } else {
            StoreReg(slot, ql);
        }
        FreeLoc(ql);
        q = slot;
        ql = LocOf(q);
    }
    if (check.on) {
        if (!(ql >= kLocInd && ql < kLocIndex) || ql == kLocFrame || ql == kLocFrameless) CgInternal(kCgCheckedBase);
        GenIndexRangeCheck(check, i, locBaseReg[static_cast<std::size_t>(ql)]);
    }
    int b = i;
    if (check.on && check.c >= 2) {
        b = AllocReg(cg.allRegs);
        MulRegConst(b, i, check.c);
        FreeLoc(i);
    }
    if (ql >= kLocInd && ql < kLocIndex) {
        int base = locBaseReg[static_cast<std::size_t>(ql)];
        if (ql >= kLocDisp) SetDisp(node, DispOf(node) + DispOf(q));
        SetLoc(node, BaseIndexLoc(base, b));
    } else if (ql == kLocAbs) {
        SetLoc(node, kLocIndex + b);
    } else if (ql == kLocPicAbs) {
        SetLoc(node, kLocPicIndex + b);
    } else {
        CgInternal(kCgIndexBase);
    }
}

void GenAddr(Node* node, std::uint32_t regs) {
    regs = regs ? regs : cg.allRegs;
    Node* q = node->op1;
    if (!IsSymbolLeaf(q) && q->kind == kNodeAddressOf) {
        // An address has no address of its own: it is kept in a frame temporary, whose address
        // is the result.
        int v = GenToReg(q, cg.allRegs);
        MakeTempNode(q);
        StoreReg(q, v);
        FreeLoc(v);
        int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        LoadAddr(r, q);
        SetLoc(node, r);
        return;
    }
    const TypeRecord* qt = NodeTypeOf(q);
    if (qt && qt->form == kFormReal && IsConstNode(q) && FindFpuConst(q) >= 0) {
        // The x87 would load this constant directly; its address needs it in the pool.
        SetLoc(q, cg.pic ? kLocPicAbs : kLocAbs);
        SetPoolOffset(q, BufferConstChecked(q));
        SetLoc(node, kLocImm);
        return;
    }
    GenNode(q, regs);
    int c = LocOf(q);
    if (c == kLocAbs) {
        SetLoc(node, kLocImm);
        return;
    }
    if (c == kLocImm) {
        // A constant's address is the address of its pooled copy.
        SetLoc(q, cg.pic ? kLocPicAbs : kLocAbs);
        SetPoolOffset(q, BufferConstChecked(q));
        SetLoc(node, kLocImm);
        return;
    }
    if (c == kLocFpuTop) {
        Node* slot = q;
        if (IsSymbolLeaf(q))
            slot = NewTempNode(NodeTypeOf(q));
        else
            MakeTempNode(q);
        FpuStore(slot, false);
        int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        LoadAddr(r, slot);
        SetLoc(node, r);
        return;
    }
    if (c >= kLocInd && c < kLocDisp) {
        SetLoc(node, c - kLocInd);
        return;
    }
    if (c >= kLocDisp && c < kLocFrame && DispOf(q) == 0) {
        SetLoc(node, c - kLocDisp);
        return;
    }
    if (IsRegLoc(c) || IsPairLoc(c)) {
        std::int32_t size = IsPairLoc(c) ? 8 : NodeSize(q);
        std::int32_t temp = AllocTemp(size);
        if (IsPairLoc(c)) {
            GenFrameStore(0x88, PairLow(c), temp, 4);
            GenFrameStore(0x88, PairHigh(c), temp + 4, 4);
        } else {
            GenFrameStore(0x88, c, temp, size == 3 ? 4 : size);
        }
        FreeLoc(c);
        int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        GenModRMFrame(0x8D, RegField(r), temp);
        SetLoc(node, r);
        return;
    }
    if (c < kLocInd || c > kLocPicAbs) CgInternal(kCgAddrLoc);
    FreeLoc(c);
    int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
    LoadAddr(r, q);
    SetLoc(node, r);
}

}  // namespace x86
