// Assignments of structured values: inline pieces through one register up to 12 bytes, the block
// move above, the run-time copies of managed values, method pointers cleared to nil.

#include "assignments.h"

#include "block_operations.h"
#include "type_resolution.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "fixups.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "sets.h"
#include "stack_operations.h"
#include "statement_start.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

int (*loadMethodAddress)(int instanceReg, Node* instance, Node* method) = nullptr;

namespace {

constexpr std::uint8_t kAsgNoRefCount = 0x02;
constexpr std::uint8_t kAsgFixupAbs = 4;
constexpr std::uint8_t kNodeAsgStrucKind = 38;

// Both operands addressed, the larger need first; a first operand whose registers the second
// would need is moved into an address register and pushed around it when even that does not fit.
void AddressBoth(Node* d, Node* s) {
    bool sFirst = TrsCompare(NeedOf(s), NeedOf(d)) > 0;
    Node* first = sFirst ? s : d;
    Node* second = sFirst ? d : s;
    GenNode(first, 0);
    bool pushed = false;
    if (!NeedFits(NeedOf(second), cg.freeRegs)) {
        int c = LocOf(first);
        if (IsPairLoc(c)) {
            // The pair's registers go to the second: its two dwords wait on the stack.
            PushReg(PairHigh(c));
            PushReg(PairLow(c));
            FreeLoc(c);
            SetLoc(first, kLocStack);
        } else if (locRegMask[c]) {
            FreeLoc(c);
            int r = LoadAddrToReg(first, cg.allRegs);
            SetLoc(first, kLocInd + r);
            if (!NeedFits(NeedOf(second), cg.freeRegs)) {
                PushReg(r);
                FreeLoc(r);
                pushed = true;
            }
        }
    }
    GenNode(second, 0);
    if (pushed) {
        int c = LocOf(second);
        SetLoc(first, kLocInd + PopReg(cg.allRegs & ~locRegMask[c] & ~locValueRegMask[c]));
    }
}

// A register for a piecewise copy, an address register moved aside when none is free.
int PieceReg(Node* d, Node* s, bool byteSized) {
    std::uint32_t cls = byteSized ? kByteRegs : cg.allRegs;
    if (!(cls & cg.freeRegs & 0xFF)) {
        if (locRegMask[LocOf(d)] & cls)
            MoveOutOf(cls, d);
        else if (locRegMask[LocOf(s)] & cls)
            MoveOutOf(cls, s);
        else
            CgInternal(kCgAsgNoRegister);
    }
    return AllocReg(cls);
}

void CopyPieces(Node* d, Node* s, std::int32_t size) {
    AddressBoth(d, s);
    int c = LocOf(s);
    if (c == kLocStack) {
        // The pair's dwords, low first; each POP addresses the destination after ESP moved.
        for (std::int32_t o = 0; o < size; o += 4) {
            cg.stackAdjust += 4;
            GenByte(0x8F);
            GenModRMDisp(0, o, d);
        }
        FreeLoc(LocOf(d));
        return;
    }
    if (IsPairLoc(c)) {
        StoreReg(d, c);
        FreeLoc(c);
        FreeLoc(LocOf(d));
        return;
    }
    int r = PieceReg(d, s, size & 1);
    for (std::int32_t o = 0; o < size;) {
        std::int32_t piece = size - o >= 4 ? 4 : (size - o >= 2 ? 2 : 1);
        if (piece == 2) GenByte(0x66);
        GenByte(piece == 1 ? 0x8A : 0x8B);
        GenModRMDisp(RegField(r), o, s);
        if (piece == 2) GenByte(0x66);
        GenByte(piece == 1 ? 0x88 : 0x89);
        GenModRMDisp(RegField(r), o, d);
        o += piece;
    }
    FreeLoc(r);
    FreeLoc(LocOf(s));
    FreeLoc(LocOf(d));
}

void CopyBlock(Node* d, Node* s, std::int32_t size) {
    std::uint32_t saved = SetupBlockMove(s, d);
    cg.freeRegs |= RegBit(kESI) | RegBit(kEDI);
    BlockMove(size, kEDI, kESI);
    PopRegs(saved);
}

// The element count of a static array over all its dimensions, and its innermost element type.
std::int32_t ElementCount(TypeRecord* t, TypeRecord** element) {
    TypeRecord* e = t;
    while (e && e->form == kFormArray && e->arr.elementType) e = e->arr.elementType;
    *element = e;
    return e && e->size > 0 ? t->size / e->size : 0;
}

// d := d + x, d := d * x, d := d - x, d := x + d and d := x * d: the operation done on the
// destination itself.
bool AssignSetInPlace(Node* d, Node* s, TypeRecord* t) {
    if (IsSymbolLeaf(s) || s->kind < kNodeSetIntersect || s->kind > kNodeSetDiff) return false;
    Node* same = nullptr;
    Node* other = nullptr;
    if (s->op1 == d || SameValueTree(s->op1, d)) {
        same = s->op1;
        other = s->op2;
    } else if (s->kind != kNodeSetDiff && (s->op2 == d || SameValueTree(s->op2, d))) {
        same = s->op2;
        other = s->op1;
    } else {
        return false;
    }
    if (!IsSymbolLeaf(same) && same != d) GenDiscard(same);
    GenSetBinop(s->kind, d, other, t);
    return true;
}

}  // namespace

bool BuildsMethodPointer(const Node* node) {
    if (IsSymbolLeaf(node) || node->kind != kNodeAsgStrucKind || !node->op2) return false;
    const Node* s = node->op2;
    return !IsSymbolLeaf(s) && s->kind == kNodeArg;
}

void GenAsgStruc(Node* node, std::uint32_t regs) {
    BeginStatement(node);
    AssignStruc(node, regs);
}

void AssignStruc(Node* node, std::uint32_t regs) {
    Node* d = node->op1;
    Node* s = node->op2;
    TypeRecord* t = MakeTypeConcrete(NodeTypeOf(d));
    if (!t) CgInternal(kCgAsgSize);
    if (t->form == kFormSet && AssignSetInPlace(d, s, t)) return;
    bool managed = MustDestroy(t) && !(node->nodeFlags & kAsgNoRefCount);
    std::int32_t size = t->size;
    if (t->form == kFormObject && t->st.cls.vmtOffset >= 0) {
        // The helper copies around the VMT field, whose offset comes in ECX.
        LoadArgPair(MakeAddrNode(d), MakeAddrNode(s));
        int ecx = AllocReg(RegBit(kECX));
        GenByteLong(0xB9, static_cast<std::uint32_t>(t->st.cls.vmtOffset));
        if (managed) {
            // The type information's address as the helper's stack argument.
            int r = AllocReg(cg.allRegs & ~(RegBit(kEAX) | RegBit(kEDX) | RegBit(kECX)));
            LoadTypeInfo(r, t);
            PushReg(r);
            FreeLoc(r);
            CallHelper("@CopyObject");
            cg.stackAdjust += 4;
        } else {
            CallHelper("@objcopy");
        }
        FreeLoc(ecx);
        FreeLoc(kEAX);
        FreeLoc(kEDX);
        return;
    }
    if (node->nodeFlags & kAsgIntoDestination) {
        GenResultInto(node);
        return;
    }
    if (!managed) {
        if (size == 0) {
            GenDiscard(s);
            return;
        }
        if (size == 1 || size == 2 || size == 4) {
            AssignOrdPtr(node, regs);
            return;
        }
        if (BuildsMethodPointer(node)) {
            // The front end pairs the method with the instance (method first). The instance goes
            // into the data word, then the code address from the method dispatch.
            Node* method = s->op1;
            Node* instance = s->op2;
            if (!loadMethodAddress) CgInternal(kCgAsgNoMethodAddress);
            int r = GenRightToReadReg(d, instance, cg.allRegs);
            GenByte(0x89);
            GenModRMDisp(RegField(r), 4, d);
            if (BindingOf(method) == MethodBinding::kStatic) {
                // A statically bound method: its address is a link-time constant.
                FreeLoc(r);
                GenByte(0xC7);
                GenModRMDisp(0, 0, d);
                GenFixup(kAsgFixupAbs, NodeSym(method));
                GenLong(0);
                FreeLoc(LocOf(d));
                return;
            }
            int code = loadMethodAddress(r, instance, method);
            GenByte(0x89);
            GenModRMDisp(RegField(code), 0, d);
            FreeLoc(code);
            FreeLoc(r);
            FreeLoc(LocOf(d));
            return;
        }
        if (t->form == kFormProcedure && IsConstNode(SkipZeroFields(s))) {
            // The nil method pointer: both words from one cleared register.
            if (size != 8) CgInternal(kCgAsgMethodPointer);
            GenNode(d, 0);
            int r = PieceReg(d, d, false);
            GenOpRegReg(0x33, r, r);
            GenByte(0x89);
            GenModRMDisp(RegField(r), 0, d);
            GenByte(0x89);
            GenModRMDisp(RegField(r), 4, d);
            FreeLoc(r);
            FreeLoc(LocOf(d));
            return;
        }
        if (size > 12 || size < 0) {
            if (size < 0) CgInternal(kCgAsgSize);
            CopyBlock(d, s, size);
            return;
        }
        CopyPieces(d, s, size);
        return;
    }
    if (t->form == kFormVariant) {
        LoadArgPair(MakeAddrNode(d), MakeAddrNode(s));
        CallVariantHelper("@VarCopy");
    } else if (t->form == kFormArray) {
        TypeRecord* element = nullptr;
        std::int32_t count = ElementCount(t, &element);
        PushImm(count);
        LoadArgPair(MakeAddrNode(d), MakeAddrNode(s));
        int ecx = AllocReg(RegBit(kECX));
        LoadTypeInfo(ecx, element);
        CallHelper("@CopyArray");
        cg.stackAdjust += 4;
        FreeLoc(ecx);
    } else if (t->form == kFormRecord || t->form == kFormObject) {
        LoadArgPair(MakeAddrNode(d), MakeAddrNode(s));
        CallCopyRecord(t);
    } else {
        CgInternal(kCgAsgManagedForm);
    }
    FreeLoc(kEAX);
    FreeLoc(kEDX);
    FreeLoc(kECX);
}

}  // namespace x86
