// Writing an asm statement node's blocks into the emission buffer, each at its source line. Jumps,
// labels and the references to labels go into the routine's branch records: the routine's end
// chooses each jump's form and settles the fields, so the caller brackets the routine's code with
// a routine start and end of the branch records.

#include "asm_blocks.h"
#include "branch_records.h"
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

// The code label of an asm label symbol, kept in its value, made on first use.
Label* CodeLabelOf(Symbol* label) {
    if (!label->value) label->value = reinterpret_cast<std::uintptr_t>(NewLabel());
    return reinterpret_cast<Label*>(static_cast<std::uintptr_t>(label->value));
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
    if (symbol->kind == kSymLabel) {
        // The field refers to the routine, and the label's offset within it is added to the field
        // (all of it: an 8-byte field takes the carry of a negative addend).
        symbol->flags |= kSymFlagReferenced;
        if (block->reference.cls == 1 && width == 8)
            GenFixPC64(CodeLabelOf(symbol));
        else
            GenFixPC(CodeLabelOf(symbol));
        symbol = reinterpret_cast<Symbol*>(node->op2);
    } else if (block->reference.cls == 1 && IsPackageDataImport(symbol)) {
        GenFixupAt(width == 8 ? fixImportAbs64 : fixImportAbs32, symbol, at);
        WriteField(width, 0);
        return;
    }
    switch (block->reference.cls) {
        case 0:  // FC_SELF
            GenFixupAt(fixRel32, symbol, at);
            WriteField(4, addend);
            break;
        case 1:  // FC_LONG
            GenFixupAt(width == 8 ? fixAbs64 : fixAbs32, symbol, at);
            WriteField(width, addend);
            break;
        default: InternalError("AS", kInternalBadReferenceClass);
    }
}

}  // namespace

void EmitAsm(Node* node) {
    for (const AsmBlk* block = AsmNodeBlocks(node); block; block = block->next) {
        GenLineNumLive(block->line, 0);
        switch (block->kind) {
            case kAsmBlkBytes: GenBlock(block->code.bytes, block->code.count); break;
            case kAsmBlkJump: {
                Label* label = CodeLabelOf(block->jump.target);
                std::uint8_t opcode = block->jump.opcode;
                // Whatever the body wrote since an earlier jump is there: this jump is written too.
                objOutState.deadCode = 0;
                if (opcode >= 0x70 && opcode <= 0x7F)
                    GenBcc(opcode - 0x70, label);
                else if (opcode == kShortJmp)
                    GenBra(label);
                else
                    GenJcx(opcode, label);
                break;
            }
            case kAsmBlkLabel: SetLabel(CodeLabelOf(block->label)); break;
            case kAsmBlkReference: EmitReference(block, node); break;
            case kAsmBlkAlign:
                if (block->value > 1) GenAlign(block->value, 1);
                break;
            default: break;  // stack, push and frame directives shape the prologue, not the code
        }
    }
}
