// The plain fields of proxy requests, replies and callbacks: 32-bit little-endian words and
// counted strings kept in the proxy's string pool, addresses, reply arrays and strings copied
// into caller buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DbkRecords.h"
#include "RDBGSocketStream.h"
#include "StringPool.h"

inline bool putU32(RDBGSocketStream& s, uint32_t v) { return s.writeAll(&v, 4); }
// Whether a request's result buffer size or array maximum is one the worker serves: a larger one
// is refused before anything of the request is written (the request is dropped, the call answers
// 0xE0000009). A negative one goes, and the worker answers it as one.
inline bool withinBytes(uint32_t v) { return int32_t(v) < 0 || v <= RDBGSocketStream::maxResultBytes; }
inline bool withinElems(uint32_t v) { return int32_t(v) < 0 || v <= RDBGSocketStream::maxArrayElems; }
inline bool getU32(RDBGSocketStream& s, uint32_t& v) { return s.readAll(&v, 4); }
// A received string is never null: the wire carries at least its terminator.
inline bool getStr(RDBGSocketStream& s, char*& out, StringPool& pool) {
    out = s.streamIn_String(pool);
    return out != nullptr;
}
inline bool putAddr(RDBGSocketStream& s, const DbkProcAddr_t* a) {
    DbkProcAddr_t none{};
    return s.writeAll(a ? a : &none, 16);
}
inline bool getAddr(RDBGSocketStream& s, DbkProcAddr_t* out) {
    DbkProcAddr_t a{};
    if (!s.readAll(&a, 16)) return false;
    if (out) *out = a;
    return true;
}
// A code position: its 12 bytes, zeros for none.
inline bool putPos(RDBGSocketStream& s, const CodePos* cp) {
    CodePos none{};
    return s.writeAll(cp ? cp : &none, 12);
}
inline bool getPos(RDBGSocketStream& s, CodePos* out) {
    CodePos cp{};
    if (!s.readAll(&cp, 12)) return false;
    if (out) *out = cp;
    return true;
}
// One word as the caller's type.
template <class T>
bool getValue(RDBGSocketStream& s, T* out) {
    uint32_t v = 0;
    if (!getU32(s, v)) return false;
    if (out) *out = T(v);
    return true;
}
inline bool getWord(RDBGSocketStream& s, int32_t* out) { return getValue(s, out); }

// The reply's array always holds the requested number of items: into the caller's buffer, or
// read and dropped without one.
inline bool readItems(RDBGSocketStream& s, void* buf, size_t itemSize, int32_t n) {
    if (n <= 0) return true;
    size_t bytes = itemSize * size_t(n);
    if (buf) return s.readAll(buf, int(bytes));
    std::vector<uint8_t> drop(bytes);
    return s.readAll(drop.data(), int(bytes));
}

// A received string into the caller's buffer: at most size bytes, unterminated when full.
inline void copyOut(char* dst, int32_t size, const char* src) {
    if (!dst || size <= 0 || !src) return;
    size_t n = std::min(std::strlen(src) + 1, size_t(size));
    std::memcpy(dst, src, n);
}
