// The plain fields of proxy requests, replies and callbacks: 32-bit little-endian words and
// counted strings kept in the proxy's string pool.
#pragma once

#include <cstdint>

#include "RDBGSocketStream.h"
#include "StringPool.h"

inline bool putU32(RDBGSocketStream& s, uint32_t v) { return s.writeAll(&v, 4); }
inline bool getU32(RDBGSocketStream& s, uint32_t& v) { return s.readAll(&v, 4); }
// A received string is never null: the wire carries at least its terminator.
inline bool getStr(RDBGSocketStream& s, char*& out, StringPool& pool) {
    out = s.streamIn_String(pool);
    return out != nullptr;
}
