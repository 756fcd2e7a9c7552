// Prefix-coded integers of the compiled-unit image.

#include "unit_integers.h"

namespace {

// Indexed by the low nibble of the first byte: the item's length and the right shift that takes
// the value out of the 32-bit word whose top bytes are the item.
constexpr std::uint8_t kArithLenTab[16] = {1, 2, 1, 3, 1, 2, 1, 4, 1, 2, 1, 3, 1, 2, 1, 5};
constexpr std::uint8_t kArithShiftTab[16] = {25, 18, 25, 11, 25, 18, 25, 4, 25, 18, 25, 11, 25, 18, 25, 0};

std::uint8_t* ArithStoreLE(std::uint8_t* p, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return p + n;
}

// The word that ends with the item, built from the item's own bytes only (the bytes before it
// come out as zeros and are shifted away); for the five-byte form the four bytes after 0x0F.
bool ArithLoadWord(const std::uint8_t** cursor, const std::uint8_t* end, std::uint32_t* word, int* shift) {
    const std::uint8_t* p = *cursor;
    if (p >= end) return false;
    int len = kArithLenTab[p[0] & 15];
    if (end - p < len) return false;
    std::uint32_t w = 0;
    if (len == 5) {
        for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(p[1 + i]) << (8 * i);
    } else {
        for (int i = 0; i < len; ++i) w |= static_cast<std::uint32_t>(p[i]) << (8 * (4 - len + i));
    }
    *word = w;
    *shift = kArithShiftTab[p[0] & 15];
    *cursor = p + len;
    return true;
}

}  // namespace

int Arith_UnsignedLength(std::uint32_t value) {
    if (value <= 0x7F) return 1;
    if (value <= 0x3FFF) return 2;
    if (value <= 0x1FFFFF) return 3;
    if (value <= 0xFFFFFFF) return 4;
    return 5;
}

int Arith_SignedLength(std::int32_t value) {
    if (value >= -0x40 && value <= 0x3F) return 1;
    if (value >= -0x2000 && value <= 0x1FFF) return 2;
    if (value >= -0x100000 && value <= 0xFFFFF) return 3;
    if (value >= -0x8000000 && value <= 0x7FFFFFF) return 4;
    return 5;
}

namespace {
// One of the five layouts for a value that fits the chosen length (two's complement above the
// marker bits for signed values).
std::uint8_t* ArithWrForm(std::uint8_t* p, std::uint32_t bits, int len) {
    switch (len) {
        case 1: return ArithStoreLE(p, bits << 1, 1);
        case 2: return ArithStoreLE(p, (bits << 2) | 1u, 2);
        case 3: return ArithStoreLE(p, (bits << 3) | 3u, 3);
        case 4: return ArithStoreLE(p, (bits << 4) | 7u, 4);
        default: *p = 0x0F; return ArithStoreLE(p + 1, bits, 4);
    }
}
}  // namespace

std::uint8_t* Arith_WrUnsigned(std::uint8_t* p, std::uint32_t value) {
    return ArithWrForm(p, value, Arith_UnsignedLength(value));
}

std::uint8_t* Arith_WrSigned(std::uint8_t* p, std::int32_t value) {
    return ArithWrForm(p, static_cast<std::uint32_t>(value), Arith_SignedLength(value));
}

std::uint8_t* Arith_WrInt64(std::uint8_t* p, std::int64_t value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return Arith_WrSigned(p, static_cast<std::int32_t>(value));
    *p = 0xFF;
    return ArithStoreLE(p + 1, static_cast<std::uint64_t>(value), 8);
}

bool Arith_RdUnsigned(const std::uint8_t** cursor, const std::uint8_t* end, std::uint32_t* value) {
    std::uint32_t word;
    int shift;
    if (!ArithLoadWord(cursor, end, &word, &shift)) return false;
    *value = word >> shift;
    return true;
}

bool Arith_RdSigned(const std::uint8_t** cursor, const std::uint8_t* end, std::int32_t* value) {
    std::uint32_t word;
    int shift;
    if (!ArithLoadWord(cursor, end, &word, &shift)) return false;
    *value = static_cast<std::int32_t>(word) >> shift;
    return true;
}

bool Arith_RdInt64(const std::uint8_t** cursor, const std::uint8_t* end, std::int64_t* value) {
    const std::uint8_t* p = *cursor;
    if (p < end && *p == 0xFF) {
        if (end - p < 9) return false;
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[1 + i]) << (8 * i);
        *value = static_cast<std::int64_t>(v);
        *cursor = p + 9;
        return true;
    }
    std::int32_t v32;
    if (!Arith_RdSigned(cursor, end, &v32)) return false;
    *value = v32;
    return true;
}

std::uint8_t* Arith_WrRaw32(std::uint8_t* p, std::uint32_t value) { return ArithStoreLE(p, value, 4); }

bool Arith_RdRaw32(const std::uint8_t** cursor, const std::uint8_t* end, std::uint32_t* value) {
    const std::uint8_t* p = *cursor;
    if (end - p < 4) return false;
    *value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    *cursor = p + 4;
    return true;
}
