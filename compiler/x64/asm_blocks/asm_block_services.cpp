// The hooks through which the parsers reach asm bodies, filled at the library's start.

#include "asm_block_services.h"

#include "asm_blocks.h"
#include "block_services.h"
#include "expression_parser.h"
#include "scanner.h"
#include "scanner_state.h"

void InstallAsmBlocks() {
    blockServices.parseAsmBlock = [] {
        asm_blocks::amongStatements = false;
        return ParseAsmBlock();
    };
    blockServices.allocateAsmLocals = AllocateAsmLocals;
#ifdef QX_TARGET_X86
    // Among ordinary statements: the block and its END.
    exprParserHooks.assemblerBlock = [] {
        asm_blocks::amongStatements = true;
        Node* tree = ParseAsmBlock();
        if (token.code == tEnd) Scan();
        return tree;
    };
#endif
}
