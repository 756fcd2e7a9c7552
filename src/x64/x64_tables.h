// The decoder's constant tables (generated from the opcode maps by gen/gen_tables.py).
#pragma once

#include "x64_types.h"

namespace x64 {

extern const OpDecodeInfo Op1Decode[256];       // one-byte map, prefixes, REX, VEX, 0F escape
extern const OpDecodeInfo Op2Decode[256];       // 0F xx; 38 and 3A escape to the three-byte maps
extern const OpDecodeInfo OpTBC_38[256];        // 0F 38 xx
extern const OpDecodeInfo OpTBC_3A[256];        // 0F 3A xx
extern const OpDecodeInfo Op2AVXDecode[256];    // VEX map 0F, no implied prefix
extern const OpDecodeInfo Op2AVX66Decode[256];  // VEX map 0F, implied 66
extern const OpDecodeInfo OpGDecode[104];       // (group-1)*8 + ModRM.reg; three further groups follow
extern const OpDecodeInfo OpG15Decode[16];      // ModRM.reg + 8 for register forms
extern const OpDecodeInfo OpGADecode[64];       // ModRM.reg*4 + (opcode & 3) + 32 with 66
extern const OpDecodeInfo OpCMemDecode[64];     // x87 memory forms: (escape)*8 + ModRM.reg
extern const OpDecodeInfo OpCRegDecode[64];     // x87 register forms or a sub-group
extern const OpDecodeInfo OpCHmmDecode[72];     // x87 sub-groups by ModRM.rm
extern const OpDecodeInfo OpSSEDecode_os[120];
extern const OpDecodeInfo OpSSEDecode_repz[88];
extern const OpDecodeInfo OpSSEDecode_repnz[80];
extern const uint8_t OpSSEDecode_osMap[32];
extern const uint8_t OpSSEDecode_repzMap[32];
extern const uint8_t OpSSEDecode_repnzMap[32];
extern const ArgDecodeInfo ArgDecode[AK_Count];
extern const ArgKind AK2AK[AK_Count][2][3];
extern const RegName DBKregNames[AK_Count];
extern const char* const OGInfo[OG_Count];
extern const OpGroup AMD3dNowGroup[256];  // 3DNow! suffix byte -> mnemonic
extern const EAInfo ModRM_32[2][32];
extern const EAInfo ModRM_64[2][32];
extern const EAInfo SIB_32[2][32];
extern const EAInfo SIB_64[2][32];
extern const ArgSize OsToAs[3];
extern const ArgKind AS2Reg[20];
extern const uint8_t argByteSizes[19];

// The mnemonic of a 3DNow! suffix byte, OG_None when the suffix is not defined.
OpGroup getAMD3dNowOG(uint8_t suffix);

}  // namespace x64
