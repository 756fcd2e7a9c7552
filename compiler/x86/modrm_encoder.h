// The operand bytes of an instruction: ModR/M, SIB and the displacement of its memory operand,
// the address-size prefix that 16-bit addressing needs, and the marking of the registers the
// instruction writes. The instruction forms call only the six wrappers.
#pragma once

#include <cstdint>

namespace CHASM {

// x: the r/m operand is the first operand and the reg field comes from the other one (or d);
// without x the first operand's register fills the reg field. d is the reg field of the memory
// form: a register number or an opcode digit 0 to 7.
void emit_mod_rm_sib(bool x, bool modifies_reg, bool modifies_rm, std::uint8_t d);

void rm(std::uint8_t d);
void rmx(std::uint8_t d);
void rm_nm(std::uint8_t d);
void rmx_nm(std::uint8_t d);
void rm_mb(std::uint8_t d);
void rmx_mb(std::uint8_t d);

}  // namespace CHASM
