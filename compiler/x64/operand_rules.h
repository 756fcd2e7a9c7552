// The operand rules: the distinct operand forms of the instruction forms, each a tuple of operand
// classes that the statement's operands must fit one by one, with exactly as many operands.
#pragma once

namespace CHASM64 {

// Rules 0 to 221 are the forms of the instruction lists; the rules from 222 to 226 keep a 64-bit
// operation from taking an immediate that the processor would sign-extend to another value, or
// its two sides from differing in width; those from 227 on split the register and memory forms
// of moves and extractions between register files, which encode differently, and the widths
// of conversions to integers.
inline constexpr int kOperandRuleCount = 239;
inline constexpr int kNoOperandRule = -1;  // the statement has no operands

// Restarts the cursor and the size context, then tests rule n; kNoOperandRule tests for no
// operands.
bool operant_rule(int n);

// The number of the rule written as its classes joined by commas ("rm64,r64"), or -1.
int operand_rule_number(const char* classes);

}  // namespace CHASM64
