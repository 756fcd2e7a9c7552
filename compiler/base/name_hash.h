// Identifier character weights and the name hashes and comparison every symbol table uses.
// Names are UTF-8; ASCII letters compare and hash without regard to case, names with other
// characters through their lower-case UTF-16 form.
#pragma once

#include <cstdint>
#include <string>

// Weight of each byte in an identifier (0: not an identifier character). idCharUtf8 is the
// master; idChar is the working copy whose upper half is cleared while the source code page
// is not UTF-8; idCharAscii7 holds the lower half only.
extern std::uint8_t idCharUtf8[256];
extern std::uint8_t idChar[256];
extern std::uint8_t idCharAscii7[256];

// Draws the weights from the fixed-seed generator and fills the three tables. Idempotent: the
// weights are the same in every process.
void InitNameWeights();
// The generator: state = state * 1664525 + 1, result its top byte, 0 never returned.
std::uint8_t NameWeightRandom(std::uint32_t* state);

// '0' to '9' only, whatever the locale.
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::uint8_t HashName(const char* name);
std::uint32_t HashName32(const char* name);
std::uint32_t HashBlob32(const void* bytes, std::int32_t n);
std::uint32_t Utf8HashName(const char* name);
std::uint32_t Utf8HashName32(const char* name);

// 0 when equal without regard to case; an equality test, not an ordering.
int NameCmp(const char* a, const char* b);
int NameCmp_Bytes(const char* a, const char* b);
int Utf8NameCmp(const char* a, const char* b);

// The key under which NameCmp finds ASCII names equal: every byte with bit 0x20 set. False for a
// name with other characters, which compares through its UTF-16 lower case instead.
bool AsciiNameKey(const char* name, std::string* key);
