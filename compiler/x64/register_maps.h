// What a register token stands for: its number within its class, its width in bits and its class,
// read from three maps indexed by token - T_AL; and the two small encoding tables of registers.
#pragma once

#include <cstdint>

#include "token_values.h"

namespace CHASM64 {

enum RegisterClass : std::int32_t {
    RC_GENERAL = 0,
    RC_SEGMENT = 1,
    RC_FPU = 2,
    RC_MMX = 3,
    RC_XMM = 4,
    RC_CONTROL = 5,
    RC_DEBUG = 6,
};

// Register numbers as the encoder writes them.
inline constexpr std::uint8_t AX = 0, CX = 1, DX = 2, BX = 3, SP = 4, BP = 5, SI = 6, DI = 7;
inline constexpr std::uint8_t EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7;
inline constexpr std::uint8_t RAX = 0, RCX = 1, RDX = 2, RBX = 3, RSP = 4, RBP = 5, RSI = 6, RDI = 7;
inline constexpr std::uint8_t R8 = 8, R9 = 9, R10 = 10, R11 = 11, R12 = 12, R13 = 13, R14 = 14, R15 = 15;

inline constexpr int kRegisterTokenCount = T_DR7 - T_AL + 1;

// Indexed by token - T_AL; only register tokens may index them.
extern const std::uint8_t token_reg_num_map[kRegisterTokenCount];
extern const std::uint8_t token_reg_size_map[kRegisterTokenCount];
extern const RegisterClass token_reg_class_map[kRegisterTokenCount];

// The r/m code of a 16-bit register as the single base or index of a 16-bit address; -1 where the
// register cannot stand there.
extern const std::int16_t reg_to_rm16[8];

// The segment-override prefix byte of segment register n (ES, CS, SS, DS, FS, GS), ending with 0.
extern const std::int16_t r_to_segnum[7];

}  // namespace CHASM64
