// Reading the compressed numbers and tokens of metadata signatures, never past their end.
#pragma once

#include <cstdint>

namespace rellisten {

// An unsigned compressed integer at p (before end); p moves past it. False when it is cut.
inline bool sigReadCompressed(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    if (p >= end) return false;
    uint8_t b = p[0];
    if ((b & 0x80) == 0) {
        value = b;
        p += 1;
        return true;
    }
    if ((b & 0xC0) == 0x80) {
        if (end - p < 2) return false;
        value = (uint32_t(b & 0x3F) << 8) | p[1];
        p += 2;
        return true;
    }
    if (end - p < 4) return false;
    value = (uint32_t(b & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    p += 4;
    return true;
}

// A signed compressed integer: the lowest bit of the encoded number is the sign.
inline bool sigReadCompressedSigned(const uint8_t*& p, const uint8_t* end, int32_t& value) {
    const uint8_t* start = p;
    uint32_t raw;
    if (!sigReadCompressed(p, end, raw)) return false;
    uint32_t magnitude = raw >> 1;
    if (raw & 1) {
        long width = p - start;
        uint32_t signBits = width == 1 ? 0xFFFFFFC0u : width == 2 ? 0xFFFFE000u : 0xF0000000u;
        magnitude |= signBits;
    }
    value = int32_t(magnitude);
    return true;
}

// The tables a compressed TypeDefOrRef token's two tag bits choose (the last one the runtime's
// table of base types).
constexpr uint32_t sigTypeTokenTables[4] = {0x02000000, 0x01000000, 0x1B000000, 0x72000000};

inline bool sigReadTypeToken(const uint8_t*& p, const uint8_t* end, uint32_t& token) {
    uint32_t coded;
    if (!sigReadCompressed(p, end, coded)) return false;
    token = sigTypeTokenTables[coded & 3] | (coded >> 2);
    return true;
}

// Writes a compressed TypeDefOrRef token of a TypeDef, TypeRef or TypeSpec row at out
// (room for 4 bytes); answers the bytes written, 0 for a token of another table.
inline uint32_t sigWriteTypeToken(uint32_t token, uint8_t* out) {
    uint32_t tag = 4;
    for (uint32_t i = 0; i < 3; ++i)
        if ((token & 0xFF000000u) == sigTypeTokenTables[i]) tag = i;
    uint32_t coded = ((token & 0x00FFFFFFu) << 2) | tag;
    if (tag == 4 || coded > 0x1FFFFFFFu) return 0;
    if (coded < 0x80) {
        out[0] = uint8_t(coded);
        return 1;
    }
    if (coded < 0x4000) {
        out[0] = uint8_t(0x80 | (coded >> 8));
        out[1] = uint8_t(coded);
        return 2;
    }
    out[0] = uint8_t(0xC0 | (coded >> 24));
    out[1] = uint8_t(coded >> 16);
    out[2] = uint8_t(coded >> 8);
    out[3] = uint8_t(coded);
    return 4;
}

}  // namespace rellisten
