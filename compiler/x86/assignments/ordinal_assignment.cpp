// Assignments of values of 1, 2 or 4 bytes by inline moves.

#include "assignments.h"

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
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

bool AsgValueUsed(const Node* node) { return node->type && node->type != VoidType() && node->type->size > 0; }

// A source of the form -d or not d over the destination's own value.
bool IsInPlaceUnop(Node* d, Node* s) {
    if (IsSymbolLeaf(s) || (s->kind != kNodeNeg && s->kind != kNodeNot)) return false;
    Node* operand = s->op1;
    if (operand == d) return true;
    if (IsSymbolLeaf(operand) || IsSymbolLeaf(d)) return IsSymbolLeaf(operand) && IsSymbolLeaf(d) && operand == d;
    return SameValueTree(operand, d);
}

// Kinds whose value GenCompare leaves in the flags (the Int64 comparisons have their own).
bool IsFlagComparison(const Node* s) {
    if (IsSymbolLeaf(s)) return false;
    int k = s->kind;
    return (k >= kNodeEqOrd && k <= kNodeGeLStr) || (k >= kNodeEqVar && k <= kNodeGeVar) || k == kNodeIn;
}

// A plain variable or structured constant (kinds 0 to 4, and 9) held in memory.
bool IsPlainMemoryVar(Node* d) {
    if (!IsSymbolLeaf(d)) return false;
    int k = d->kind;
    return ((k >= kSymVar && k <= kSymAbsolute) || k == kSymTypedConst) && !IsRegVarLeaf(d);
}

bool IsLinkTimeAddress(Node* s) {
    if (IsSymbolLeaf(s) || s->kind != kNodeAddressOf || !IsSymbolLeaf(s->op1)) return false;
    return HasConstAddress(NodeSym(s->op1));
}

bool IsLongStringConst(Node* s) {
    const TypeRecord* t = NodeTypeOf(s);
    return t && (t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString);
}

std::uint32_t SizeClassRegs(std::int32_t size) { return size == 1 ? kByteRegs : cg.allRegs; }

// A register of the size class, the destination's address registers moved aside when none is free.
int TakeRegFor(Node* d, std::int32_t size) {
    std::uint32_t cls = SizeClassRegs(size);
    if (!(cls & cg.freeRegs & 0xFF)) {
        if (!(locRegMask[LocOf(d)] & cls)) CgInternal(kCgAsgNoRegister);
        MoveOutOf(cls, d);
    }
    return AllocReg(cls);
}

// The value of the assignment when it is wanted: the destination read back.
void LeaveValue(Node* node, Node* d, std::uint32_t regs) {
    if (!AsgValueUsed(node)) return;
    std::int32_t size = NodeSize(d);
    std::uint32_t cls = size == 1 ? kByteRegs : (regs ? regs : cg.allRegs);
    if (!(cls & cg.freeRegs)) cls = SizeClassRegs(size);
    int r = AllocReg(cls);
    LoadReg(r, d);
    SetLoc(node, r);
}

}  // namespace

void GenAsgOrdPtr(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    AssignOrdPtr(node, regs);
}

void AssignOrdPtr(Node* node, std::uint32_t regs) {
    Node* d = node->op1;
    Node* s = node->op2;
    std::int32_t size = NodeSize(d);
    if (size != 1 && size != 2 && size != 4) CgInternal(kCgAsgSize);

    // A register variable takes the source's value in its register.
    if (IsRegVarLeaf(d)) {
        GenNode(d, 0);
        int varReg = LocOf(d);
        GenNode(s, SizeClassRegs(size));
        LoadReg(varReg, s);
        FreeLoc(LocOf(s));
        if (AsgValueUsed(node)) LeaveValue(node, d, regs);
        return;
    }

    // x := -x and x := not x in place.
    if (IsInPlaceUnop(d, s)) {
        if (!IsSymbolLeaf(s->op1) && s->op1 != d) GenDiscard(s->op1);
        GenNode(d, 0);
        GenOpNode(0xF6, (s->kind == kNodeNeg ? 3 : 2) << 3, d);
        if (s->kind == kNodeNeg && (s->nodeFlags & kNodeOverflowCheck)) GenOverflowCheck(NodeTypeOf(d));
        FreeLoc(LocOf(d));
        LeaveValue(node, d, regs);
        return;
    }

    // Constants: an immediate store, or zero through a cleared register.
    if (IsOrdConst(SkipZeroFields(s))) {
        GenNode(s, 0);
        GenNode(d, 0);
        Node* c = SkipZeroFields(s);
        bool immediate = LocOf(s) == kLocImm && !IsLongStringConst(c);
        std::int64_t v = immediate ? ConstValue(c) : -1;
        bool zeroThroughReg = immediate && v == 0 && size == 4 && (cg.freeRegs & cg.allRegs & 0xFF);
        if (immediate && !zeroThroughReg) {
            // The constant's own immediate when it has the destination's size (symbols and string
            // data get their fixups there), else its value in the destination's size.
            GenOpNode(0xC6, 0, d);
            if (NodeSize(c) == size)
                GenNodeImm(s);
            else
                GenImm(static_cast<std::int32_t>(v), size);
        } else {
            int r = TakeRegFor(d, size);
            LoadReg(r, s);
            StoreReg(d, r);
            FreeLoc(r);
        }
        FreeLoc(LocOf(s));
        FreeLoc(LocOf(d));
        LeaveValue(node, d, regs);
        return;
    }

    // A comparison stored straight from the flags.
    if (IsPlainMemoryVar(d) && size == 1 && IsFlagComparison(s)) {
        int cc = GenCompare(s);
        GenNode(d, 0);
        Gen2Bytes(0x0F, static_cast<std::uint8_t>(0x90 + cc));
        GenModRM(0, d);
        FreeLoc(LocOf(d));
        LeaveValue(node, d, regs);
        return;
    }

    // An address that is a link-time constant: one MOV with its fixup.
    if (size == 4 && IsLinkTimeAddress(s)) {
        GenNode(d, 0);
        int c = LocOf(d);
        if (IsRegLoc(c)) {
            GenByte(static_cast<std::uint8_t>(0xB8 + HardwareReg(c)));
        } else {
            GenByte(0xC7);
            GenModRM(0, d);
        }
        GenNodeImm(s);
        FreeLoc(c);
        LeaveValue(node, d, regs);
        return;
    }

    int r = GenRightToReadReg(d, s, SizeClassRegs(size));
    StoreReg(d, r);
    FreeLoc(LocOf(d));
    if (AsgValueUsed(node)) {
        SetLoc(node, r);
        cg.freeRegs &= ~RegBit(r);
    } else {
        FreeLoc(r);
    }
}

}  // namespace x86
