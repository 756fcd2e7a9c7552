// Instruction forms.

#include "instruction_forms.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "locations.h"
#include "operand_encoding.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

int OpSize(std::int32_t size) {
    switch (size) {
        case 1: return 0;
        case 2: GenByte(0x66); return 1;
        case 3:
        case 4: return 1;
        default: CgInternal(kCgOperandSize);
    }
}

namespace {

void RequireByteReg(int reg, std::int32_t size) {
    if (size == 1 && (reg > 7 || !(RegBit(reg) & kByteRegs))) CgInternal(kCgByteReg);
}

}  // namespace

void GenOpNode(std::uint8_t op, int regField, Node* node) {
    GenByte(static_cast<std::uint8_t>(op + OpSize(NodeSize(node))));
    GenModRM(regField, node);
}

void GenOpRegDigit(std::uint8_t op, int digit, int reg, std::int32_t size) {
    RequireByteReg(reg, size);
    int w = OpSize(size);
    Gen2Bytes(static_cast<std::uint8_t>(op + w), static_cast<std::uint8_t>(0xC0 + digit + HardwareReg(reg)));
}

void GenOpRegNode(std::uint8_t op, int reg, Node* node) { GenOpRegNodeSized(op, reg, node, NodeSize(node)); }

void GenOpRegNodeSized(std::uint8_t op, int reg, Node* node, std::int32_t size) {
    RequireByteReg(reg, size);
    GenByte(static_cast<std::uint8_t>(op + OpSize(size)));
    GenModRM(RegField(reg), node);
}

void GenOpRegRegSized(std::uint8_t op, int r1, int r2, std::int32_t size) {
    RequireByteReg(r1, size);
    RequireByteReg(r2, size);
    int w = OpSize(size);
    Gen2Bytes(static_cast<std::uint8_t>(op + w), static_cast<std::uint8_t>(0xC0 + RegField(r1) + HardwareReg(r2)));
}

void GenOpRegReg(std::uint8_t op, int r1, int r2) {
    Gen2Bytes(op, static_cast<std::uint8_t>(0xC0 + RegField(r1) + HardwareReg(r2)));
}

void GenOpModRMDisp(std::uint8_t op, int reg, std::int32_t size, Node* node, std::int32_t disp) {
    GenByte(static_cast<std::uint8_t>(op + OpSize(size)));
    GenModRMDisp(RegField(reg), disp, node);
}

void GenImm(std::int32_t value, std::int32_t size) {
    switch (size) {
        case 1: GenByte(static_cast<std::uint8_t>(value)); break;
        case 2: GenWord(static_cast<std::uint16_t>(value)); break;
        case 4: GenLong(static_cast<std::uint32_t>(value)); break;
        default: CgInternal(kCgOperandSize);
    }
}

Node* SkipZeroFields(Node* node) {
    while (!IsSymbolLeaf(node) && node->kind == kNodeField && DispOf(node) == 0 && node->op2) node = node->op2;
    return node;
}

std::int64_t ConstValue(const Node* node) {
    if (IsSymbolLeaf(node)) return static_cast<std::int64_t>(reinterpret_cast<const Symbol*>(node)->value);
    if (node->type && node->type->form == kFormInt64 && node->value)
        return *static_cast<const std::int64_t*>(node->value);
    return static_cast<std::int32_t>(node->ivalue);
}

void GenNodeImm(Node* node) {
    Node* n = SkipZeroFields(node);
    if (IsSymbolLeaf(n) && (n->kind == kSymClassVmt || n->kind == kSymType)) {
        GenFixup(4, ConcreteSymbolOf(NodeSym(n)));
        GenLong(0);
        return;
    }
    if (!IsSymbolLeaf(n) && n->kind == kNodeAddressOf) {
        GenAbsAddr(n->op1);
        return;
    }
    const TypeRecord* t = NodeTypeOf(n);
    if (t && (t->form == kFormAnsiString || t->form == kFormWideString || t->form == kFormUnicodeString)) {
        GenAbsAddr(n);
        return;
    }
    if (IsConstNode(n) || (IsSymbolLeaf(n) && n->kind == kSymConst)) {
        std::int32_t size = t ? t->size : 4;
        GenImm(static_cast<std::int32_t>(ConstValue(n)), size > 4 ? 4 : size);
        return;
    }
    CgInternal(kCgImmForm);
}

namespace {

void ImmediateForm(int digit, bool onEax, std::int32_t imm, std::int32_t size, const auto& modrm) {
    std::uint8_t op = size == 1 ? 0x80 : (FitsByte(imm) ? 0x83 : 0x81);
    int w = OpSize(size);
    (void)w;
    if (onEax && op != 0x83) {
        GenByte(static_cast<std::uint8_t>(digit + (op == 0x80 ? 0x04 : 0x05)));
    } else {
        GenByte(op);
        modrm();
    }
    if (op == 0x83)
        GenByte(static_cast<std::uint8_t>(imm));
    else
        GenImm(imm, size == 3 ? 4 : size);
}

}  // namespace

void GenOpRegImm(int digit, int reg, std::int32_t imm, std::int32_t size) {
    RequireByteReg(reg, size);
    ImmediateForm(digit, reg == kEAX, imm, size,
                  [&] { GenByte(static_cast<std::uint8_t>(0xC0 + digit + HardwareReg(reg))); });
}

void GenOpNodeImm(int digit, Node* node, std::int32_t imm) {
    ImmediateForm(digit, LocOf(node) == kEAX, imm, NodeSize(node), [&] { GenModRM(digit, node); });
}

void GenOpNodeImmNode(int digit, Node* node, Node* constNode) {
    Node* c = SkipZeroFields(constNode);
    bool address = (!IsSymbolLeaf(c) && c->kind == kNodeAddressOf) ||
                   (IsSymbolLeaf(c) && (c->kind == kSymClassVmt || c->kind == kSymType));
    if (!address) {
        GenOpNodeImm(digit, node, static_cast<std::int32_t>(ConstValue(c)));
        return;
    }
    if (NodeSize(node) != 4) CgInternal(kCgOperandSize);
    GenByte(0x81);
    GenModRM(digit, node);
    GenNodeImm(constNode);
}

void AddRegConst(int reg, std::int32_t value) {
    if (value == 0) return;
    if (value == 1)
        GenByte(static_cast<std::uint8_t>(0x40 + HardwareReg(reg)));
    else if (value == -1)
        GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(reg)));
    else if (FitsByte(value))
        Gen3Bytes(0x83, static_cast<std::uint8_t>(0xC0 + HardwareReg(reg)), static_cast<std::uint8_t>(value));
    else if (reg == kEAX)
        GenByteLong(0x05, static_cast<std::uint32_t>(value));
    else
        Gen2BytesLong(0x81, static_cast<std::uint8_t>(0xC0 + HardwareReg(reg)), static_cast<std::uint32_t>(value));
}

void AddRegConstSized(int reg, std::int32_t value, std::int32_t size) {
    if (size != 1) {
        AddRegConst(reg, value);
        return;
    }
    if (value == 0) return;
    RequireByteReg(reg, 1);
    if (value == 1)
        Gen2Bytes(0xFE, static_cast<std::uint8_t>(0xC0 + HardwareReg(reg)));
    else if (value == -1)
        Gen2Bytes(0xFE, static_cast<std::uint8_t>(0xC8 + HardwareReg(reg)));
    else if (reg == kEAX)
        Gen2Bytes(0x04, static_cast<std::uint8_t>(value));
    else
        Gen3Bytes(0x80, static_cast<std::uint8_t>(0xC0 + HardwareReg(reg)), static_cast<std::uint8_t>(value));
}

void SubImmOrTest(int reg, std::int32_t imm, std::int32_t size) {
    if (imm != 0)
        GenOpRegImm(5 << 3, reg, imm, size);
    else
        GenOpRegRegSized(0x84, reg, reg, size);
}

void IncDecNode(Node* node, std::int32_t delta) {
    int c = LocOf(node);
    if (IsRegLoc(c)) {
        GenByte(static_cast<std::uint8_t>((delta < 0 ? 0x48 : 0x40) + HardwareReg(c)));
        return;
    }
    GenOpNode(0xFE, delta < 0 ? 0x08 : 0x00, node);
}

void StoreConst(Node* node, std::int32_t value) {
    int c = LocOf(node);
    std::int32_t size = NodeSize(node);
    if (IsRegLoc(c)) {
        if (value == 0 && size >= 2) {
            GenOpRegReg(0x33, c, c);
            return;
        }
        RequireByteReg(c, size);
        int w = OpSize(size);
        GenByte(static_cast<std::uint8_t>(0xB0 + 8 * w + HardwareReg(c)));
        GenImm(value, size == 3 ? 4 : size);
        return;
    }
    GenOpNode(0xC6, 0, node);
    GenImm(value, size == 3 ? 4 : size);
}

void ShlRegConst(int reg, int count) {
    if (count == 0) return;
    if (count == 1 || (CgOptimizing() && (count == 2 || count == 3))) {
        for (int i = 0; i < count; ++i) GenOpRegReg(0x03, reg, reg);
        return;
    }
    Gen3Bytes(0xC1, static_cast<std::uint8_t>(0xE0 + HardwareReg(reg)), static_cast<std::uint8_t>(count));
}

void ShrRegConst(int reg, int count, std::int32_t size, bool isSigned) {
    int w = OpSize(size);
    std::uint8_t modrm = static_cast<std::uint8_t>(0xC0 + HardwareReg(reg) + (isSigned ? 0x38 : 0x28));
    if (count == 1)
        Gen2Bytes(static_cast<std::uint8_t>(0xD0 + w), modrm);
    else
        Gen3Bytes(static_cast<std::uint8_t>(0xC0 + w), modrm, static_cast<std::uint8_t>(count));
}

void ShrNodeConst(Node* node, int count, std::int32_t size, bool isSigned) {
    int w = OpSize(size);
    GenByte(static_cast<std::uint8_t>((count == 1 ? 0xD0 : 0xC0) + w));
    GenModRM(isSigned ? 0x38 : 0x28, node);
    if (count != 1) GenByte(static_cast<std::uint8_t>(count));
}
