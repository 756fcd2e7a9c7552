// An in-memory stream for the tests: keeps what is written, reads from a queue of chunks (one
// chunk at most per read, as a socket delivers what has arrived), and can be told to fail.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "DbkIPCStream.h"

class MemoryStream : public DbkIPCStream {
public:
    bool close() override {
        closed = true;
        return true;
    }
    int read(void* buffer, int n) override {
        ++readCalls;
        while (!chunks.empty() && chunks.front().empty()) chunks.pop_front();
        if (chunks.empty()) return 0;
        auto& c = chunks.front();
        int k = std::min(n, int(c.size()));
        std::memcpy(buffer, c.data(), size_t(k));
        c.erase(c.begin(), c.begin() + k);
        return k;
    }
    int write(const void* buffer, int n) override {
        if (failWrites) return -1;
        auto* p = static_cast<const uint8_t*>(buffer);
        written.insert(written.end(), p, p + n);
        writeSizes.push_back(n);
        return n;
    }
    bool flush() override {
        ++flushes;
        return true;
    }

    void addChunk(std::vector<uint8_t> bytes) { chunks.push_back(std::move(bytes)); }
    size_t waiting() const {
        size_t n = 0;
        for (auto& c : chunks) n += c.size();
        return n;
    }

    std::deque<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> written;
    std::vector<int> writeSizes;
    bool failWrites = false;
    bool closed = false;
    int readCalls = 0;
    int flushes = 0;
};
