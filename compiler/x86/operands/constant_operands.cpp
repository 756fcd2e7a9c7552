// Constant leaves.

#include "constant_operands.h"

#include <cstring>

#include "code_emitters.h"
#include "codegen_state.h"
#include "locations.h"
#include "operand_encoding.h"
#include "pooled_constants.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "variable_operands.h"

namespace x86 {

const FpuConstRecord fpuConstTable[7] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}, {0xD9, 0xEE}},                          // 0.0, FLDZ
    {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, {0xD9, 0xE8}},                       // 1.0, FLD1
    {{0xBC, 0xF0, 0x17, 0x5C, 0x29, 0x3B, 0xAA, 0xB8, 0xFF, 0x3F}, {0xD9, 0xEA}},  // log2(e), FLDL2E
    {{0xFE, 0x8A, 0x1B, 0xCD, 0x4B, 0x78, 0x9A, 0xD4, 0x00, 0x40}, {0xD9, 0xE9}},  // log2(10), FLDL2T
    {{0x99, 0xF7, 0xCF, 0xFB, 0x84, 0x9A, 0x20, 0x9A, 0xFD, 0x3F}, {0xD9, 0xEC}},  // log10(2), FLDLG2
    {{0xAC, 0x79, 0xCF, 0xD1, 0xF7, 0x17, 0x72, 0xB1, 0xFE, 0x3F}, {0xD9, 0xED}},  // ln(2), FLDLN2
    {{0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}, {0xD9, 0xEB}},  // pi, FLDPI
};

namespace {

bool IsStringConstForm(int form) {
    return form == kFormAnsiString || form == kFormWideString || form == kFormUnicodeString;
}

// An empty long string is nil: its length word (behind the header for AnsiString and
// UnicodeString, first for WideString) is 0.
bool IsEmptyString(const Node* node, int form) {
    if (!node->value) return true;
    std::uint32_t length = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(node->value);
    std::memcpy(&length, form == kFormWideString ? bytes : bytes + 8, 4);
    return length == 0;
}

}  // namespace

int FindFpuConst(const Node* node) {
    if (!node->value) return -1;
    for (int i = 0; i < 7; ++i)
        if (std::memcmp(node->value, fpuConstTable[i].value, 10) == 0) return i;
    return -1;
}

void LoadFpuConst(Node* node, int index) {
    Gen2Bytes(fpuConstTable[index].load[0], fpuConstTable[index].load[1]);
    cg.fpuDepth += 1;
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
    SetLoc(node, kLocFpuTop);
}

void GenConst(Node* node, std::uint32_t) {
    TypeRecord* type = MakeTypeConcrete(NodeTypeOf(node));
    SetLoc(node, kLocImm);
    int form = type ? type->form : static_cast<int>(kFormUntyped);
    if (form <= kFormInt64 || form == kFormInterface) return;
    // A constant symbol of a pooled form has no bytes of a node to pool: the front end hands such
    // constants over as constant nodes.
    if (!IsConstNode(node)) CgInternal(kCgConstSymbolForm);
    if (IsStringConstForm(form)) {
        if (!IsEmptyString(node, form)) SetPoolOffset(node, BufferConstChecked(node));
        return;
    }
    if (form == kFormReal) {
        int index = FindFpuConst(node);
        if (index >= 0) {
            LoadFpuConst(node, index);
            return;
        }
    }
    SetLoc(node, cg.pic ? kLocPicAbs : kLocAbs);
    SetPoolOffset(node, BufferConstChecked(node));
}

}  // namespace x86
