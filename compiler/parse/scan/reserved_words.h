#pragma once
// The reserved-word table: the 64 reserved words placed by their one-byte name hash, with
// linear probing upward; slot 261 always stays free and ends every probe.

#include <cstdint>

#include "token_codes.h"

constexpr int kKeyWordSlots = 262;

struct KeyWordEntry {
    char name[15];  // upper case, NUL-padded
    TokenCode code;
};

extern KeyWordEntry keyWordTab[kKeyWordSlots];
extern std::uint8_t keyWordTok[kKeyWordSlots];

void BuildKeyWordTable();
// The reserved word's code, 0 for other names.
TokenCode IsKeyWord(std::uint8_t hash, const char* name);
// The scanner's probe: name is NUL-padded to at least 16 bytes and length its length in bytes.
TokenCode LookupKeyWord(std::uint8_t hash, const char* name, std::int32_t length);
