// One end of a process-control channel: its stream, its string pool and the field codec of the
// protocol (words, flags, counted strings, blocks and counted vectors).
#pragma once

#include <cstdint>
#include <vector>

#include "DbkIPCStream.h"
#include "PCntrlCodes.h"
#include "StringPool.h"

// A counted byte block; when read, its bytes live in the reading end's pool.
struct PcBlock {
    int32_t size = 0;
    const void* data = nullptr;
};

class WMCPCntrlEndPoint {
public:
    // Bound on any one string, block or vector a peer may announce when the stream cannot say
    // how much of the message is left.
    static constexpr int64_t maxUnknownBytes = 64ll << 20;

    // Takes ownership of the stream.
    explicit WMCPCntrlEndPoint(DbkIPCStream* stream);
    ~WMCPCntrlEndPoint();
    WMCPCntrlEndPoint(const WMCPCntrlEndPoint&) = delete;
    WMCPCntrlEndPoint& operator=(const WMCPCntrlEndPoint&) = delete;

    DbkIPCStream* stream;
    StringPool pool;
    StringPool* callerPool = nullptr;

    // Where what is read now is allocated.
    StringPool& readPool() { return callerPool ? *callerPool : pool; }

    bool putU32(uint32_t v);
    bool putString(const char* s);
    bool putBlock(const void* data, int32_t size);

    bool getU32(uint32_t& v);
    // Absent (null) when the length is 0 or less.
    bool getString(const char*& s);
    bool getBlock(PcBlock& b);
    // The asynchronous event record (socket transport's event connection).
    bool putEvent(const WMCEventRecord& ev);
    bool getEvent(WMCEventRecord& ev);

    // Whether n entries of at least minBytes each can still follow in this message.
    bool countFits(int64_t n, int64_t minBytes) const;
    // Pool memory for bytes that the peer announced, checked against the message first.
    void* poolBytes(int64_t n);
};

// The writing and the reading side of the field codec, with the same operations, so that one
// description of a record's fields serves both its put and its read.
class PcOut {
public:
    static constexpr bool reading = false;
    explicit PcOut(WMCPCntrlEndPoint& e) : ep(e) {}
    bool u32(uint32_t& v) { return ep.putU32(v); }
    bool i32(int32_t& v) { return ep.putU32(uint32_t(v)); }
    bool flag(bool& v) { return ep.putU32(v ? 1u : 0u); }
    bool str(const char*& s) { return ep.putString(s); }
    bool block(PcBlock& b) { return ep.putBlock(b.data, b.size); }
    bool words(uint32_t* w, int n) {
        for (int i = 0; i < n; ++i)
            if (!ep.putU32(w[i])) return false;
        return true;
    }
    template <class T>
    bool count(std::vector<T>& v, int64_t) {
        return ep.putU32(uint32_t(v.size()));
    }
    WMCPCntrlEndPoint& ep;
};

class PcIn {
public:
    static constexpr bool reading = true;
    explicit PcIn(WMCPCntrlEndPoint& e) : ep(e) {}
    bool u32(uint32_t& v) { return ep.getU32(v); }
    bool i32(int32_t& v) {
        uint32_t u;
        if (!ep.getU32(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool flag(bool& v) {
        uint32_t u;
        if (!ep.getU32(u)) return false;
        v = u != 0;
        return true;
    }
    bool str(const char*& s) { return ep.getString(s); }
    bool block(PcBlock& b) { return ep.getBlock(b); }
    bool words(uint32_t* w, int n) {
        for (int i = 0; i < n; ++i)
            if (!ep.getU32(w[i])) return false;
        return true;
    }
    // Reads a count and sizes the vector; a count of 0 or less gives no entries, a count that
    // the rest of the message cannot hold fails the read before anything is allocated.
    template <class T>
    bool count(std::vector<T>& v, int64_t minBytes) {
        int32_t n;
        if (!i32(n)) return false;
        v.clear();
        if (n <= 0) return true;
        if (!ep.countFits(n, minBytes)) return false;
        v.resize(size_t(n));
        return true;
    }
    WMCPCntrlEndPoint& ep;
};
