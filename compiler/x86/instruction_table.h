// The mnemonic table and the form lists of the x86 assembler. The form lists are generated from
// instruction_forms.tab into one dispatch on the mnemonic identifier; the actions below are the
// operand edits those forms use besides the encoder's.
#pragma once

#include <cstdint>

namespace CHASM {

// Enters every mnemonic once, with identifiers from 1 in table order; later calls do nothing.
void initialize();

// The position in its mnemonic's list of the form that matched last.
extern std::int32_t matched_form;

// Runs the forms of current_operator in order; 1 when one matched and its actions ran, else 0.
int parse_instruction();

// Appends a constant operand of one byte, handed out after every other operand.
void append_imm8(std::uint8_t value);
// Discards the first operand; the others move down.
void drop_first();
// Discards the last operand, which is then not handed out.
void drop_last();

}  // namespace CHASM
