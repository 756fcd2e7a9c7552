// Register descriptors of the x86 assembler: what a register word names (size in bits, number,
// class), and an address register with its scale.
#pragma once

#include <cstdint>

namespace CHASM {

enum RegisterClass : std::uint8_t {
    RC_GENERAL = 0,
    RC_SEGMENT = 1,
    RC_X87 = 2,
    RC_MMX = 3,
    RC_XMM = 4,
    RC_CONTROL = 5,
    RC_DEBUG = 6,
};

// Register numbers of the general registers as the machine encodes them.
enum : std::uint8_t { R_EAX = 0, R_ECX = 1, R_EDX = 2, R_EBX = 3, R_ESP = 4, R_EBP = 5, R_ESI = 6, R_EDI = 7 };

struct Register {
    std::int16_t size = 0;  // bits; 0 means no register
    std::uint8_t num = 0;
    std::uint8_t token = 0;  // the register word, or 0 when built from a number or a lookup
    RegisterClass cls = RC_GENERAL;

    explicit operator bool() const { return size != 0; }
    bool is_general(int bits) const { return size == bits && cls == RC_GENERAL; }
};

struct ScaledRegister : Register {
    std::uint8_t scale = 0;  // 0 unscaled, else 1, 2, 4 or 8
};

// The descriptor of a register word (T_AL to T_DR7); plain ST is stack register 0.
Register register_of_token(std::uint8_t token);

// The descriptor of ST(n).
Register x87_register(std::uint8_t n);

// Builds the reserved-word table once; later calls do nothing.
void initialize_tokens();

}  // namespace CHASM
