// The instruction being assembled: its prefixes, opcode bytes (REX, ModRM and SIB included) and
// ModRM displacement, and the mask of general registers the statement writes.
#pragma once

#include <cstdint>

#include "registers.h"

namespace CHASM64 {

struct Displacement : SizedResult {  // size in bytes: 0, 1, 2 or 4
    std::int32_t value = 0;
};

struct Instruction {
    std::uint8_t wait_prefix = 0;  // 0x9B or 0
    std::uint8_t lock_prefix = 0;  // 0xF0, 0xF2, 0xF3 or 0
    std::uint8_t addr_prefix = 0;  // 0x67 or 0
    std::uint8_t size_prefix = 0;  // 0x66 or 0
    std::uint8_t modified = 0;     // bit n: general register n (0 to 7) is written
    std::uint8_t opcode[8] = {};
    std::uint8_t opcode_count = 0;
    Displacement disp;

    void clear();
};

}  // namespace CHASM64
