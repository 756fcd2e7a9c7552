// The instruction mnemonics and their ids (1 to 688, in order of definition).
#pragma once

#include "symbol_tables.h"

namespace CHASM64 {

inline constexpr int kMnemonicCount = 688;

// Adds one mnemonic to CHASM64::operators in front of its bucket.
SymbolTable<Operator, 256u>& define_instruction(const char* name, int id);

// Defines every mnemonic in id order; runs once per process, before the token table is filled.
SymbolTable<Operator, 256u>& initialize();

}  // namespace CHASM64
