#include "FakeW32Heap.h"

#include <algorithm>
#include <vector>

namespace fakew32 {

uint32_t FakeW32Heap::alloc(uint32_t heap, uint32_t size) {
    size = std::max<uint32_t>(size, 1);
    if (heap != kFakeProcessHeap || size > kFakeHeapSize || kFakeHeapBase + kFakeHeapSize - top_ < size) return 0;
    const uint32_t end = top_ + ((size + 7) & ~7u);
    if (end > kFakeHeapBase + kFakeHeapSize) return 0;
    if (end > committed_) {
        const uint32_t grown = (end - committed_ + kPageSize - 1) & ~(kPageSize - 1);
        if (!memory_.commit(committed_, grown, kvn::kW32PageReadWrite)) return 0;
        committed_ += grown;
    }
    const uint32_t block = top_;
    blocks_[block] = size;
    top_ = end;
    return block;
}

bool FakeW32Heap::release(uint32_t heap, uint32_t block) {
    const auto live = blocks_.find(block);
    if (heap != kFakeProcessHeap || live == blocks_.end()) return false;
    const std::vector<uint8_t> fill(live->second, kFakeReleasedFill);
    memory_.poke(live->first, fill.data(), fill.size());
    blocks_.erase(live);
    return true;
}

}  // namespace fakew32
