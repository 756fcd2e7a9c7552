// Field selection: the field's offset added to its record's location, and fields of records held
// in a register or a register pair extracted by shifts, SHLD/SHRD or the high-byte registers.

#include "code_emitters.h"
#include "codegen_state.h"
#include "designator_handlers.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "operand_encoding.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_info_predicates.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_resolution.h"
#include "unit_symbols.h"
#include "x87_operations.h"

namespace x86 {

namespace {

bool IsRegisterFieldForm(const TypeRecord* t) {
    return t && (t->form < kFormReal || t->form == kFormSet || t->form == kFormInterface);
}

// The register a field of a register or pair record is extracted into.
int FieldTargetReg(std::uint32_t regs, std::int32_t size, std::int32_t offset) {
    std::uint32_t cand = cg.allRegs;
    if (size == 1) cand &= kByteRegs;
    if (offset != 0) cand &= cg.scratchRegs;
    std::uint32_t pref = regs & cand & cg.freeRegs;
    return AllocReg(pref ? regs & cand : cand);
}

void FieldOfRegister(Node* node, int loc, std::uint32_t regs) {
    std::int32_t off = DispOf(node);
    std::int32_t size = NodeSize(node);
    if (!IsRegisterFieldForm(node->type)) {
        // A field no register holds: the register goes into a frame temporary of the field's type.
        if (!regs) CgInternal(kCgFieldShape);
        InitTempNode(node, node->type);
        StoreReg(node, loc);
        FreeLoc(loc);
        return;
    }
    if (size == NodeSize(node->op2) && off == 0) {
        SetLoc(node, loc);
        return;
    }
    if (!regs) CgInternal(kCgFieldShape);
    std::uint32_t cand = cg.allRegs;
    if (size == 1) cand &= kByteRegs;
    if (off != 0) cand &= cg.scratchRegs;
    int r = loc;
    if (!(RegBit(loc) & cand)) {
        FreeLoc(loc);
        r = FieldTargetReg(regs, size, off);
        MoveReg(r, loc);
    }
    if (off > 0) ShrRegConst(r, 8 * off, 4, false);
    if (off < 0) ShlRegConst(r, -8 * off);
    SetLoc(node, r);
}

// MOV r8, the high byte (AH, CH, DH, BH) of src.
void MoveHighByte(int r, int src) {
    Gen2Bytes(0x8A, static_cast<std::uint8_t>(0xC0 + RegField(r) + HardwareReg(src) + 4));
}

void FieldOfPair(Node* node, int pair, std::uint32_t regs) {
    std::int32_t o = DispOf(node);
    std::int32_t size = NodeSize(node);
    TypeRecord* t = node->type;
    int lo = PairLow(pair), hi = PairHigh(pair);
    if (!t || t->form == kFormReal || t->form >= kFormShortString) {
        // Both halves stored into a temporary of the record's type, read there as the field.
        if (!regs || o != 0) CgInternal(kCgFieldShape);
        InitTempNode(node, NodeTypeOf(node->op2));
        node->type = t;
        GenFrameStore(0x88, lo, DispOf(node), 4);
        GenFrameStore(0x88, hi, DispOf(node) + 4, 4);
        FreeLoc(pair);
        return;
    }
    if (size == 8 && o == 0) {
        SetLoc(node, pair);
        return;
    }
    if (!regs) CgInternal(kCgFieldShape);
    FreeLoc(pair);
    int r = FieldTargetReg(regs, size, o);
    if (o < -3 || o > 7) {
        GenOpRegReg(0x33, r, r);
    } else if (o < 0) {
        MoveReg(r, lo);
        ShlRegConst(r, -8 * o);
    } else if (o == 0) {
        MoveReg(r, lo);
    } else if (o <= 3) {
        if (size == 1 && o == 1 && (RegBit(lo) & kByteRegs)) {
            MoveHighByte(r, lo);
        } else if (r == hi) {
            Gen3Bytes(0x0F, 0xA4, static_cast<std::uint8_t>(0xC0 + RegField(lo) + HardwareReg(r)));
            GenByte(static_cast<std::uint8_t>(32 - 8 * o));
        } else {
            MoveReg(r, lo);
            Gen3Bytes(0x0F, 0xAC, static_cast<std::uint8_t>(0xC0 + RegField(hi) + HardwareReg(r)));
            GenByte(static_cast<std::uint8_t>(8 * o));
        }
    } else if (size == 1 && o == 5 && (RegBit(hi) & kByteRegs)) {
        MoveHighByte(r, hi);
    } else {
        MoveReg(r, hi);
        if (o != 4) ShrRegConst(r, 8 * o - 32, 4, false);
    }
    SetLoc(node, r);
}

// A global record whose type has initialisers keeps its type's record of type information in
// the image: the field access refers to it without placing anything.
void ReferRecordTypeInfo(Node* rec) {
    if (!IsSymbolLeaf(rec)) return;
    Symbol* sym = NodeSym(rec);
    if (sym->kind != kSymVar || sym->level != 0) return;
    TypeRecord* t = sym->type;
    if (!t || t->form != kFormRecord || !(t->st.typeFlags & kTypeHasInitializers) || !HasRTTI(t)) return;
    if (Symbol* typeSym = ImportTypeSymbol(t)) GenFixup(fixRefOnly, typeSym);
}

}  // namespace

void GenField(Node* node, std::uint32_t regs) {
    Node* rec = node->op2;
    GenNode(rec, regs);
    int loc = LocOf(rec);
    if (node->type) node->type = MakeTypeConcrete(node->type);
    ReferRecordTypeInfo(rec);
    bool thread = IsSymbolLeaf(rec) && rec->kind == kSymThreadVar;
    if (loc >= kLocIndex && loc < kLocAbs && !thread) SetScale(node, ScaleOf(rec));
    if ((loc >= kLocDisp && loc < kLocIndex) || (loc >= kLocBaseIndex && loc < kLocAbs)) {
        SetDisp(node, DispOf(node) + DispOf(rec));
        SetLoc(node, loc);
    } else if (loc >= kLocIndex && loc < kLocBaseIndex) {
        SetLoc(node, loc);
    } else if (loc >= kLocInd && loc < kLocDisp) {
        SetLoc(node, DispOf(node) != 0 ? loc + 8 : loc);
    } else if (loc == kLocAbs || loc == kLocPicAbs) {
        SetLoc(node, loc);
    } else if (loc == kLocImm) {
        if (NodeSize(node) == NodeSize(rec) && DispOf(node) == 0 && !cg.pic) {
            SetLoc(node, loc);
        } else if (regs) {
            FreeLoc(loc);
            int r = AllocReg((regs & cg.freeRegs) ? regs : cg.allRegs);
            LoadReg(r, rec);
            SetLoc(rec, r);
            FieldOfRegister(node, r, regs);
        } else {
            CgInternal(kCgFieldShape);
        }
    } else if (IsRegLoc(loc)) {
        FieldOfRegister(node, loc, regs);
    } else if (IsPairLoc(loc)) {
        FieldOfPair(node, loc, regs);
    } else if (loc == kLocFpuTop) {
        bool real = node->type && node->type->form == kFormReal;
        if (regs && real && NodeSize(node) == NodeSize(rec) && DispOf(node) == 0) {
            SetLoc(node, loc);
        } else {
            // The record goes into a frame temporary; the field is read from its slot.
            Node* slot = rec;
            if (IsSymbolLeaf(rec))
                slot = NewTempNode(NodeTypeOf(rec));
            else
                MakeTempNode(rec);
            FpuStore(slot, false);
            SetLoc(node, LocOf(slot));
            SetDisp(node, DispOf(node) + DispOf(slot));
        }
    } else {
        CgInternal(kCgFieldLoc);
    }
}

void GenIndir(Node* node, std::uint32_t) {
    int r = GenToReadReg(node->op2, cg.allRegs);
    SetLoc(node, kLocDisp + r);
}

}  // namespace x86
