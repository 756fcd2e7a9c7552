// The flush of routine trees and the hand-off of each block to code generation: main blocks and
// initialization sections go straight to the body generator with their routine kind, finalization
// sections with kind 1, every other block through the post-block step that also records inline
// and generic bodies (a body inside a generic routine, anonymous methods included, is recorded,
// not generated).

#include "proc_block_flush.h"

#include "anonymous_tree_rewrite.h"
#include "block_services.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "options.h"
#include "routine_blocks.h"
#include "routine_bodies.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_records.h"

namespace {

constexpr std::uint8_t kFlushFinalizationKind = 1;
constexpr std::uint8_t kFlushCodeInsightMode = 3;

bool IsFlushedGenericBody(const ProcBlock* block) {
    if (block->flags & kBlockGeneric) return true;
    return (block->flags & kBlockAnonMethod) && rootBlock && (rootBlock->flags & kBlockGeneric);
}

bool ListHoldsType(const TypeList* list, const TypeRecord* type) {
    for (; list; list = list->next)
        if (list->type == type) return true;
    return false;
}

// A routine type of a generic class's method repeats the class's parameters after its own
// containers: each parameter is taken once, where its declaring container puts it.
void CollectTypeParamsOutermostFirst(TypeList** list, TypeRecord* type) {
    if (!type) return;
    CollectTypeParamsOutermostFirst(list, type->outerType);
    Symbol* params = GetGenericParamList(type);
    if (!params) return;
    TypeList* fresh = nullptr;
    TypeList** tail = &fresh;
    for (TypeList* e = MakeGenericTypeArgsFromGenericParams(params); e;) {
        TypeList* following = e->next;
        if (!ListHoldsType(*list, e->type)) {
            e->next = nullptr;
            *tail = e;
            tail = &e->next;
        }
        e = following;
    }
    if (fresh) LinkTypeArgsAtEnd(list, fresh);
}

}  // namespace

TypeList* CollectAllTypeParams(TypeList** list, TypeRecord* type) {
    CollectTypeParamsOutermostFirst(list, type);
    return *list;
}

void CodeGenProcBlock(ProcBlock* block) {
    ProcBlock current{};
    SwapProcBlockState(&current, block);
    const BlockServices& s = blockServices;
    const bool main = (block->flags & kBlockMain) != 0;
    if (main || (block->flags & kBlockFinalization)) {
        Node* tree = block->tree;
        if (compOptions.inlineMode != 1 && s.expandInline) tree = s.expandInline(tree);
        if (block->line > 0 && s.genLineNum) s.genLineNum(block->line);
        if (errCnt == 0 && s.genBody) s.genBody(tree, block->routine, main ? block->kind : kFlushFinalizationKind);
    } else if (errCnt == 0 && block->routine) {
        DoPostBlockCodeGen(block->routine, block->kind, block->tree, IsFlushedGenericBody(block) ? 1 : 0, block->line);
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

void FlushProcBlockTree(ProcBlock* root) {
    if (!root || compOptions.compileMode == kFlushCodeInsightMode || errCnt > 0) return;
    // Step 1.
    ProcBlock* savedRoot = rootBlock;
    const std::int8_t savedLevel = decLevel;
    rootBlock = root;
    decLevel = 0;
    if (root->flags & kBlockAnonConverted) {
        // Step 2.
        if ((root->flags & kBlockGeneric) && root->routine) {
            root->rootTypeArgs = nullptr;
            CollectAllTypeParams(&root->rootTypeArgs, root->routine->type);
        }
        AmCollectRefsAndEmitIntfs(root);
        AmKillDeadBlocks(root);
        if (errCnt == 0) {
            AmCreateActRecs(root);
            if (errCnt == 0) {
                AmRewriteTree(root);
                FlushProcBlock(root);
            }
        }
    } else {
        // Step 3.
        FlushProcBlock(root);
    }
    // Step 4.
    rootBlock = savedRoot;
    decLevel = savedLevel;
}

void InstallProcBlockFlush() { blockServices.flushProcBlockTree = FlushProcBlockTree; }
