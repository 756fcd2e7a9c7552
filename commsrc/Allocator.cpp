#include "Allocator.h"

#include <cstdlib>
#include <new>

void* StdAlloc::alloc(int size) { return size < 0 ? nullptr : std::malloc(size_t(size)); }

void* StdAlloc::realloc(void* p, int size) { return size < 0 ? nullptr : std::realloc(p, size_t(size)); }

void StdAlloc::free(void* p) {
    if (p) std::free(p);
}

StdAlloc& StdAlloc::get() {
    static StdAlloc* instance = nullptr;
    if (!instance) {
        static StdAlloc storage;
        instance = &storage;
    }
    return *instance;
}
