// Reading a register word of an operand: the x87 stack registers ST and ST(n), and every other
// register word of the token table.
#pragma once

#include <cstdint>

#include "registers.h"

namespace CHASM64 {

extern std::uint8_t reg_token;  // the token of the register word being read

// Each reads a register into reg: 1 read, 0 not a register (nothing consumed), negative malformed.
int areg(Register& reg);
int floatreg(Register& reg);
int any_reg(Register& reg);

}  // namespace CHASM64
