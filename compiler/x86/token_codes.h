// The x86 assembler's token codes, one byte each. Punctuation is its own character code (8 to
// 127); the reserved words follow from 128 on, registers first, so that a token tells at once
// whether it names a register.
#pragma once

#include <cstdint>

namespace CHASM {

inline constexpr std::uint8_t EOS = 0;        // end of statement
inline constexpr std::uint8_t UNREFINED = 1;  // a word before classification
inline constexpr std::uint8_t NUM = 2;
inline constexpr std::uint8_t STRING = 4;
inline constexpr std::uint8_t ILLEGAL = 5;
inline constexpr std::uint8_t ID = 6;
inline constexpr std::uint8_t INSTR = 7;

inline constexpr std::uint8_t T_AL = 128, T_AH = 129, T_AX = 130, T_EAX = 131;
inline constexpr std::uint8_t T_BL = 132, T_BH = 133, T_BX = 134, T_EBX = 135;
inline constexpr std::uint8_t T_CL = 136, T_CH = 137, T_CX = 138, T_ECX = 139;
inline constexpr std::uint8_t T_DL = 140, T_DH = 141, T_DX = 142, T_EDX = 143;
inline constexpr std::uint8_t T_SP = 144, T_ESP = 145, T_BP = 146, T_EBP = 147;
inline constexpr std::uint8_t T_SI = 148, T_ESI = 149, T_DI = 150, T_EDI = 151;
inline constexpr std::uint8_t T_CS = 152, T_DS = 153, T_ES = 154, T_FS = 155, T_GS = 156, T_SS = 157;
inline constexpr std::uint8_t T_ST = 158;
inline constexpr std::uint8_t T_MM0 = 159;   // to MM7 at 166
inline constexpr std::uint8_t T_XMM0 = 167;  // to XMM7 at 174
inline constexpr std::uint8_t T_CR0 = 175, T_CR2 = 176, T_CR3 = 177, T_CR4 = 178;
inline constexpr std::uint8_t T_DR0 = 179, T_DR1 = 180, T_DR2 = 181, T_DR3 = 182, T_DR6 = 183, T_DR7 = 184;

inline constexpr std::uint8_t T_OFFSET = 185, T_BYTE = 186, T_WORD = 187, T_DWORD = 188, T_FWORD = 189;
inline constexpr std::uint8_t T_QWORD = 190, T_TWORD = 191, T_TBYTE = 192, T_DQWORD = 193, T_PTR = 194;
inline constexpr std::uint8_t T_HIGH = 195, T_LOW = 196, T_SMALL = 197, T_LARGE = 198, T_SEG = 199;
inline constexpr std::uint8_t T_TYPE = 200, T_MOD = 201, T_SHL = 202, T_SHR = 203, T_OR = 204;
inline constexpr std::uint8_t T_XOR = 205, T_AND = 206, T_NOT = 207;
inline constexpr std::uint8_t T_DB = 208, T_DW = 209, T_DD = 210, T_DQ = 211;
inline constexpr std::uint8_t T_LOCK = 212, T_REP = 213, T_REPE = 214, T_REPNE = 215;
inline constexpr std::uint8_t T_VMTOFFSET = 216, T_DMTINDEX = 217, T_ALIGN = 218;

inline constexpr bool is_register_token(std::uint8_t t) { return t >= T_AL && t <= T_DR7; }

}  // namespace CHASM
