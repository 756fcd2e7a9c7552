// A bit set of 32-bit words that grows on request.
#pragma once

#include <cstdint>

#include "Allocator.h"

class SimpleBitSet {
public:
    explicit SimpleBitSet(Allocator& a = StdAlloc::get()) : nUnits(0), bits(nullptr), allocator(&a) {}
    ~SimpleBitSet();
    SimpleBitSet(const SimpleBitSet&) = delete;
    SimpleBitSet& operator=(const SimpleBitSet&) = delete;

    void resize(unsigned nBits);
    bool isSet(unsigned bit) const { return bit / 32 < nUnits && (bits[bit / 32] >> (bit % 32)) & 1u; }
    void set(unsigned bit) {
        if (bit / 32 < nUnits) bits[bit / 32] |= 1u << (bit % 32);
    }
    void clear(unsigned bit) {
        if (bit / 32 < nUnits) bits[bit / 32] &= ~(1u << (bit % 32));
    }

    unsigned nUnits;
    uint32_t* bits;
    Allocator* allocator;
};
