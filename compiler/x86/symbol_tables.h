// The x86 assembler's two word tables, built on the shared assembler word tables: the reserved
// words and the mnemonics.
#pragma once

#include <cstdint>

#include "asm_word_tables.h"

namespace CHASM {

// The sum of c AND 0xDF over the characters of name up to a NUL or a space, as one byte; clearing
// bit 5 folds lower-case letters onto upper case, so both cases hash alike.
std::uint8_t HashName(const char* name);

using AsmWords::Operator;
using AsmWords::Symbol;
using AsmWords::SymbolTable;
using AsmWords::TokenSym;  // flag: a prefix word, reserved only where the mnemonic is expected

// Reserved words (128 chains by the hash modulo 128) and mnemonics (256 chains by the hash).
extern SymbolTable<TokenSym, 128> reserved_words;
extern SymbolTable<Operator, 256> mnemonics;

}  // namespace CHASM
