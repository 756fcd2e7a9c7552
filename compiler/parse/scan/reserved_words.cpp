// Building and probing the reserved-word table.

#include "reserved_words.h"

#include <cstring>

#include "diagnostics.h"
#include "name_hash.h"
#include "scanner_messages.h"

KeyWordEntry keyWordTab[kKeyWordSlots];
std::uint8_t keyWordTok[kKeyWordSlots];

void BuildKeyWordTable() {
    std::memset(keyWordTab, 0, sizeof keyWordTab);
    std::memset(keyWordTok, 0, sizeof keyWordTok);
    for (int code = 0; code < kTokenCount; ++code) {
        const char* name = tokStrTab[code];
        if (name[0] < 'A' || name[0] > 'Z') continue;
        if (std::strlen(name) > sizeof keyWordTab[0].name) InternalError("S", kScanKeywordTooLong);
        int slot = HashName(name);
        while (keyWordTok[slot] != 0) {
            if (++slot > 260) InternalError("S", kScanKeywordTableFull);
        }
        std::strncpy(keyWordTab[slot].name, name, sizeof keyWordTab[slot].name);
        keyWordTab[slot].code = static_cast<TokenCode>(code);
        keyWordTok[slot] = static_cast<std::uint8_t>(code);
    }
}

TokenCode LookupKeyWord(std::uint8_t hash, const char* name, std::int32_t length) {
    if (length <= 1) return tIdent;
    // Bytes compared with bit 5 ignored: exact for letters, and no identifier byte meets the
    // NUL padding of a shorter word that way.
    int width = length <= 7 ? 8 : 15;
    for (int slot = hash; keyWordTok[slot] != 0; ++slot) {
        const char* word = keyWordTab[slot].name;
        int i = 0;
        while (i < width &&
               ((static_cast<unsigned char>(name[i]) ^ static_cast<unsigned char>(i < 15 ? word[i] : 0)) & ~0x20u) == 0)
            ++i;
        if (i == width) return keyWordTab[slot].code;
    }
    return tIdent;
}

TokenCode IsKeyWord(std::uint8_t hash, const char* name) {
    for (int slot = hash; keyWordTok[slot] != 0; ++slot)
        if (NameCmp(keyWordTab[slot].name, name) == 0) return keyWordTab[slot].code;
    return tIdent;
}
