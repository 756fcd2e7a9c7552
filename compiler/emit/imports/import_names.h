#pragma once
// Names in the import tables: each written with its NUL and, when that leaves it odd, one NUL more,
// so that every name and every hint/name entry (a 16-bit hint before the name) ends on an even
// offset.

#include <cstdint>

// The bytes a name takes, and a hint/name entry with it.
std::uint32_t ImportNameSize(const char* name);
std::uint32_t HintNameSize(const char* name);
// Writes the name into zeroed memory; the byte after it.
std::uint8_t* OutName(std::uint8_t* at, const char* name);
// Writes the hint and the name into zeroed memory; the byte after them.
std::uint8_t* OutHintName(std::uint8_t* at, std::uint16_t hint, const char* name);
