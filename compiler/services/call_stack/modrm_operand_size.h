// The x86 prologue scanner's measure of an instruction's memory operand.
#pragma once

#include <cstdint>

// The number of bytes (SIB byte and displacement) that follow an x86 ModRM byte.
int EASize(std::uint8_t modrm);
