// Turns a scanned word into a reserved word, a mnemonic or an identifier. The prefix words are
// reserved only where the mnemonic is expected; everywhere else they are plain identifiers.
#pragma once

#include <cstdint>

namespace CHASM {

// True from the start of a statement until its mnemonic has been read.
extern bool expect_operator;
// The mnemonic identifier of the last word found in the mnemonic table.
extern std::int32_t last_operator;

// Scans the next token and classifies a word; returns the token now current.
std::uint8_t next_token();
std::uint8_t token();
// The class of the word just scanned.
std::uint8_t refine_ident();
// INSTR when the word just scanned is a mnemonic (its identifier goes to last_operator), else ID.
std::uint8_t refine_instr();

}  // namespace CHASM
