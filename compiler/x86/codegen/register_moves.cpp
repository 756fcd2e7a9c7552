// Register moves and address loads.

#include "register_moves.h"

#include "attributes.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "fixups.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "statement_start.h"
#include "symbol.h"
#include "unit_symbols.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace {

// Emits the x86 instructions that bring values and addresses into registers and store them back,
// choosing the shortest form the operand's location code permits. Apart from GenToPair, which
// generates its node first, the routines expect the node to have its location already. Register
// numbers are internal ones, so HardwareReg or RegField must translate them before they enter an
// opcode or ModRM byte. Int64 values travel as two dwords, the low one at offset 0 and the high
// one at offset 4. With cg.pic set, symbol addresses are formed relative to EBX, which must then
// hold its base.
constexpr std::int32_t kMsgLocalSymbolAddress = ErrId(360);  // E2278
constexpr std::uint32_t kLocalRoutineFlag = 0x08;

bool IsStringForm(const TypeRecord* t) {
    return t && (t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString);
}

// A string constant counts as zero when it has no value record or its length is 0; a string node
// that is not a constant never does.
bool IsZeroConst(Node* n) {
    const TypeRecord* t = NodeTypeOf(n);
    if (IsStringForm(t)) {
        if (!IsConstNode(n)) return false;
        if (!n->value) return true;
        return t->form == kFormWideString ? static_cast<const WideStringVal*>(n->value)->length == 0
                                          : static_cast<const AnsiStringVal*>(n->value)->length == 0;
    }
    return ConstValue(n) == 0;
}

bool IsTypeLeaf(const Node* n) { return IsSymbolLeaf(n) && (n->kind == kSymClassVmt || n->kind == kSymType); }

void RequireByte(int reg, Node* node) {
    // A one-byte value needs a register with a byte form; class and type leaves are exempt.
    if (NodeSize(node) == 1 && !(RegBit(reg) & kByteRegs) && !IsTypeLeaf(node)) CgInternal(kCgByteReg);
}

}  // namespace

void MoveReg(int dst, int src) {
    if (dst == src) return;
    if (IsPairLoc(dst) || IsPairLoc(src)) CgInternal(kCgPairNotReg);
    GenOpRegReg(0x8B, dst, src);
}

void SwapRegs(int a, int b) {
    if (a == b) return;
    // XCHG with EAX has a one-byte form, 0x90 plus the other register.
    if (a == kEAX || b == kEAX)
        GenByte(static_cast<std::uint8_t>(0x90 + HardwareReg(a == kEAX ? b : a)));
    else
        GenOpRegReg(0x87, a, b);
}

void LoadReg(int reg, Node* node) {
    if (IsPairLoc(reg)) CgInternal(kCgPairNotReg);
    RequireByte(reg, node);
    int c = LocOf(node);
    std::int32_t size = NodeSize(node);
    if (IsRegLoc(c)) {
        MoveReg(reg, c);
        return;
    }
    // EAX has a short absolute form without ModRM. When optimizing, sizes 1 and 2 pass it by to
    // reach the zero-extending load below.
    if (reg == kEAX && c == kLocAbs && (!CgOptimizing() || size > 2)) {
        int w = OpSize(size);
        GenByte(static_cast<std::uint8_t>(0xA0 + w));
        GenAbsAddr(node);
        return;
    }
    if (c == kLocImm) {
        Node* n = SkipZeroFields(node);
        const TypeRecord* t = NodeTypeOf(n);
        bool constant = IsConstNode(n) || (IsSymbolLeaf(n) && n->kind == kSymConst);
        if (constant && IsZeroConst(n)) {
            // XOR of the register with itself is shorter than a move of 0, but it changes the
            // flags.
            GenOpRegReg(0x33, reg, reg);
            return;
        }
        if (constant && !IsStringForm(t) && ConstValue(n) == -1) {
            // OR reg, -1 takes three bytes where a 32-bit immediate move takes five; it too
            // changes the flags.
            Gen3Bytes(0x83, static_cast<std::uint8_t>(0xC8 + HardwareReg(reg)), 0xFF);
            return;
        }
        if (constant && IsStringForm(t) && cg.pic) {
            // The string's address cannot be a plain immediate here, so the node is re-marked
            // before LEA is encoded from it.
            SetPicAbs(node);
            GenByte(0x8D);
            GenModRM(RegField(reg), node);
            return;
        }
        // Sizes 0 and above 4, and strings, load a full dword. Size 1 uses opcode 0xB0, size 2
        // uses 0xB8 behind a 0x66 prefix.
        std::int32_t isize = size > 4 || size == 0 || IsStringForm(t) ? 4 : size;
        int w = isize == 1 ? 0 : 1;
        if (isize == 2) GenByte(0x66);
        GenByte(static_cast<std::uint8_t>(0xB0 + 8 * w + HardwareReg(reg)));
        GenNodeImm(node);
        return;
    }
    if (c >= kLocFpuTop && c != kLocPicAbs) CgInternal(kCgNoEncoding);
    if (CgOptimizing() && (size == 1 || size == 2)) {
        // MOVZX fills the whole register, so no old upper bits remain.
        Gen2Bytes(0x0F, size == 1 ? 0xB6 : 0xB7);
        GenModRM(RegField(reg), node);
        return;
    }
    GenOpRegNodeSized(0x8A, reg, node, size);
}

void StoreReg(Node* node, int reg) {
    int c = LocOf(node);
    if (c == reg) return;
    std::int32_t size = NodeSize(node);
    if (IsPairLoc(reg)) {
        int low = PairLow(reg), high = PairHigh(reg);
        // Only the low half can use the short EAX form; the high half goes through the general
        // encoding at offset 4.
        if (low == kEAX && c == kLocAbs) {
            GenByte(0xA3);
            GenAbsAddr(node);
        } else {
            GenByte(0x89);
            GenModRM(RegField(low), node);
        }
        GenByte(0x89);
        GenModRMDisp(RegField(high), 4, node);
        return;
    }
    if (size == 1 && !(RegBit(reg) & kByteRegs)) CgInternal(kCgByteReg);
    if (reg == kEAX && c == kLocAbs) {
        int w = OpSize(size);
        GenByte(static_cast<std::uint8_t>(0xA2 + w));
        GenAbsAddr(node);
        return;
    }
    GenOpRegNodeSized(0x88, reg, node, size);
}

void LoadAddr(int reg, Node* node) {
    int c = LocOf(node);
    if (c == kLocAbs) {
        GenByte(static_cast<std::uint8_t>(0xB8 + HardwareReg(reg)));
        GenAbsAddr(node);
        return;
    }
    if (c >= kLocInd && c < kLocDisp) {
        MoveReg(reg, c & 7);
        return;
    }
    if (c >= kLocDisp && c < kLocIndex) {
        int b = c & 7;
        // Pushes make stackAdjust negative, so subtracting it reaches past them: displacement 8
        // after one push (-4) becomes 12.
        std::int32_t d = DispOf(node) - (b == kESP ? cg.stackAdjust : 0);
        if (b == reg) {
            AddRegConst(reg, d);
            return;
        }
        if (d == 0) {
            MoveReg(reg, b);
            return;
        }
    } else if (c >= kLocIndex && c < kLocPicIndex && ScaleOf(node) == 0 && (c & 7) == reg) {
        // The base is already in reg, so adding the absolute address as an immediate finishes the
        // job; EAX has its own shorter opcode.
        if (reg == kEAX)
            GenByte(0x05);
        else
            Gen2Bytes(0x81, static_cast<std::uint8_t>(0xC0 + HardwareReg(reg)));
        GenAbsAddr(node);
        return;
    } else if (c >= kLocBaseIndex && c < kLocAbs && ScaleOf(node) == 0 && (c - 40) % 8 == reg && DispOf(node) == 0) {
        // Base in reg, no scale and no displacement: adding the index register gives the address.
        GenOpRegReg(0x03, reg, (c - 40) / 8);
        return;
    }
    if (cg.pic && IsSymbolLeaf(node) && (node->kind == kSymProc || node->kind == kSymTypedConst)) {
        LoadSymAddr(reg, NodeSym(node));
        return;
    }
    GenByte(0x8D);
    GenModRM(RegField(reg), node);
}

int LoadAddrToReg(Node* node, std::uint32_t regs) {
    int c = LocOf(node);
    // Released before the allocation so that the result may reuse a register of the address; LEA
    // reads its operand before it writes.
    FreeLoc(c);
    int r = AllocReg(regs);
    if (c == kLocImm) {
        Node* n = SkipZeroFields(node);
        if (!IsSymbolLeaf(n) && n->kind == kNodeAddressOf) {
            // An address constant is written to a frame temporary; r first carries the value and
            // then ends as the address of that temporary.
            std::int32_t temp = AllocTemp(4);
            GenByte(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)));
            GenNodeImm(n);
            GenFrameStore(0x88, r, temp, 4);
            GenModRMFrame(0x8D, RegField(r), temp);
            return r;
        }
        // The constant's pooled copy: the pool itself is laid out with the routine's constants.
        GenByte(0x8D);
        // ModRM with mod 0 and r/m 5 means a bare 32-bit displacement, which the label fills in.
        GenByte(static_cast<std::uint8_t>(0x05 + RegField(r)));
        GenLabelAddr(PoolOffsetOf(node), ConstPoolLabel());
        return r;
    }
    LoadAddr(r, node);
    return r;
}

int LoadSymAddr(int reg, Symbol* symbol) {
    // Resolved first, because the level, kind and flag tests below must see the concrete symbol.
    symbol = ConcreteSymbolOf(symbol);
    if (!cg.pic) {
        // This is a MOV from memory: the register receives the dword stored at the fixed-up place,
        // not the place itself.
        Gen2Bytes(0x8B, static_cast<std::uint8_t>(0x05 + RegField(reg)));
        GenFixup(4, symbol);
        GenLong(0);
        return reg;
    }
    // Counts as imported with a negative level, or at level 0 when it is a routine flagged
    // external.
    bool imported = symbol->level < 0 || (symbol->level == 0 && IsDeclaredRoutineKind(symbol->kind) &&
                                          (symbol->memberFlags & kMemberExternal));
    // Mod 2 with EBX as base: [EBX + disp32], the displacement being left to the fixup.
    std::uint8_t modrm = static_cast<std::uint8_t>(0x80 + RegField(reg) + HardwareReg(kEBX));
    if (imported) {
        Gen2Bytes(0x8B, modrm);
        GenFixup(6, symbol);
        GenLong(0);
        return reg;
    }
    if (symbol->kind == kSymProc && TestSymFlagsEx(symbol, kLocalRoutineFlag)) {
        // The error is placed on the line of the statement that BeginStatement recorded last.
        MessagePlace place(CgStatementLine());
        Error(kMsgLocalSymbolAddress, symbol->name);
    }
    // Types and class VMTs are read through a memory slot with MOV; for the others LEA computes
    // the address directly.
    Gen2Bytes(symbol->kind == kSymClassVmt || symbol->kind == kSymType ? 0x8B : 0x8D, modrm);
    GenFixup(4, symbol);
    GenLong(0);
    return reg;
}

void LoadPairConst(int pair, std::int32_t lo, std::int32_t hi) {
    int low = PairLow(pair), high = PairHigh(pair);
    if (lo == 0)
        GenOpRegReg(0x33, low, low);
    else
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(low)), static_cast<std::uint32_t>(lo));
    // The low half must be loaded by now, since equal halves are copied from it: for -1 the second
    // immediate of five bytes becomes a two-byte move.
    if (hi == 0)
        GenOpRegReg(0x33, high, high);
    else if (hi == lo)
        GenOpRegReg(0x8B, high, low);
    else
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(high)), static_cast<std::uint32_t>(hi));
}

int GenToPair(Node* node, std::uint32_t regs) {
    GenNode(node, regs);
    int c = LocOf(node);
    // A pair is kept only if both its registers lie inside regs.
    if (IsPairLoc(c) && (locValueRegMask[static_cast<std::size_t>(c)] & ~regs) == 0) return c;
    // The operand is released before the pair is taken, so the pair may overlap the address
    // registers; the code below has to allow for that.
    FreeLoc(c);
    int p = AllocPair(regs);
    Node* n = SkipZeroFields(node);
    if (c == kLocImm && (IsConstNode(n) || (IsSymbolLeaf(n) && n->kind == kSymConst))) {
        const TypeRecord* t = NodeTypeOf(n);
        std::int64_t v = ConstValue(n);
        // Narrower types extend by their range: -1 in a type with a negative lower bound gives a
        // high half of -1, while 0xFFFFFFFF in an unsigned type gives 0.
        std::int32_t lo = static_cast<std::int32_t>(v), hi;
        if (t && t->form == kFormInt64)
            hi = static_cast<std::int32_t>(v >> 32);
        else
            hi = (t && t->ord.low < 0 && lo < 0) ? -1 : 0;
        LoadPairConst(p, lo, hi);
        return p;
    }
    if (IsPairLoc(c)) {
        // AllocPair's pairs are disjoint, so neither copy can overwrite a source still to be read.
        MoveReg(PairHigh(p), PairHigh(c));
        MoveReg(PairLow(p), PairLow(c));
        return p;
    }
    if (c < kLocInd || c > kLocPicAbs) CgInternal(kCgNoEncoding);
    std::uint32_t address = locRegMask[static_cast<std::size_t>(c)];
    std::uint32_t pairMask = locValueRegMask[static_cast<std::size_t>(p)];
    if ((address & pairMask) == pairMask) {
        // Both halves would overwrite the address: it moves into one register first.
        cg.freeRegs |= pairMask;
        // Must precede SetLoc, because the address is computed from the node's old location.
        int r = LoadAddrToReg(node, cg.allRegs);
        SetLoc(node, kLocInd + r);
        // Releasing r lets the new pair include it; with a single address register at most one
        // half can clash.
        FreeLoc(kLocInd + r);
        p = AllocPair(regs);
        pairMask = locValueRegMask[static_cast<std::size_t>(p)];
        address = RegBit(r);
    }
    // The half that shares a register with the address is loaded last. If that is the low half,
    // the dword at offset 4 goes first.
    if (address & RegBit(PairLow(p))) {
        GenByte(0x8B);
        GenModRMDisp(RegField(PairHigh(p)), 4, node);
        GenByte(0x8B);
        GenModRM(RegField(PairLow(p)), node);
    } else {
        GenByte(0x8B);
        GenModRM(RegField(PairLow(p)), node);
        GenByte(0x8B);
        GenModRMDisp(RegField(PairHigh(p)), 4, node);
    }
    return p;
}

void StoreInt64Const(Node* node, std::int32_t lo, std::int32_t hi) {
    int c = LocOf(node);
    if (IsPairLoc(c)) {
        LoadPairConst(c, lo, hi);
        return;
    }
    // MOV with a 32-bit immediate, once for each dword; no register is needed.
    GenByte(0xC7);
    GenModRMDisp(0, 0, node);
    GenLong(static_cast<std::uint32_t>(lo));
    GenByte(0xC7);
    GenModRMDisp(0, 4, node);
    GenLong(static_cast<std::uint32_t>(hi));
}

void StoreInt64HalfImm(Node* node, std::int32_t value, int how) {
    int c = LocOf(node);
    if (IsPairLoc(c)) {
        // Bit 0x04 of how selects the low half, and without it the high half is written; other
        // bits are ignored.
        int r = (how & 0x04) ? PairLow(c) : PairHigh(c);
        GenByteLong(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)), static_cast<std::uint32_t>(value));
        return;
    }
    GenByte(0xC7);
    GenModRMDisp(0, (how & 0x04) ? 0 : 4, node);
    GenLong(static_cast<std::uint32_t>(value));
}

namespace {

// One dword of a 64-bit addition: ALU group digit on a register or on the memory half at off.
void AddHalf(int digit, int reg, Node* node, std::int32_t off, std::int32_t imm) {
    bool shortImm = FitsByte(imm);
    if (reg >= 0) {
        GenOpRegImm(digit, reg, imm, 4);
        return;
    }
    // Opcode 0x83 takes a sign-extended byte, 0x81 a full dword. The immediate must follow the
    // ModRM bytes and displacement.
    GenByte(shortImm ? 0x83 : 0x81);
    GenModRMDisp(digit, off, node);
    if (shortImm)
        GenByte(static_cast<std::uint8_t>(imm));
    else
        GenLong(static_cast<std::uint32_t>(imm));
}

void AddInt64(int pair, Node* node, std::int32_t lo, std::int32_t hi) {
    if (lo == 0 && hi == 0) return;
    // Pair 0 stands for memory; a register number of -1 sends AddHalf to the node.
    int low = pair ? PairLow(pair) : -1, high = pair ? PairHigh(pair) : -1;
    if (hi >= 0) {
        // ADD then ADC: the carry links the halves, so nothing that changes the flags may come
        // between them.
        AddHalf(0x00, low, node, 0, lo);
        AddHalf(0x10, high, node, 4, hi);
    } else {
        // A negative constant is subtracted as its negation, SUB then SBB. For -5 (lo -5, hi -1)
        // that is SUB 5 and SBB 0, because a nonzero low half already borrows one from the negated
        // high half.
        AddHalf(0x28, low, node, 0, -lo);
        AddHalf(0x18, high, node, 4, -hi - (lo != 0 ? 1 : 0));
    }
}

}  // namespace

// The null node is never touched, since both halves are registers; pair must therefore be a real
// pair location.
void AddPairConst(int pair, std::int32_t lo, std::int32_t hi) { AddInt64(pair, nullptr, lo, hi); }

void AddInt64Const(Node* node, std::int32_t lo, std::int32_t hi) {
    int c = LocOf(node);
    AddInt64(IsPairLoc(c) ? c : 0, node, lo, hi);
}

void LoadTypeInfo(int reg, TypeRecord* type) { LoadSymAddr(reg, ImportTypeSymbol(ConcreteType(type))); }
