#include "NatStringPool.h"

#include <climits>
#include <cstring>
#include <new>

namespace kvn {

NatStringPool::NatStringPool(Allocator& a) : used(&a), spare(&a), allocator(&a) {}

void* NatStringPool::alloc(size_t n) {
    if (n > NatStringPoolBlock::blockSize) {
        if (n > size_t(INT_MAX)) return nullptr;
        char* area = static_cast<char*>(allocator->alloc(int(n)));
        if (!area) return nullptr;
        void* mem = allocator->alloc(int(sizeof(NatBigStringPoolBlock)));
        if (!mem) {
            allocator->free(area);
            return nullptr;
        }
        spare.append(new (mem) NatBigStringPoolBlock(*allocator, area));
        return area;
    }
    if (!current || NatStringPoolBlock::blockSize - current->used < n) {
        // A big block on the spare ring comes back as an ordinary one: its area stays its own.
        NatStringPoolBlock* b = spare.lastElem();
        if (b) {
            spare.unlink(b);
        } else {
            void* mem = allocator->alloc(int(sizeof(NatStringPoolBlock)));
            if (!mem) return nullptr;
            b = new (mem) NatStringPoolBlock();
        }
        used.append(b);
        current = b;
    }
    void* p = current->data + current->used;
    current->used += uint32_t(n);
    return p;
}

const char* NatStringPool::addString(const char* text) {
    size_t len = std::strlen(text);
    if (len == 0) return &empty;
    char* p = static_cast<char*>(alloc(len + 1));
    if (!p) return nullptr;
    std::memcpy(p, text, len + 1);
    return p;
}

const char* NatStringPool::addStringPtr(char** ptext) {
    const char* copy = addString(*ptext);
    if (copy) *ptext = const_cast<char*>(copy);
    return copy;
}

void NatStringPool::clear() {
    used.clear();
    spare.clear();
    current = nullptr;
}

}  // namespace kvn
