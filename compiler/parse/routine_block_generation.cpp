// Generation of a finished tree of routine blocks: children before their parent, each body in
// the parse state saved with it; routines other than main blocks are appended to the unit-level
// routine list once generated, so the list holds every routine the unit generates, in order.

#include "routine_block_generation.h"

#include "block_services.h"
#include "diagnostics.h"
#include "options.h"
#include "routine_blocks.h"
#include "routine_bodies.h"
#include "symbol_table.h"
#include "temporaries.h"

namespace {

constexpr std::uint8_t kFinalizationGenKind = 1;

void CodeGenProcBlock(ProcBlock* block) {
    ProcBlock current{};
    SwapProcBlockState(&current, block);
    const BlockServices& s = blockServices;
    const bool main = (block->flags & kBlockMain) != 0;
    if (main || (block->flags & kBlockFinalization)) {
        Node* tree = block->tree;
        if (compOptions.inlineMode != 1 && s.expandInline) tree = s.expandInline(tree);
        if (block->line > 0 && s.genLineNum) s.genLineNum(block->line);
        if (errCnt == 0 && s.genBody) s.genBody(tree, block->routine, main ? block->kind : kFinalizationGenKind);
    } else if (errCnt == 0 && block->routine) {
        DoPostBlockCodeGen(block->routine, block->kind, block->tree, (block->flags & kBlockGeneric) ? 1 : 0,
                           block->line);
    }
    if (!main && block->routine) {
        UnlinkTempVars();
        if (s.cleanFixedHelpersFromScope) s.cleanFixedHelpersFromScope();
        FinalizeScopeSymList(block->routine);
        if (s.appendUnitRoutine) s.appendUnitRoutine(block->routine);
    }
    SwapProcBlockState(nullptr, &current);
}

void FlushProcBlock(ProcBlock* block) {
    for (ProcBlock* child = block->firstChild; child; child = child->next) FlushProcBlock(child);
    CodeGenProcBlock(block);
}

}  // namespace

void FlushProcBlockTree(ProcBlock* root) {
    if (!root || compOptions.compileMode == 3 || errCnt > 0) return;
    ProcBlock* savedRoot = rootBlock;
    const std::int8_t savedLevel = decLevel;
    rootBlock = root;
    decLevel = 0;
    FlushProcBlock(root);
    rootBlock = savedRoot;
    decLevel = savedLevel;
}
