// The assembler's two word tables (the shared assembler word tables): mnemonics and the register,
// keyword and directive words.
#pragma once

#include <cstdint>

#include "asm_word_tables.h"

namespace CHASM64 {

// The sum of every byte of name AND 0xDF (bit 5 cleared folds ASCII letters to upper case); callers
// use its low byte.
std::int32_t HashName(const char* name);

using AsmWords::Operator;
using AsmWords::SameAsmName;
using AsmWords::Symbol;
using AsmWords::SymbolTable;
using AsmWords::TokenSym;

// Mnemonics (all of the hash byte addresses 256 buckets) and register, keyword and directive words
// (the hash byte AND 0x7F addresses 128).
extern SymbolTable<Operator, 256u> operators;
extern SymbolTable<TokenSym, 128u> tokens;

}  // namespace CHASM64
