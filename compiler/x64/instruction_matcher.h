// The selection of an instruction form for the statement's mnemonic and operands. The form lists
// are the matcher in place; a test may put a matcher of its own in their stead.
#pragma once

namespace CHASM64 {

using InstructionMatcher = bool (*)();

// Selects and encodes a form into current; false when no form matches.
bool parse_instruction();

// Puts matcher in place and returns the one it replaces; null restores the form lists.
InstructionMatcher set_instruction_matcher(InstructionMatcher matcher);

}  // namespace CHASM64
