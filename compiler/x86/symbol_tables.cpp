#include "symbol_tables.h"

namespace CHASM {

constinit SymbolTable<TokenSym, 128> reserved_words;
constinit SymbolTable<Operator, 256> mnemonics;

std::uint8_t HashName(const char* name) {
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p && *p != ' '; ++p) sum += *p & 0xDFu;
    return static_cast<std::uint8_t>(sum);
}

}  // namespace CHASM
