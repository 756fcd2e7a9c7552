#include "SimpleBitSet.h"

#include <climits>

SimpleBitSet::~SimpleBitSet() { allocator->free(bits); }

void SimpleBitSet::resize(unsigned nBits) {
    unsigned words = unsigned((uint64_t(nBits) + 31) / 32);
    if (words == 0 || words == nUnits) return;
    if (words > unsigned(INT_MAX / 4)) return;
    void* p = allocator->realloc(bits, int(words * 4));
    if (!p) return;
    bits = static_cast<uint32_t*>(p);
    for (unsigned i = nUnits; i < words; ++i) bits[i] = 0;
    nUnits = words;
}
