/*
 * Gives the word tables a case-blind name comparison and a hash that agrees with it.
 */
#include "asm_word_tables.h"

#include <cstring>

namespace AsmWords {

bool SameAsmName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

Symbol::Symbol(const char* name) {
    unsigned sum = 0;
    // 0xDF clears the bit that separates 'a' (0x61) from 'A' (0x41), so names equal to SameAsmName
    // share a hash.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p & 0xDFu;
    hash = static_cast<std::uint8_t>(sum);
    std::size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    this->name = copy;
}

}  // namespace AsmWords
