// What leaves the assembler for the code buffer: bytes, little-endian values and 4-byte fixups,
// each through the caller's callback table.
#pragma once

#include <cstdint>

#include "operand_record.h"

namespace CHASM {

void output_byte(std::uint8_t b);
// The low n bytes of v (at most 8), lowest first.
void output_little_endian(std::uint64_t v, std::int32_t n);
// A 4-byte field for e's symbol plus e's offset (handed over as a sign-extended 64-bit offset in
// two halves), of fixup class cls.
void output_fixup(const Expr& e, std::int32_t cls);

}  // namespace CHASM
