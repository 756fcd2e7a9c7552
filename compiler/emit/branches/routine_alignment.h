#pragma once
// The alignment of routines: the target's default, the alignment code of an alignment in bytes,
// and storing it with the routine's type.

#include <cstdint>

struct Symbol;

std::uint32_t GetProcAlignDefault();
// 0 means the default.
std::uint8_t ProcAlignCode(std::uint32_t alignment);
void SetProcAlign(Symbol* routine, std::uint32_t alignment);
