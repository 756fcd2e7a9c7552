// Reading tokens as the grammar sees them: a scanned word becomes a register or keyword token, a
// mnemonic (INSTR) or an identifier (ID), depending on whether the statement's mnemonic is still
// expected.
#pragma once

#include <cstdint>

namespace CHASM64 {

extern bool expect_operator;        // set at the start of a statement, cleared once its mnemonic is taken
extern std::int32_t last_operator;  // id of the last mnemonic recognised
extern bool initialized;            // the word tables are filled

// Fills the mnemonic table and then the token table, once per process.
void initialize_tables();

// Scans the next token and classifies a word at once; returns the token.
std::uint8_t next_token();

// True when the current token is t; when t is INSTR, also when the current token is a register
// or keyword word that is a mnemonic too (AND, OR, ...): its id goes to last_operator and the
// token stays.
bool expect(std::uint8_t t);

}  // namespace CHASM64
