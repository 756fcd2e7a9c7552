// Decoder tables of the x86 instruction decoder. The rows themselves are generated (see
// gen/gen_x86_tables.py); this header only fixes their shape and the constants that the
// decoder walks them with.
#pragma once

#include <cstdint>

#include "x86_ids.h"

namespace x86 {

// One opcode-table row, seven 32-bit words.
struct OpDecodeInfo {
    uint32_t kind;     // RowKind
    uint32_t op;       // OpId: mnemonic index, or group id 1..29
    uint32_t nargs;    // 0..3
    uint32_t args[3];  // ArgKindId; args[1] of a prefix row is the prefix value
    uint32_t attrs;    // byte 0 format, byte 1 XfrKind, byte 2 flags (see below)
};

enum RowKind : uint32_t { RK_Invalid = 0, RK_One = 1, RK_Two = 2, RK_Escape3 = 3, RK_Prefix = 4 };

// attrs byte 0: the encoding format
inline constexpr uint32_t kFmtDispMask = 0x07;  // displacement size code
inline constexpr uint32_t kFmtImmShift = 3;     // immediate size code in bits 3-5
inline constexpr uint32_t kFmtImmMask = 0x38;
inline constexpr uint32_t kFmtModRM = 0x40;
inline constexpr uint32_t kFmtEOperand = 0x80;  // the ModR/M byte names a register or memory
// attrs byte 2
inline constexpr uint32_t kAttrConditional = 0x010000;
inline constexpr uint32_t kAttrCallLike = 0x020000;
inline constexpr uint32_t kAttrString = 0x040000;

// Argument-kind descriptor: bits 0-4 class, 5-8 size code, 9-11 register, 12-14 segment.
struct ArgKindInfo {
    uint16_t desc;
    uint32_t encUse;  // format bits the kind contributes to its rows
    const char* name;
};

enum ArgClass : unsigned {
    AC_None = 0,
    AC_Implicit = 1,
    AC_FarPtr = 2,
    AC_Text = 3,
    AC_Imm = 4,
    AC_ModRM = 5,
    AC_ModRMMmx = 6,
    AC_ModRMXmm = 7,
    AC_Reg = 8,
    AC_RegMmx = 9,
    AC_RegXmm = 10,
    AC_RmReg = 11,
    AC_RmMmx = 12,
    AC_Offset = 13,
    AC_Fixed = 14,
    AC_Rel = 15,
    AC_St = 16,
    AC_StFixed = 17,
};

inline unsigned kindClass(unsigned k);
inline unsigned kindSize(unsigned k);
inline unsigned kindReg(unsigned k);

struct Amd3dSuffix {
    uint8_t suffix;
    uint16_t op;
};

extern const ArgKindInfo kArgKinds[kArgKindCount];
// Kind used per size column (column: bit 1 32-bit addressing, bit 0 32-bit operands).
extern const uint8_t kArgRemap[kArgKindCount][4];
extern const char* const kMnemonics[kMnemonicCount];

extern const OpDecodeInfo kOneByte[256];
extern const OpDecodeInfo kTwoByte[256];
extern const OpDecodeInfo kMap38[256];
extern const OpDecodeInfo kMap3A[256];
extern const OpDecodeInfo kGroups[10 * 8];   // group id 1..10, reg field
extern const OpDecodeInfo kFpuMem[8 * 8];    // escape D8..DF, reg field (memory forms)
extern const OpDecodeInfo kFpuReg[8 * 8];    // escape D8..DF, reg field (register forms)
extern const OpDecodeInfo kFpuSub[9 * 8];    // sub-groups 21..29, rm field
extern const OpDecodeInfo kGroupA[64];       // reg*4 + (opcode&3) + 32 with 66
extern const OpDecodeInfo kPrefetch[2 * 8];  // memory/register form, reg field
extern const uint8_t kSseBlocks66[32];
extern const uint8_t kSseBlocksF3[32];
extern const uint8_t kSseBlocksF2[32];
extern const OpDecodeInfo kSse66[kSseRows66];
extern const OpDecodeInfo kSseF3[kSseRowsF3];
extern const OpDecodeInfo kSseF2[kSseRowsF2];
extern const Amd3dSuffix kAmd3d[kAmd3dCount];

inline unsigned kindClass(unsigned k) { return kArgKinds[k].desc & 0x1F; }
inline unsigned kindSize(unsigned k) { return (kArgKinds[k].desc >> 5) & 0x0F; }
inline unsigned kindReg(unsigned k) { return (kArgKinds[k].desc >> 9) & 0x07; }

// ModR/M addressing forms (index mod*8 + rm) and SIB scale/index forms (index SIB >> 3).
enum ModRMType : uint8_t { MT_Indirect = 0, MT_DispOnly = 1, MT_BaseDisp = 2, MT_Register = 3, MT_Sib = 4 };
struct ModRMRow {
    uint8_t seg;       // ArgKindId of the default segment register (AK_ds or AK_ss)
    uint8_t base;      // ArgKindId of the base register, 0 none
    uint8_t index;     // ArgKindId of the index register (16-bit forms), 0 none
    uint8_t dispSize;  // 0 none, 1 byte, 2 word, 3 dword
    uint8_t type;      // ModRMType
    const char* format;
};
struct SibRow {
    uint8_t index;  // ArgKindId of the index register, 0 none
    uint8_t scale;  // shift count
    const char* text;
};
extern const ModRMRow kModRM32[32];
extern const ModRMRow kModRM16[32];
extern const SibRow kSib[32];

}  // namespace x86
