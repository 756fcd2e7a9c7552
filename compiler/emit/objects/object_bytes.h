#pragma once
// Little-endian fields of object files, read byte by byte so that no alignment is assumed.

#include <cstdint>

inline std::uint16_t ObjWord(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t ObjLong(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t ObjQuad(const std::uint8_t* p) {
    return ObjLong(p) | (static_cast<std::uint64_t>(ObjLong(p + 4)) << 32);
}
