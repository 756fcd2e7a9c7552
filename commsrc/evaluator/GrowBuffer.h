// A byte buffer that starts at a fixed size and only ever grows.
#pragma once

#include <cstdint>
#include <cstdlib>

class GrowBuffer {
public:
    explicit GrowBuffer(uint32_t initial) : bytes(static_cast<char*>(std::calloc(initial, 1))), size(initial) {}
    ~GrowBuffer() { std::free(bytes); }
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;

    // False when the buffer could not be grown to n bytes; it keeps its old contents then.
    bool grow(uint32_t n) {
        if (n <= size && bytes) return true;
        char* bigger = static_cast<char*>(std::realloc(bytes, n));
        if (!bigger) return false;
        bytes = bigger;
        size = n;
        return true;
    }
    char* data() { return bytes; }
    uint32_t capacity() const { return size; }

private:
    char* bytes;
    uint32_t size;
};
