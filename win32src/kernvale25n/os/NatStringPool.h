// The native kernel's pool of short texts whose lifetime is their owner's: texts are packed into
// 1024-byte blocks without alignment and released all at once. A request above a block's size
// gets an area of its own, owned by a big block kept on the spare ring.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Allocator.h"
#include "DbkList.h"

namespace kvn {

class NatStringPoolBlock : public ListLink {
public:
    static constexpr uint32_t blockSize = 1024;
    char data[blockSize];
    uint32_t used = 0;
};

// Owns the one area of a request larger than a block.
class NatBigStringPoolBlock : public NatStringPoolBlock {
public:
    NatBigStringPoolBlock(Allocator& a, char* bigArea) : allocator(&a), area(bigArea) {}
    ~NatBigStringPoolBlock() override { allocator->free(area); }

private:
    Allocator* allocator;
    char* area;
};

class NatStringPool {
public:
    explicit NatStringPool(Allocator& a = StdAlloc::get());
    ~NatStringPool() { clear(); }
    NatStringPool(const NatStringPool&) = delete;
    NatStringPool& operator=(const NatStringPool&) = delete;

    // n bytes that live until clear; null when memory is exhausted.
    void* alloc(size_t n);
    // A pooled copy of text with its terminator; every empty text answers the shared empty byte.
    const char* addString(const char* text);
    // addString(*ptext); on success *ptext is replaced by the pooled copy.
    const char* addStringPtr(char** ptext);
    // Deletes every block of both rings; every text handed out becomes invalid.
    void clear();

    IListOf<NatStringPoolBlock> used;
    IListOf<NatStringPoolBlock> spare;
    char empty = 0;
    NatStringPoolBlock* current = nullptr;

private:
    Allocator* allocator;
};

}  // namespace kvn
