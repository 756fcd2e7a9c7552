// The pool of source-breakpoint locations.
#include "SrcBkPtLoc.h"

#include <algorithm>

namespace kvn {

SrcBkPtLoc* SrcBkPtLocPool::alloc() {
    for (const auto& s : slots)
        if (!s->owner) return s.get();
    slots.push_back(std::make_unique<SrcBkPtLoc>());
    return slots.back().get();
}

// A slot still owned would leave its breakpoint pointing at freed memory: it stays.
void SrcBkPtLocPool::freeAll() {
    slots.erase(std::remove_if(slots.begin(), slots.end(), [](const auto& s) { return s->owner == nullptr; }),
                slots.end());
}

}  // namespace kvn
