// The call-stack array and the lists that live as long as the call stack.

#include "call_frames.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host_callbacks.h"
#include "process_state.h"
#include "symbol.h"

namespace {

// A block chained in the process state's list of call-stack temporaries.
struct TempBlock {
    TempBlock* next;
    void* block;
};

// On failure realloc leaves the old block allocated, and callers store the result only after this
// returns, so an exception leaves their old pointer valid.
void* CheckedRealloc(void* old, std::size_t size) {
    void* fresh = std::realloc(old, size);
    if (!fresh) throw std::bad_alloc();
    return fresh;
}

// Only records of kind kParmLocOwnSymbol own their symbol; the others point to symbols that belong
// elsewhere and must not be freed here.
void FreeParms(ParmLoc* list) {
    while (list) {
        ParmLoc* next = list->next;
        if (list->kind == kParmLocOwnSymbol) std::free(list->symbol);
        std::free(list);
        list = next;
    }
}

}  // namespace

CallFrame* CallFrames() { return static_cast<CallFrame*>(processState.frames); }

void ResetCallFrames() {
    processState.frameCount = 0;
    processState.frameCapacity = kInitialFrameCapacity;
    // With no array yet, realloc acts as malloc. An array grown by an earlier walk shrinks back to
    // 64 frames.
    processState.frames = CheckedRealloc(processState.frames, sizeof(CallFrame) * kInitialFrameCapacity);
}

void GrowCallFramesIfNeeded() {
    // One slot is kept in reserve: with capacity 64, a count of 63 doubles the array to 128. The
    // array may move, so pointers taken from CallFrames before this call must be fetched again.
    if (processState.frameCount < processState.frameCapacity - 1) return;
    std::int32_t capacity = processState.frameCapacity * 2;
    processState.frames = CheckedRealloc(processState.frames, sizeof(CallFrame) * static_cast<std::size_t>(capacity));
    processState.frameCapacity = capacity;
}

void* PSNewTempMem(std::size_t size) {
    // A size of 0 still allocates one byte, so a null result can only mean failure.
    void* block = std::calloc(1, size ? size : 1);
    auto* link = static_cast<TempBlock*>(std::malloc(sizeof(TempBlock)));
    // Either allocation may have failed; freeing null does nothing, so both are released alike.
    if (!block || !link) {
        std::free(block);
        std::free(link);
        throw std::bad_alloc();
    }
    link->block = block;
    link->next = static_cast<TempBlock*>(processState.tempBlocks);
    processState.tempBlocks = link;
    return block;
}

void FreeParmList(LocalContext* context) {
    FreeParms(static_cast<ParmLoc*>(context->entryParms));
    context->entryParms = nullptr;
}

void ProcessFreeCallStackParmsOnHeap(ProcessState* state) {
    FreeParms(static_cast<ParmLoc*>(state->local.entryParms));
    state->local.entryParms = nullptr;
    auto* link = static_cast<TempBlock*>(state->tempBlocks);
    while (link) {
        TempBlock* next = link->next;
        std::free(link->block);
        std::free(link);
        link = next;
    }
    state->tempBlocks = nullptr;
}

// The copy is completed before the old list is freed, so the argument may be the context's own
// list, and a failed allocation leaves that list as it was.
void CopyParmsToHeap(const ParmLoc* list) {
    ParmLoc* copied = nullptr;
    for (const ParmLoc* p = list; p; p = p->next) {
        auto* record = static_cast<ParmLoc*>(std::malloc(sizeof(ParmLoc)));
        if (!record) {
            FreeParms(copied);
            throw std::bad_alloc();
        }
        *record = *p;
        if (p->kind == kParmLocOwnSymbol && p->symbol) {
            // The name is stored behind the symbol's fixed part, so a three-letter name adds 4
            // bytes with its terminator.
            std::size_t size = static_cast<std::size_t>(kSymFixedSize) + std::strlen(p->symbol->name) + 1;
            record->symbol = static_cast<Symbol*>(std::malloc(size));
            if (!record->symbol) {
                // This record is not yet in the copied list and owns nothing, so it is freed on
                // its own.
                std::free(record);
                FreeParms(copied);
                throw std::bad_alloc();
            }
            std::memcpy(record->symbol, p->symbol, size);
        }
        // Prepending turns the order round.
        record->next = copied;
        copied = record;
    }
    FreeParmList(&processState.local);
    processState.local.entryParms = copied;
}

extern "C" unsigned QX_HOSTCALL GetCallCount() { return static_cast<unsigned>(processState.frameCount); }

int TraceFuncEntry() { return 1; }
