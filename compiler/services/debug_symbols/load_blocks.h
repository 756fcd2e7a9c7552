// The load blocks and slots of the current evaluator process: a slot number names one debug symbol
// table in the process, a load block one stretch of a module's code in the debuggee with the
// distance between where it was linked and where it lies. Both tables grow by 16 entries, and a
// free entry is reused first.
#pragma once

#include <cstdint>

struct DebugSymTab;
struct ProcessState;

struct LoadBlock {
    std::uint64_t address;    // first byte of the block in the debuggee
    std::int64_t relocation;  // load address minus the table's link base
    std::uint32_t size;
    DebugSymTab* table;
    std::int32_t slot;
    std::int32_t inUse;  // 0 for a free entry
};

// The first free slot (a new one when none is free) now holding the table, counted as added once.
std::int32_t RecordSymtab(DebugSymTab* table);
// One more addition of the slot's table by this process; ReleaseSlotAddition takes one back and
// returns how many are left (0 for a free slot or one out of range).
void CountSlotAddition(std::int32_t slot);
std::int32_t ReleaseSlotAddition(std::int32_t slot);
// The table's slot in the current process, or -1.
std::int32_t SlotOfSymtab(const DebugSymTab* table);
// The table in the slot, or null for a free slot or one out of range.
DebugSymTab* SymtabOfSlot(std::int32_t slot);
void FreeSlot(std::int32_t slot);

// Registers a block in the first free entry; its index.
std::int32_t AddBlock(std::uint64_t address, std::int64_t relocation, std::uint32_t size, DebugSymTab* table,
                      std::int32_t slot);
// Zeroes the entry.
void DeleteBlock(std::int32_t index);
// Deletes every in-use block of the table.
void DeleteBlocksOfSymtab(const DebugSymTab* table);
// The in-use block, or null.
LoadBlock* BlockAt(std::int32_t index);
// The relocation of an in-use block, 0 for any other index.
std::uint64_t BlockRelocation(std::int32_t index);

// The slot table (with its counts of additions) and load-block table of a saved process state freed (the tables in the
// slots are the caller's to release first).
void FreeSlotTable(ProcessState* state);
void FreeLoadBlockTable(ProcessState* state);
