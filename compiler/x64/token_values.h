// The assembler's token values: one unsigned byte per token. Punctuation is its own character
// code; registers and keywords run without gaps from T_AL to T_RIP, so a token tells at once
// whether it is a register (T_AL..T_DR7) or a keyword (T_OFFSET..T_RIP).
#pragma once

#include <cstdint>

namespace CHASM64 {

inline constexpr std::uint8_t EOS = 0;
inline constexpr std::uint8_t UNREFINED = 1;
inline constexpr std::uint8_t NUM = 2;
inline constexpr std::uint8_t STRING = 4;
inline constexpr std::uint8_t ILLEGAL = 5;
inline constexpr std::uint8_t ID = 6;
inline constexpr std::uint8_t INSTR = 7;
inline constexpr std::uint8_t PUNCT_START = 8;
inline constexpr std::uint8_t PUNCT_END = 63;

// `|`, `}` and `~` have character codes inside the register and keyword range, so they get
// values of their own above it; no grammar rule accepts them.
inline constexpr std::uint8_t PUNCT_BAR = 250;
inline constexpr std::uint8_t PUNCT_CLOSE_BRACE = 251;
inline constexpr std::uint8_t PUNCT_TILDE = 252;

// General registers: the tokens run A, B, C, D while the register numbers run A, C, D, B.
inline constexpr std::uint8_t T_AL = 96, T_AH = 97, T_AX = 98, T_EAX = 99, T_RAX = 100;
inline constexpr std::uint8_t T_BL = 101, T_BH = 102, T_BX = 103, T_EBX = 104, T_RBX = 105;
inline constexpr std::uint8_t T_CL = 106, T_CH = 107, T_CX = 108, T_ECX = 109, T_RCX = 110;
inline constexpr std::uint8_t T_DL = 111, T_DH = 112, T_DX = 113, T_EDX = 114, T_RDX = 115;
inline constexpr std::uint8_t T_SPL = 116, T_SP = 117, T_ESP = 118, T_RSP = 119;
inline constexpr std::uint8_t T_BPL = 120, T_BP = 121, T_EBP = 122, T_RBP = 123;
inline constexpr std::uint8_t T_SIL = 124, T_SI = 125, T_ESI = 126, T_RSI = 127;
inline constexpr std::uint8_t T_DIL = 128, T_DI = 129, T_EDI = 130, T_RDI = 131;
// R8 to R15: 132 + 4 * (n - 8) + k, k = 0 byte, 1 word, 2 dword, 3 qword.
inline constexpr std::uint8_t T_R8b = 132, T_R8w = 133, T_R8d = 134, T_R8 = 135;
inline constexpr std::uint8_t T_R9b = 136, T_R9w = 137, T_R9d = 138, T_R9 = 139;
inline constexpr std::uint8_t T_R10b = 140, T_R10w = 141, T_R10d = 142, T_R10 = 143;
inline constexpr std::uint8_t T_R11b = 144, T_R11w = 145, T_R11d = 146, T_R11 = 147;
inline constexpr std::uint8_t T_R12b = 148, T_R12w = 149, T_R12d = 150, T_R12 = 151;
inline constexpr std::uint8_t T_R13b = 152, T_R13w = 153, T_R13d = 154, T_R13 = 155;
inline constexpr std::uint8_t T_R14b = 156, T_R14w = 157, T_R14d = 158, T_R14 = 159;
inline constexpr std::uint8_t T_R15b = 160, T_R15w = 161, T_R15d = 162, T_R15 = 163;
// Segment, x87, MMX, XMM, control and debug registers.
inline constexpr std::uint8_t T_CS = 164, T_DS = 165, T_ES = 166, T_FS = 167, T_GS = 168, T_SS = 169;
inline constexpr std::uint8_t T_ST = 170;
inline constexpr std::uint8_t T_MM0 = 171, T_MM1 = 172, T_MM2 = 173, T_MM3 = 174;
inline constexpr std::uint8_t T_MM4 = 175, T_MM5 = 176, T_MM6 = 177, T_MM7 = 178;
inline constexpr std::uint8_t T_XMM0 = 179, T_XMM1 = 180, T_XMM2 = 181, T_XMM3 = 182;
inline constexpr std::uint8_t T_XMM4 = 183, T_XMM5 = 184, T_XMM6 = 185, T_XMM7 = 186;
inline constexpr std::uint8_t T_XMM8 = 187, T_XMM9 = 188, T_XMM10 = 189, T_XMM11 = 190;
inline constexpr std::uint8_t T_XMM12 = 191, T_XMM13 = 192, T_XMM14 = 193, T_XMM15 = 194;
inline constexpr std::uint8_t T_CR0 = 195, T_CR2 = 196, T_CR3 = 197, T_CR4 = 198, T_CR8 = 199;
inline constexpr std::uint8_t T_DR0 = 200, T_DR1 = 201, T_DR2 = 202, T_DR3 = 203, T_DR6 = 204, T_DR7 = 205;

// Operand keywords and directive words.
inline constexpr std::uint8_t T_OFFSET = 206, T_BYTE = 207, T_WORD = 208, T_DWORD = 209, T_FWORD = 210;
inline constexpr std::uint8_t T_QWORD = 211, T_TWORD = 212, T_TBYTE = 213, T_DQWORD = 214, T_PTR = 215;
inline constexpr std::uint8_t T_HIGH = 216, T_LOW = 217, T_SMALL = 218, T_LARGE = 219, T_SEG = 220;
inline constexpr std::uint8_t T_TYPE = 221, T_MOD = 222, T_SHL = 223, T_SHR = 224, T_OR = 225;
inline constexpr std::uint8_t T_XOR = 226, T_AND = 227, T_NOT = 228;
inline constexpr std::uint8_t T_DB = 229, T_DW = 230, T_DD = 231, T_DQ = 232;
inline constexpr std::uint8_t T_LOCK = 233, T_REP = 234, T_REPE = 235, T_REPNE = 236;
inline constexpr std::uint8_t T_VMTOFFSET = 237, T_DMTINDEX = 238, T_ALIGN = 239, T_REL = 240, T_ABS = 241;
inline constexpr std::uint8_t T_PUSHNV = 242, T_SAVENV = 243, T_PARAMS = 244, T_NOFRAME = 245, T_RIP = 246;

inline constexpr bool is_register_token(std::uint8_t t) { return t >= T_AL && t <= T_DR7; }
inline constexpr bool is_word_token(std::uint8_t t) { return t >= T_AL && t <= T_RIP; }

}  // namespace CHASM64
