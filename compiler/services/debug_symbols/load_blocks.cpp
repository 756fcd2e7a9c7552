// Both tables live in the current process state and are swapped with it; a slot's number and a
// block's index stay valid until they are freed.

#include "load_blocks.h"

#include <cstdlib>
#include <cstring>

#include "process_state.h"

namespace {

constexpr std::int32_t kLoadTableGrowBy = 16;

// Grows the array by kLoadTableGrowBy zeroed entries; the index of the first new one.
template <typename T>
std::int32_t GrowLoadTable(T*& entries, std::int32_t& count) {
    auto* grown =
        static_cast<T*>(std::realloc(entries, sizeof(T) * static_cast<std::size_t>(count + kLoadTableGrowBy)));
    if (!grown) std::abort();
    std::memset(static_cast<void*>(grown + count), 0, sizeof(T) * kLoadTableGrowBy);
    entries = grown;
    std::int32_t first = count;
    count += kLoadTableGrowBy;
    return first;
}

}  // namespace

std::int32_t RecordSymtab(DebugSymTab* table) {
    std::int32_t slot = 0;
    while (slot < processState.symTabCount && processState.symTabs[slot]) ++slot;
    if (slot == processState.symTabCount) {
        std::int32_t counted = processState.symTabCount;
        GrowLoadTable(processState.symTabAdditions, counted);
        slot = GrowLoadTable(processState.symTabs, processState.symTabCount);
    }
    processState.symTabs[slot] = table;
    processState.symTabAdditions[slot] = 1;
    return slot;
}

void CountSlotAddition(std::int32_t slot) {
    if (SymtabOfSlot(slot)) ++processState.symTabAdditions[slot];
}

std::int32_t ReleaseSlotAddition(std::int32_t slot) {
    if (!SymtabOfSlot(slot) || processState.symTabAdditions[slot] <= 0) return 0;
    return --processState.symTabAdditions[slot];
}

std::int32_t SlotOfSymtab(const DebugSymTab* table) {
    for (std::int32_t slot = 0; table && slot < processState.symTabCount; ++slot) {
        if (processState.symTabs[slot] == table) return slot;
    }
    return -1;
}

DebugSymTab* SymtabOfSlot(std::int32_t slot) {
    if (slot < 0 || slot >= processState.symTabCount) return nullptr;
    return processState.symTabs[slot];
}

void FreeSlot(std::int32_t slot) {
    if (slot < 0 || slot >= processState.symTabCount) return;
    processState.symTabs[slot] = nullptr;
    processState.symTabAdditions[slot] = 0;
}

std::int32_t AddBlock(std::uint64_t address, std::int64_t relocation, std::uint32_t size, DebugSymTab* table,
                      std::int32_t slot) {
    std::int32_t index = 0;
    while (index < processState.loadBlockCount &&
           (processState.loadBlocks[index].slot || processState.loadBlocks[index].inUse)) {
        ++index;
    }
    if (index == processState.loadBlockCount)
        index = GrowLoadTable(processState.loadBlocks, processState.loadBlockCount);
    processState.loadBlocks[index] = LoadBlock{address, relocation, size, table, slot, 1};
    return index;
}

void DeleteBlock(std::int32_t index) {
    if (index >= 0 && index < processState.loadBlockCount) processState.loadBlocks[index] = LoadBlock{};
}

void DeleteBlocksOfSymtab(const DebugSymTab* table) {
    for (std::int32_t i = 0; i < processState.loadBlockCount; ++i) {
        if (processState.loadBlocks[i].inUse && processState.loadBlocks[i].table == table) DeleteBlock(i);
    }
}

LoadBlock* BlockAt(std::int32_t index) {
    if (index < 0 || index >= processState.loadBlockCount || !processState.loadBlocks[index].inUse) return nullptr;
    return &processState.loadBlocks[index];
}

std::uint64_t BlockRelocation(std::int32_t index) {
    const LoadBlock* block = BlockAt(index);
    return block ? static_cast<std::uint64_t>(block->relocation) : 0;
}

void FreeSlotTable(ProcessState* state) {
    std::free(state->symTabs);
    std::free(state->symTabAdditions);
    state->symTabs = nullptr;
    state->symTabAdditions = nullptr;
    state->symTabCount = 0;
}

void FreeLoadBlockTable(ProcessState* state) {
    std::free(state->loadBlocks);
    state->loadBlocks = nullptr;
    state->loadBlockCount = 0;
}
