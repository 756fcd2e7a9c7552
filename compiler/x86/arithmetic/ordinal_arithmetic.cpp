// Addition, subtraction, the logic operators, negation, Odd, the byte swap and their in-place
// assignment forms; the overflow check and the LEA form of additions of register variables.

#include <utility>
#include <vector>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr int kOrdCondNO = 1;
constexpr int kOrdCondNC = 3;
constexpr int kOrdCondE = 4;
constexpr std::uint8_t kOrdRegVarFlag = 0x08;
constexpr std::uint8_t kOrdRegVarMask = 0x28;

struct OrdOpCodes {
    std::uint8_t regRm;  // op r, r/m
    std::uint8_t rmReg;  // op r/m, r
    int digit;           // the reg field of the immediate group
};

OrdOpCodes OrdCodesOf(int kind) {
    switch (kind) {
        case kNodeAdd:
        case kNodeAddTo: return {0x02, 0x00, 0 << 3};
        case kNodeOr:
        case kNodeOrTo: return {0x0A, 0x08, 1 << 3};
        case kNodeAnd:
        case kNodeAndTo: return {0x22, 0x20, 4 << 3};
        case kNodeSub:
        case kNodeSubFrom: return {0x2A, 0x28, 5 << 3};
        case kNodeXor:
        case kNodeXorTo: return {0x32, 0x30, 6 << 3};
        default: CgInternal(kCgOrdKind);
    }
}

std::uint32_t OrdByteRegs(std::uint32_t regs) {
    std::uint32_t b = regs & kByteRegs;
    return (b & cg.freeRegs) ? b : kByteRegs;
}

std::uint32_t OrdRegsOrAll(std::uint32_t regs) { return regs ? regs : cg.allRegs; }

// The terms of an addition chain that one LEA can sum.
struct OrdLeaTerms {
    std::int64_t sum = 0;
    Node* base = nullptr;
    Node* index = nullptr;
    int scale = 0;
};

bool TakeLeaTerm(Node* t, OrdLeaTerms& terms) {
    if (IsOrdConst(t)) {
        terms.sum += ConstValue(t);
        return true;
    }
    if (IsRegVarLeaf(t)) {
        if (!terms.base) {
            terms.base = t;
        } else if (!terms.index) {
            terms.index = t;
        } else {
            return false;
        }
        return true;
    }
    if (!IsSymbolLeaf(t) && t->kind == kNodeShl && IsRegVarLeaf(t->op1) && IsOrdConst(t->op2) && !terms.index) {
        std::int64_t k = ConstValue(t->op2);
        if (k < 0 || k > 3) return false;
        terms.index = t->op1;
        terms.scale = static_cast<int>(k);
        return true;
    }
    return false;
}

bool IsUncheckedAdd(const Node* n) {
    return !IsSymbolLeaf(n) && n->kind == kNodeAdd && !(n->nodeFlags & kNodeOverflowCheck);
}

}  // namespace

bool IsOrdConst(Node* node) {
    if (IsSymbolLeaf(node)) return node->kind == kSymConst;
    return IsConstNode(node) && node->kind != kNodeAddressOf;
}

bool IsRegVarLeaf(Node* node) {
    return IsSymbolLeaf(node) && (node->kind == kSymVar || node->kind == kSymValParam) &&
           (NodeSym(node)->flags & kOrdRegVarMask) == kOrdRegVarFlag;
}

bool IsSignedOrd(Node* node) {
    const TypeRecord* t = NodeTypeOf(node);
    bool ordinal = t && ((t->form >= kFormBoolean && t->form <= kFormInteger) || t->form == kFormInt64);
    return ordinal && t->ord.low < 0;
}

void GenOverflowCheck(TypeRecord* type) {
    if (!type || !((type->form >= kFormBoolean && type->form <= kFormInteger) || type->form == kFormInt64)) return;
    std::uint16_t mask = 0x50;
    switch (type->size) {
        case 1: mask = 0x55; break;
        case 2: mask = 0x54; break;
        case 8: mask = 0x40; break;
        default: break;
    }
    Label* ok = NewLabel();
    GenBcc((type->ord.rangeMask & mask) == mask ? kOrdCondNO : kOrdCondNC, ok);
    CallHelper("@intover");
    SetLabel(ok);
}

void GenLea(int dst, int base, int index, int scale, std::int32_t disp) {
    GenByte(0x8D);
    int hb = HardwareReg(base);
    int mod = (disp == 0 && hb != 5) ? 0x00 : (FitsByte(disp) ? 0x40 : 0x80);
    if (index < 0 && hb != 4) {
        GenByte(static_cast<std::uint8_t>(mod + RegField(dst) + hb));
    } else {
        GenByte(static_cast<std::uint8_t>(mod + RegField(dst) + 4));
        int hi = index < 0 ? 4 : HardwareReg(index);
        GenByte(static_cast<std::uint8_t>((scale << 6) + (hi << 3) + hb));
    }
    if (mod == 0x40) GenByte(static_cast<std::uint8_t>(disp));
    if (mod == 0x80) GenLong(static_cast<std::uint32_t>(disp));
}

bool AddAsLea(Node* node, std::uint32_t regs) {
    // The terms from the leftmost on: the first register variable is the base.
    std::vector<Node*> chain;
    Node* n = node;
    for (; IsUncheckedAdd(n); n = n->op1) chain.push_back(n->op2);
    chain.push_back(n);
    OrdLeaTerms terms;
    for (auto t = chain.rbegin(); t != chain.rend(); ++t)
        if (!TakeLeaTerm(*t, terms)) return false;
    if (!terms.base) return false;
    regs = OrdRegsOrAll(regs);
    GenNode(terms.base, 0);
    int b = LocOf(terms.base);
    int x = -1;
    if (terms.index) {
        GenNode(terms.index, 0);
        x = LocOf(terms.index);
    }
    if (!IsRegLoc(b) || (terms.index && !IsRegLoc(x))) CgInternal(kCgOrdKind);
    FreeLoc(b);
    if (x >= 0) FreeLoc(x);
    std::int32_t s = static_cast<std::int32_t>(terms.sum);
    int dst;
    if (RegBit(b) & regs & cg.freeRegs) {
        dst = AllocReg(RegBit(b));
        if (x < 0) {
            AddRegConst(b, s);
        } else if (s == 0 && terms.scale == 0) {
            GenOpRegReg(0x03, b, x);
        } else {
            GenLea(dst, b, x, terms.scale, s);
        }
    } else {
        dst = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
        GenLea(dst, b, x, terms.scale, s);
    }
    SetLoc(node, dst);
    return true;
}

void GenSymBinOrd(Node* node, std::uint32_t regs) {
    bool check = node->nodeFlags & kNodeOverflowCheck;
    if (node->kind == kNodeAdd && !check && AddAsLea(node, regs)) return;
    regs = OrdRegsOrAll(regs);
    Node* first = node->op1;
    Node* second = node->op2;
    if (IsOrdConst(first) || TrsCompare(NeedOf(first), NeedOf(second)) < 0 ||
        (IsRegVarLeaf(first) && IsOrdConst(second)))
        std::swap(first, second);
    std::int32_t size = NodeSize(node);
    if (size == 1 || NodeSize(first) == 1) regs = OrdByteRegs(regs);
    int r = -1;
    if (IsRegVarLeaf(second) && IsRegLoc(LocOf(second))) {
        // A register variable at its last use gives up its register to the result: the other
        // operand becomes the source and nothing is copied.
        int v = LocOf(second);
        std::uint32_t g = RegsForNeed(NeedOf(second));
        if (size == 1 || NodeSize(first) == 1) g &= kByteRegs;
        if ((RegBit(v) & g) && cg.regUseCount[static_cast<std::size_t>(v)] == 1 && (g & cg.freeRegs)) {
            GenNode(first, (g & regs & cg.freeRegs) ? g & regs : g);
            int firstLoc = LocOf(first);
            AddLocUse(firstLoc);
            r = GenToReg(second, RegBit(v));
            DropLocUse(firstLoc);
            cg.freeRegs &= ~RegBit(r);
            std::swap(first, second);
        }
    }
    if (r < 0) r = GenLeftToReg(first, second, regs);
    SetLoc(node, r);
    OrdOpCodes op = OrdCodesOf(node->kind);
    int c = LocOf(second);
    FreeLoc(c);
    if (c == kLocImm) {
        std::int64_t v = IsOrdConst(second) ? ConstValue(SkipZeroFields(second)) : 2;
        if (node->kind == kNodeAdd && !check && IsOrdConst(second) && (v == 0 || v == 1 || v == -1)) {
            if (v != 0) IncDecNode(node, static_cast<std::int32_t>(v));
        } else {
            GenOpNodeImmNode(op.digit, node, second);
        }
    } else if (!(RegBit(r) & cg.scratchRegs) && IsRegLoc(c) && (RegBit(c) & cg.scratchRegs)) {
        GenOpRegRegSized(op.regRm, c, r, size);
        cg.freeRegs &= ~RegBit(c);
        SetLoc(node, c);
    } else {
        std::int32_t s = NodeSize(second);
        GenOpRegNodeSized(op.regRm, r, second, s < size ? size : s);
    }
    if (node->kind == kNodeAdd && check) GenOverflowCheck(node->type);
}

void GenSubOrd(Node* node, std::uint32_t regs) {
    regs = OrdRegsOrAll(regs);
    std::int32_t size = NodeSize(node);
    if (size <= 1) regs = OrdByteRegs(regs);
    bool check = node->nodeFlags & kNodeOverflowCheck;
    Node* right = node->op2;
    int r = GenLeftToReg(node->op1, right, regs);
    SetLoc(node, r);
    int c = LocOf(right);
    FreeLoc(c);
    if (c == kLocImm) {
        std::int64_t v = IsOrdConst(right) ? ConstValue(SkipZeroFields(right)) : 2;
        if (!check && IsOrdConst(right) && (v == 1 || v == -1)) {
            IncDecNode(node, static_cast<std::int32_t>(-v));
        } else if (node->type && node->type->form == kFormInterface) {
            Label* skip = NewLabel();
            GenOpRegRegSized(0x84, r, r, size);
            GenBcc(kOrdCondE, skip);
            GenOpNodeImmNode(5 << 3, node, right);
            SetLabel(skip);
        } else {
            GenOpNodeImmNode(5 << 3, node, right);
        }
    } else {
        GenOpRegNodeSized(0x2A, r, right, size);
    }
    if (check) GenOverflowCheck(node->type);
}

void GenNegOrd(Node* node, std::uint32_t regs) {
    regs = OrdRegsOrAll(regs);
    std::int32_t size = NodeSize(node);
    if (size == 1) regs = OrdByteRegs(regs);
    int r = GenToReg(node->op1, regs);
    SetLoc(node, r);
    GenOpRegDigit(0xF6, 3 << 3, r, size);
    if (node->nodeFlags & kNodeOverflowCheck) GenOverflowCheck(node->type);
}

void GenNotOrd(Node* node, std::uint32_t regs) {
    regs = OrdRegsOrAll(regs);
    std::int32_t size = NodeSize(node);
    if (size == 1) regs = OrdByteRegs(regs);
    int r = GenToReg(node->op1, regs);
    SetLoc(node, r);
    GenOpRegDigit(0xF6, 2 << 3, r, size);
}

void GenOddOrd(Node* node, std::uint32_t regs) {
    int r = GenToReg(node->op1, OrdByteRegs(OrdRegsOrAll(regs)));
    SetLoc(node, r);
    GenOpRegImm(4 << 3, r, 1, NodeSize(node));
}

void GenSwap(Node* node, std::uint32_t regs) {
    int r = GenToReg(node->op1, OrdByteRegs(OrdRegsOrAll(regs)));
    SetLoc(node, r);
    int h = HardwareReg(r);
    Gen2Bytes(0x86, static_cast<std::uint8_t>(0xC0 + ((h + 4) << 3) + h));
}

void GenAsgopOrd(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    Node* d = node->op1;
    Node* s = node->op2;
    OrdOpCodes op = OrdCodesOf(node->kind);
    bool check = node->nodeFlags & kNodeOverflowCheck;
    bool addSub = node->kind == kNodeAddTo || node->kind == kNodeSubFrom;
    std::int32_t size = NodeSize(d);
    if (IsOrdConst(s)) {
        GenNode(d, 0);
        std::int64_t v = ConstValue(SkipZeroFields(s));
        if (addSub && !check && (v == 1 || v == -1))
            IncDecNode(d, static_cast<std::int32_t>(node->kind == kNodeSubFrom ? -v : v));
        else
            GenOpNodeImmNode(op.digit, d, s);
    } else if (IsRegVarLeaf(d)) {
        GenNode(d, 0);
        int dr = LocOf(d);
        bool wasFree = cg.freeRegs & RegBit(dr);
        cg.freeRegs &= ~RegBit(dr);
        GenNode(s, cg.allRegs);
        int c = LocOf(s);
        if (c == kLocImm)
            GenOpNodeImmNode(op.digit, d, s);
        else
            GenOpRegNodeSized(op.regRm, dr, s, size);
        FreeLoc(c);
        if (wasFree) cg.freeRegs |= RegBit(dr);
    } else {
        int r = GenRightToReadReg(d, s, size == 1 ? kByteRegs : cg.allRegs);
        GenOpRegNode(op.rmReg, r, d);
        FreeLoc(r);
    }
    int dc = LocOf(d);
    FreeLoc(dc);
    if (addSub && check) GenOverflowCheck(NodeTypeOf(d));
    if (node->type && node->type != VoidType() && node->type->size > 0) {
        regs = OrdRegsOrAll(regs);
        if (IsRegLoc(dc)) {
            cg.freeRegs &= ~RegBit(dc);
            SetLoc(node, dc);
        } else {
            int r = AllocReg(size == 1 ? OrdByteRegs(regs) : ((regs & cg.freeRegs) ? regs : cg.allRegs));
            LoadReg(r, d);
            SetLoc(node, r);
        }
    }
}

}  // namespace x86
