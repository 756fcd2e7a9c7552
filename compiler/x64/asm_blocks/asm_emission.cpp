// Writing an asm statement node's blocks into the emission buffer, each at its source line.

#include "asm_blocks.h"
#include "asm_code_labels.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "line_numbers.h"
#include "package_exports.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace {

constexpr int kInternalBadReferenceClass = 1003;
constexpr std::uint8_t kShortJmp = 0xEB;

std::int32_t RoutineStart(const Node* node) {
    const auto* routine = reinterpret_cast<const Symbol*>(node->op2);
    return routine ? static_cast<std::int32_t>(routine->value) : 0;
}

void WriteField(std::int32_t width, std::int64_t value) {
    if (width == 8)
        GenInt64(static_cast<std::uint64_t>(value));
    else
        GenLong(static_cast<std::uint32_t>(value));
}

void EmitReference(const AsmBlk* block, const Node* node) {
    Symbol* symbol = block->reference.symbol;
    std::int64_t addend = block->reference.addend;
    std::int32_t width = block->reference.width == 8 ? 8 : 4;
    std::int32_t at = CodeOffset();
    Symbol* label = nullptr;
    if (symbol->kind == kSymLabel) {
        // The field refers to the routine, and the label's offset within it is added to the field.
        label = symbol;
        label->flags |= kSymFlagReferenced;
        symbol = reinterpret_cast<Symbol*>(node->op2);
    }
    switch (block->reference.cls) {
        case 0:  // FC_SELF
            GenFixupAt(fixRel32, symbol, at);
            WriteField(4, addend);
            width = 4;
            break;
        case 1:  // FC_LONG
            if (!label && IsPackageDataImport(symbol)) {
                GenFixupAt(width == 8 ? fixImportAbs64 : fixImportAbs32, symbol, at);
                WriteField(width, 0);
                return;
            }
            GenFixupAt(width == 8 ? fixAbs64 : fixAbs32, symbol, at);
            WriteField(width, addend);
            break;
        default: InternalError("AS", kInternalBadReferenceClass);
    }
    if (label) AsmGenFixPC(AsmLabelOf(label), at, width);
}

}  // namespace

void EmitAsm(Node* node) {
    for (const AsmBlk* block = AsmNodeBlocks(node); block; block = block->next) {
        GenLineNumLive(block->line, 0);
        switch (block->kind) {
            case kAsmBlkBytes: GenBlock(block->code.bytes, block->code.count); break;
            case kAsmBlkJump: {
                AsmCodeLabel* label = AsmLabelOf(block->jump.target);
                std::uint8_t opcode = block->jump.opcode;
                if (opcode >= 0x70 && opcode <= 0x7F)
                    AsmGenBcc(static_cast<std::uint8_t>(opcode - 0x70), label);
                else if (opcode == kShortJmp)
                    AsmGenBra(label);
                else
                    AsmGenJcx(opcode, label);
                break;
            }
            case kAsmBlkLabel: AsmSetLabel(AsmLabelOf(block->label), RoutineStart(node)); break;
            case kAsmBlkReference: EmitReference(block, node); break;
            case kAsmBlkAlign: AsmGenAlign(block->value); break;
            default: break;  // stack, push and frame directives shape the prologue, not the code
        }
    }
}
