// Routine-block records: the tree of bodies of one top-level routine or main block, and the
// parse state each record keeps for its later generation.

#include "routine_blocks.h"

#include "diagnostics.h"
#include "host_callbacks.h"
#include "memory.h"
#include "options.h"
#include "symbol_table.h"

// Grows a tree of block records through two globals: entering a block links a record under
// currBlock and makes it current, leaving it steps back to the parent. SwapProcBlockState copies
// the symbol-table context, source position, level and temporary counter into a record or back
// out. Enter and leave must be paired, and both drop the tree and return null in compile mode 3 or
// once an error is counted, so callers have to cope with a null record.
ProcBlock* rootBlock = nullptr;
ProcBlock* currBlock = nullptr;
std::int32_t tempVarCounter = 0;

namespace {

// No tree is kept while nothing will be generated from it.
bool NoCodeWanted() { return compOptions.compileMode == 3 || errCnt > 0; }

}  // namespace

ProcBlock* EnterProcBlock(std::int32_t level, std::int32_t line) {
    if (NoCodeWanted()) {
        rootBlock = nullptr;
        currBlock = nullptr;
        return nullptr;
    }
    auto* b = static_cast<ProcBlock*>(HZAllocAlignedZ(heapZone, kProcBlockSize));
    // While there are no children the tail is the address of firstChild, so the first append in
    // EnterProcBlock fills that field and later ones fill the previous sibling's next.
    b->childTail = &b->firstChild;
    b->sequence = symtabState.procBlockCount++;
    b->level = static_cast<std::int8_t>(level);
    b->line = line;
    if (!rootBlock) {
        rootBlock = b;
    } else if (currBlock) {
        b->parent = currBlock;
        *currBlock->childTail = b;
        currBlock->childTail = &b->next;
    }
    currBlock = b;
    return b;
}

ProcBlock* LeaveProcBlock() {
    if (NoCodeWanted()) {
        rootBlock = nullptr;
        currBlock = nullptr;
        return nullptr;
    }
    ProcBlock* b = currBlock;
    if (!b) return nullptr;
    bool rootIsMain = rootBlock && (rootBlock->flags & kBlockMain);
    if (b != rootBlock && decLevel <= 0 && !rootIsMain) InternalError("D", kDProcBlockLevel);
    currBlock = b->parent;
    // Forgetting the root lets the next block start a new tree; the record returned still holds
    // the finished one.
    if ((b->flags & (kBlockMain | kBlockFinalization)) || (decLevel == 0 && !rootIsMain)) rootBlock = nullptr;
    return b;
}

// Either argument may be null, which leaves that half out.
void SwapProcBlockState(ProcBlock* saveInto, const ProcBlock* restoreFrom) {
    if (saveInto) {
        ProcBlockState& s = saveInto->saved;
        GetSourceLine(&s.source);
        s.curMethod = symtabState.curMethod;
        s.bodyType = symtabState.bodyType;
        s.contextType = symtabState.contextType;
        s.scope = symtabState.curScope;
        s.scopeTables = symtabState.scopeTables;
        s.decLevel = decLevel;
        s.tempVarCounter = tempVarCounter;
    }
    if (restoreFrom) {
        const ProcBlockState& s = restoreFrom->saved;
        RestoreSourceLine(&s.source);
        symtabState.curMethod = s.curMethod;
        symtabState.bodyType = s.bodyType;
        symtabState.contextType = s.contextType;
        symtabState.curScope = s.scope;
        symtabState.scopeTables = s.scopeTables;
        decLevel = static_cast<std::int8_t>(s.decLevel);
        tempVarCounter = s.tempVarCounter;
    }
}

void InitNodeRefList(NodeRefList* list, Node** slot) {
    list->next = nullptr;
    list->slot = slot;
}
