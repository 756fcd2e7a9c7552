// Register values of a thread's register record by the decoder's register names.
#pragma once

#include <cstdint>

#include "DbkRegs.h"
#include "x64_types.h"

// The value of `reg` in `rs`: narrower names read the low part of the full register of the
// record's own view (32-bit registers of an IA32 record, else the 64-bit ones), AH..BH bits
// 8-15. The operand-size placeholder names read 0; the names the decoder never asks a
// debugger for (R8D..R15B, RIP) raise a kernel assertion and read 0.
uint64_t disasmRegValue(const RegState& rs, x64::RegName reg);
