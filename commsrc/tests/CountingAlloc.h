// An allocator that counts what is outstanding and can be told to refuse.
#pragma once

#include <cstdlib>

#include "Allocator.h"

class CountingAlloc : public Allocator {
public:
    int live = 0;
    bool refuse = false;
    void* alloc(int size) override {
        if (refuse) return nullptr;
        ++live;
        return std::malloc(size_t(size));
    }
    void* realloc(void* p, int size) override {
        if (refuse) return nullptr;
        if (!p) ++live;
        return std::realloc(p, size_t(size));
    }
    void free(void* p) override {
        if (!p) return;
        --live;
        std::free(p);
    }
};
