// Builds golden protocol bytes for the tests, and an in-memory channel end that knows how much of
// the queued message is left.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "MemoryStream.h"

struct Wire {
    std::vector<uint8_t> b;
    Wire& u(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Wire& u(std::initializer_list<uint32_t> vs) {
        for (uint32_t v : vs) u(v);
        return *this;
    }
    // A counted string with its terminator.
    Wire& s(const char* t) {
        u(uint32_t(std::strlen(t) + 1));
        b.insert(b.end(), t, t + std::strlen(t) + 1);
        return *this;
    }
    Wire& raw(const void* p, size_t n) {
        auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    // A block: its count, then the bytes.
    Wire& blk(const void* p, size_t n) {
        u(uint32_t(n));
        return raw(p, n);
    }
};

class MessageStream : public MemoryStream {
public:
    int64_t bytesLeftToRead() const override { return int64_t(waiting()); }
    void queue(const Wire& w) { addChunk(w.b); }
};
