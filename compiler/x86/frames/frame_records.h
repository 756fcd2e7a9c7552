#pragma once
// The routine's close in the emission buffer and its frame record: the entry code moved into the
// reserved bytes and the branches settled, the code size and alignment recorded, then one record
// of the frame (size, stack parameters, saved registers, frame flags) followed by the code ranges
// in which each register variable holds its register, read off the liveness masks of the
// routine's line entries while those are compacted to their plain form.

#include <cstdint>

struct Symbol;

namespace x86 {

// prologue: the entry code's bytes, moved to the routine's start. Returns the record's position
// in the frame table.
std::int32_t EndProc(Symbol* routine, std::int32_t prologueLength, const std::uint8_t* prologue);

// The register a range names: an x87 slot's 16 + slot, a general register's number.
std::uint16_t RangeRegisterOf(int locationCode);
constexpr std::uint16_t kRangeLeavesRegister = 0xFFFF;

}  // namespace x86
