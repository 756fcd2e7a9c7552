// Operand encoding.

#include "operand_encoding.h"

#include "attributes.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "constant_values.h"
#include "fixups.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace {

constexpr std::uint16_t kAlone = 0x8000;
constexpr std::uint8_t kNodeWeakRef = 209;
constexpr std::uint32_t kExtendedSymbol = 0x4000000;

constexpr std::array<std::uint16_t, kLocCount> MakeModRM() {
    constexpr int hw[8] = {0, 2, 1, 3, 6, 7, 5, 4};
    std::array<std::uint16_t, kLocCount> t{};
    for (int c = 0; c < kLocCount; ++c) {
        std::uint16_t v = kAlone;
        if (c < 8)
            v = static_cast<std::uint16_t>(kAlone | (0xC0 + hw[c]));
        else if (c < 24)
            v = (c & 7) == kESP ? 0x2404 : static_cast<std::uint16_t>(kAlone | hw[c & 7]);
        else if (c < 32)
            v = static_cast<std::uint16_t>(((0x05 + (hw[c & 7] << 3)) << 8) | 0x04);
        else if (c < 40)
            v = static_cast<std::uint16_t>(((0x03 + (hw[c & 7] << 3)) << 8) | 0x84);
        else if (c < 104)
            v = static_cast<std::uint16_t>((((hw[(c - 40) / 8] << 3) + hw[(c - 40) % 8]) << 8) | 0x04);
        else if (c == kLocAbs)
            v = kAlone | 0x05;
        else if (c == kLocPicAbs)
            v = kAlone | 0x83;
        t[c] = v;
    }
    return t;
}

bool HasNoForm(int c) { return c == 31 || c == 39 || (c >= 96 && c < 104) || c >= kLocImm; }

void EmitDisp(std::int32_t d, int mod) {
    if (mod == 0x40)
        GenByte(static_cast<std::uint8_t>(d));
    else if (mod == 0x80)
        GenLong(static_cast<std::uint32_t>(d));
}

bool IsEmptyStringConst(const Node* n) {
    const TypeRecord* t = n->type;
    if (!t || !IsConstNode(n)) return false;
    if (t->form == kFormAnsiString || t->form == kFormUnicodeString)
        return !n->value || static_cast<const AnsiStringVal*>(n->value)->length == 0;
    if (t->form == kFormWideString) return !n->value || static_cast<const WideStringVal*>(n->value)->length == 0;
    return false;
}

}  // namespace

const std::array<std::uint16_t, kLocCount> locModRM = MakeModRM();

Label* ConstPoolLabel() {
    if (!cg.constPoolLabel) cg.constPoolLabel = NewLabel();
    return cg.constPoolLabel;
}

void GenModRM(int regField, Node* node) {
    if (regField & ~0x38) CgInternal(kCgRegField);
    int c = LocOf(node);
    if (c < 16) {
        if (c < 8 && NodeSize(node) == 1 && !(RegBit(c) & kByteRegs)) CgInternal(kCgByteReg);
        std::uint16_t t = locModRM[static_cast<std::size_t>(c)];
        if (c == static_cast<int>(kLocInd) + static_cast<int>(kEBP))
            Gen2Bytes(static_cast<std::uint8_t>(0x45 + regField), 0);
        else if (t & kAlone)
            GenByte(static_cast<std::uint8_t>((t & 0xFF) + regField));
        else
            Gen2Bytes(static_cast<std::uint8_t>((t & 0xFF) + regField), static_cast<std::uint8_t>(t >> 8));
        return;
    }
    if (c == kLocAbs) {
        GenByte(static_cast<std::uint8_t>(0x05 + regField));
        GenAbsAddr(node);
        return;
    }
    if (HasNoForm(c)) CgInternal(kCgNoEncoding);
    const Node* src = node->kind == kNodeCommonSub && node->op1 ? node->op1 : node;
    std::int32_t d = DispOf(src);
    int base = locBaseReg[static_cast<std::size_t>(c)];
    std::uint16_t t = locModRM[static_cast<std::size_t>(c)];
    int mod = 0;
    bool address = base < 0;
    bool scaled = c >= kLocIndex && c < kLocAbs;
    if (address) {
        // [index + disp32] is one byte shorter than the SIB form when nothing is scaled.
        if (c < kLocPicIndex && (node->kind == kSymThreadVar || ScaleOf(node) == 0)) {
            t = locModRM[static_cast<std::size_t>(c - 8)];
            mod = 0x80;
            scaled = false;
        }
    } else {
        if (base == kESP) d -= cg.stackAdjust;
        if (d != 0)
            mod = FitsByte(d) ? 0x40 : 0x80;
        else if (base == kEBP)
            mod = 0x40;
    }
    std::uint8_t modrm = static_cast<std::uint8_t>((t & 0xFF) + mod + regField);
    if (t & kAlone) {
        GenByte(modrm);
    } else {
        std::uint8_t sib = static_cast<std::uint8_t>(t >> 8);
        if (scaled) sib = static_cast<std::uint8_t>(sib | ((ScaleOf(node) & 3) << 6));
        Gen2Bytes(modrm, sib);
    }
    if (address)
        GenAbsAddr(node);
    else
        EmitDisp(d, mod);
}

void GenModRMDisp(int regField, std::int32_t disp, Node* node) {
    int c = LocOf(node);
    if (c < 8) {
        if (disp != 0) CgInternal(kCgNoEncoding);
        GenModRM(regField, node);
        return;
    }
    if (c >= kLocImm) CgInternal(kCgNoEncoding);
    Node tmp{};
    tmp.kind = kNodeField;
    tmp.type = NodeTypeOf(node);
    tmp.op2 = node;
    if ((c >= 16 && c < 24) || (c >= 40 && c < 104)) disp += DispOf(node);
    if (c >= 8 && c < 16) c += 8;
    tmp.spare = static_cast<std::uint8_t>(c);
    if (c >= 24 && c < 104 && node->kind != kSymThreadVar) SetScale(&tmp, ScaleOf(node));
    tmp.ivalue = disp;
    // The operand's extended marker goes with it.
    bool extended = IsSymbolLeaf(node) ? TestSymFlagsEx(NodeSym(node), kExtendedSymbol) != 0
                                       : (node->nodeFlags & kNodeVolatile) != 0;
    if (extended) tmp.nodeFlags = kNodeVolatile;
    GenModRM(regField, &tmp);
}

void GenAbsAddr(Node* node) { GenAbsAddrOff(node, 0); }

void GenAbsAddrOff(Node* node, std::int32_t extra) {
    std::int32_t sum = extra;
    Node* n = node;
    // The chain of the operand itself: its own node's displacement is the value it holds.
    if (!IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement) {
        while (!IsSymbolLeaf(n) && n->kind >= kNodeField && n->kind <= kNodeElement) {
            sum += DispOf(n);
            n = n->op2;
        }
    }
    if (!IsSymbolLeaf(n) && n->kind == kNodeAddressOf) {
        if (sum != 0) CgInternal(kCgAddressSum);
        n = n->op1;
        while (!IsSymbolLeaf(n) && n->kind == kNodeField) {
            sum += DispOf(n);
            n = n->op2;
        }
    }
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        if (s->kind == kSymAbsolute) {
            GenLong(static_cast<std::uint32_t>(sum + static_cast<std::int32_t>(s->value)));
            return;
        }
        GenFixup(4, ConcreteSymbolOf(s));
        GenLong(static_cast<std::uint32_t>(sum));
        return;
    }
    if (IsConstNode(n)) {
        if (IsEmptyStringConst(n))
            GenLong(static_cast<std::uint32_t>(sum));
        else
            GenLabelAddr(sum + PoolOffsetOf(n), ConstPoolLabel());
        return;
    }
    if (n->kind == kNodeWeakRef && n->op1 && IsSymbolLeaf(n->op1)) {
        GenFixup(8, NodeSym(n->op1));
        GenLong(static_cast<std::uint32_t>(sum));
        return;
    }
    CgInternal(kCgNoEncoding);
}

void GenLabelAddr(std::int32_t extra, Label* label) {
    GenFixPC(label);
    GenFixup(4, cg.routine);
    GenLong(static_cast<std::uint32_t>(extra));
}

void PushLabelAddr(Label* label) {
    GenByte(0x68);
    GenLabelAddr(0, label);
    if (cg.pic) Gen3Bytes(0x01, 0x1C, 0x24);
    cg.stackAdjust -= 4;
}

void SetPicAbs(Node* node) { SetLoc(node, kLocPicAbs); }

void GenModRMBaseDisp(std::uint8_t op, int regField, int base, std::int32_t disp) {
    GenByte(op);
    int mod = disp == 0 && base != kEBP ? 0 : (FitsByte(disp) ? 0x40 : 0x80);
    std::uint8_t modrm = static_cast<std::uint8_t>(mod + regField + HardwareReg(base));
    if (base == kESP)
        Gen2Bytes(modrm, 0x24);
    else
        GenByte(modrm);
    EmitDisp(disp, mod);
}

void GenModRMFrame(std::uint8_t op, int regField, std::int32_t disp) {
    if (cg.frameless)
        GenModRMBaseDisp(op, regField, kESP, disp - cg.stackAdjust);
    else
        GenModRMBaseDisp(op, regField, kEBP, disp);
}

void GenFrameStore(std::uint8_t op, int reg, std::int32_t disp, std::int32_t size) {
    if (size == 0) return;
    if (size == 2) GenByte(0x66);
    GenModRMFrame(static_cast<std::uint8_t>(op + (size == 1 ? 0 : 1)), RegField(reg), disp);
}
