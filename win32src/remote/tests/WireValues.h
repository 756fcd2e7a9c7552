// Values as the remote kernel protocol carries them, for typing expected requests and replies:
// counted strings, 16-byte addresses and source positions.
#pragma once

#include <cstdint>
#include <cstring>

#include "IDbk.h"
#include "ScriptedPeer.h"

// A counted string: length with the terminator, the text, the 0.
inline Bytes str(const char* s) {
    Bytes b = u32le(uint32_t(std::strlen(s) + 1));
    b.insert(b.end(), s, s + std::strlen(s) + 1);
    return b;
}

// A source position: file, line and symbol table.
inline Bytes pos(uint32_t file, uint32_t line, uint32_t symtab) { return u32le(file) + u32le(line) + u32le(symtab); }

// The address whose first word is v, and its 16 bytes on the wire.
inline DbkProcAddr_t addrOf(uint32_t v) {
    DbkProcAddr_t a{};
    std::memcpy(&a, &v, 4);
    return a;
}
inline Bytes addrBytes(uint32_t v) {
    Bytes b = u32le(v);
    b.resize(16, 0);
    return b;
}
inline uint32_t lowWord(const DbkProcAddr_t& a) {
    uint32_t v = 0;
    std::memcpy(&v, &a, 4);
    return v;
}
