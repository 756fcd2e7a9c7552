/*
 * Sizes and writes names by the same rounding, so a writer moves on by exactly the bytes counted;
 * the NUL and the padding are zeros already in the buffer.
 */
#include "import_names.h"

#include <cstring>

// "ab" and "abc" both take 4 bytes.
std::uint32_t ImportNameSize(const char* name) { return (static_cast<std::uint32_t>(std::strlen(name)) + 2) & ~1u; }

std::uint32_t HintNameSize(const char* name) { return (static_cast<std::uint32_t>(std::strlen(name)) + 4) & ~1u; }

std::uint8_t* OutName(std::uint8_t* at, const char* name) {
    std::memcpy(at, name, std::strlen(name));
    return at + ImportNameSize(name);
}

std::uint8_t* OutHintName(std::uint8_t* at, std::uint16_t hint, const char* name) {
    at[0] = static_cast<std::uint8_t>(hint);
    at[1] = static_cast<std::uint8_t>(hint >> 8);
    return OutName(at + 2, name);
}
