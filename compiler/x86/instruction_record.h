// The instruction being assembled: its prefix bytes, its opcode bytes (ModR/M and SIB included),
// the displacement of its memory operand and the mask of general registers it writes; and the
// operations through which the instruction forms fill it.
#pragma once

#include <cstdint>

namespace CHASM {

struct Instruction {
    std::uint8_t wait = 0;         // 0x9B or 0
    std::uint8_t prefix = 0;       // lock or repeat: 0xF0, 0xF2, 0xF3 or 0
    std::uint8_t addr_prefix = 0;  // 0x67 or 0
    std::uint8_t size_prefix = 0;  // 0x66 or 0
    std::uint8_t modified = 0;     // bit n: general register n is written
    std::uint8_t opcode[8] = {};
    std::uint8_t count = 0;
    std::uint8_t disp_size = 0;  // 0, 1, 2 or 4
    std::int32_t disp = 0;

    void clear() { *this = Instruction(); }
};

// Modified-register masks of the forms, and the two selectors of the registers r and r2.
enum : std::uint8_t {
    M_EAX = 1,
    M_ECX = 2,
    M_EDX = 4,
    M_EBX = 8,
    M_ESP = 16,
    M_EBP = 32,
    M_ESI = 64,
    M_EDI = 128,
    M_ESI_EDI = 192,
    M_EAX_EDX = 5,
    M_EAX_ECX_EDX = 7,
    M_ALL = 239,  // every register but ESP
    M_R2 = 254,
    M_R = 255,
};

extern Instruction current;

void emit(std::uint8_t b);
void prefix(std::uint8_t b);
void set_override(std::uint8_t b);  // 0x66, 0x67 or 0x9B
void modifies(std::uint8_t mask);
// Marks general register num; an 8-bit register (AH to BH as well) marks its 32-bit register.
void mark_register(std::uint8_t num, bool is_8bit);

}  // namespace CHASM
