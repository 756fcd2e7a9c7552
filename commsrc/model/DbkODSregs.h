// Writes a thread's registers to the kernel log.
#pragma once

#include <cstdint>

#include "DbkRegs.h"

// Logs the registers of regs under word, headed by title; only 32-bit x86 registers are
// written out in full.
void ODSregs(uint32_t word, const char* title, const RegState* regs);
