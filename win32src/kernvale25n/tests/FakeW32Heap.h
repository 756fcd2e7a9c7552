// The process heap a compiled program imports from kernel32 (GetProcessHeap, HeapAlloc,
// HeapFree), as both runners of the fake 32-bit machine serve it: the whole-program loader of the
// compiler's tests and the fake debuggee's stub kernel32. Blocks are handed out upwards and never
// reused, so that a block used after its release reads the fill a release leaves (0xDD), and a
// second release of a block is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "FakeW32Memory.h"

namespace fakew32 {

// The heap's handle and the range its blocks come from (pages committed as the blocks reach them).
constexpr uint32_t kFakeProcessHeap = 0x0000E000, kFakeHeapBase = 0x20000000, kFakeHeapSize = 0x01000000;
constexpr uint8_t kFakeReleasedFill = 0xDD;

class FakeW32Heap {
public:
    explicit FakeW32Heap(FakeW32Memory& memory) : memory_(memory) {}

    // HeapAlloc(heap, flags, size): the block's address, 0 when the heap is not this one or the
    // range is spent. Fresh pages are zeroed, so HEAP_ZERO_MEMORY needs nothing more.
    uint32_t alloc(uint32_t heap, uint32_t size);
    // HeapFree(heap, flags, block): false when the block is not a live block of this heap (a
    // second release among them); else the block is filled and never handed out again.
    bool release(uint32_t heap, uint32_t block);
    // The blocks not released yet.
    size_t liveBlocks() const { return blocks_.size(); }

private:
    FakeW32Memory& memory_;
    std::map<uint32_t, uint32_t> blocks_;  // the live blocks' sizes
    uint32_t top_ = kFakeHeapBase, committed_ = kFakeHeapBase;
};

}  // namespace fakew32
