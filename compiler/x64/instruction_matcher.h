// The selection of an instruction form for the statement's mnemonic and operands. The forms and
// their encodings are a matcher of their own; until they join, the matcher in place finds no form.
#pragma once

namespace CHASM64 {

using InstructionMatcher = bool (*)();

// Selects and encodes a form into current; false when no form matches.
bool parse_instruction();

// Puts matcher in place and returns the one it replaces; null restores the matcher that finds
// no form.
InstructionMatcher set_instruction_matcher(InstructionMatcher matcher);

}  // namespace CHASM64
