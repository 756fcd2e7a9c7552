// ModR/M addressing forms for 32-bit and 16-bit addressing and the SIB scale/index forms.
// Short and irregular, so written out by hand.
#include "x86_tables.h"

namespace x86 {

#define R32(seg, base, disp, type, fmt) \
    { AK_##seg, base, 0, disp, type, fmt }
const ModRMRow kModRM32[32] = {
    // mod 0
    R32(ds, AK_eax, 0, MT_Indirect, "%s[eax]"),
    R32(ds, AK_ecx, 0, MT_Indirect, "%s[ecx]"),
    R32(ds, AK_edx, 0, MT_Indirect, "%s[edx]"),
    R32(ds, AK_ebx, 0, MT_Indirect, "%s[ebx]"),
    R32(ds, 0, 0, MT_Sib, ""),
    R32(ds, 0, 3, MT_DispOnly, "%s[%s]"),
    R32(ds, AK_esi, 0, MT_Indirect, "%s[esi]"),
    R32(ds, AK_edi, 0, MT_Indirect, "%s[edi]"),
    // mod 1
    R32(ds, AK_eax, 1, MT_BaseDisp, "%s[eax%s]"),
    R32(ds, AK_ecx, 1, MT_BaseDisp, "%s[ecx%s]"),
    R32(ds, AK_edx, 1, MT_BaseDisp, "%s[edx%s]"),
    R32(ds, AK_ebx, 1, MT_BaseDisp, "%s[ebx%s]"),
    R32(ds, 0, 1, MT_Sib, ""),
    R32(ss, AK_ebp, 1, MT_BaseDisp, "%s[ebp%s]"),
    R32(ds, AK_esi, 1, MT_BaseDisp, "%s[esi%s]"),
    R32(ds, AK_edi, 1, MT_BaseDisp, "%s[edi%s]"),
    // mod 2
    R32(ds, AK_eax, 3, MT_BaseDisp, "%s[eax%s]"),
    R32(ds, AK_ecx, 3, MT_BaseDisp, "%s[ecx%s]"),
    R32(ds, AK_edx, 3, MT_BaseDisp, "%s[edx%s]"),
    R32(ds, AK_ebx, 3, MT_BaseDisp, "%s[ebx%s]"),
    R32(ds, 0, 3, MT_Sib, ""),
    R32(ss, AK_ebp, 3, MT_BaseDisp, "%s[ebp%s]"),
    R32(ds, AK_esi, 3, MT_BaseDisp, "%s[esi%s]"),
    R32(ds, AK_edi, 3, MT_BaseDisp, "%s[edi%s]"),
    // mod 3
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
    R32(ds, 0, 0, MT_Register, ""),
};
#undef R32

#define R16(seg, base, index, disp, type, fmt) \
    { AK_##seg, base, index, disp, type, fmt }
const ModRMRow kModRM16[32] = {
    // mod 0
    R16(ds, AK_bx, AK_si, 0, MT_Indirect, "%s[bx+si]"),
    R16(ds, AK_bx, AK_di, 0, MT_Indirect, "%s[bx+di]"),
    R16(ss, AK_bp, AK_si, 0, MT_Indirect, "%s[bp+si]"),
    R16(ss, AK_bp, AK_di, 0, MT_Indirect, "%s[bp+di]"),
    R16(ds, AK_si, 0, 0, MT_Indirect, "%s[si]"),
    R16(ds, AK_di, 0, 0, MT_Indirect, "%s[di]"),
    R16(ds, 0, 0, 2, MT_DispOnly, "%s[%s]"),
    R16(ds, AK_bx, 0, 0, MT_Indirect, "%s[bx]"),
    // mod 1
    R16(ds, AK_bx, AK_si, 1, MT_BaseDisp, "%s[bx+si%s]"),
    R16(ds, AK_bx, AK_di, 1, MT_BaseDisp, "%s[bx+di%s]"),
    R16(ss, AK_bp, AK_si, 1, MT_BaseDisp, "%s[bp+si%s]"),
    R16(ss, AK_bp, AK_di, 1, MT_BaseDisp, "%s[bp+di%s]"),
    R16(ds, AK_si, 0, 1, MT_BaseDisp, "%s[si%s]"),
    R16(ds, AK_di, 0, 1, MT_BaseDisp, "%s[di%s]"),
    R16(ss, AK_bp, 0, 1, MT_BaseDisp, "%s[bp%s]"),
    R16(ds, AK_bx, 0, 1, MT_BaseDisp, "%s[bx%s]"),
    // mod 2
    R16(ds, AK_bx, AK_si, 2, MT_BaseDisp, "%s[bx+si%s]"),
    R16(ds, AK_bx, AK_di, 2, MT_BaseDisp, "%s[bx+di%s]"),
    R16(ss, AK_bp, AK_si, 2, MT_BaseDisp, "%s[bp+si%s]"),
    R16(ss, AK_bp, AK_di, 2, MT_BaseDisp, "%s[bp+di%s]"),
    R16(ds, AK_si, 0, 2, MT_BaseDisp, "%s[si%s]"),
    R16(ds, AK_di, 0, 2, MT_BaseDisp, "%s[di%s]"),
    R16(ss, AK_bp, 0, 2, MT_BaseDisp, "%s[bp%s]"),
    R16(ds, AK_bx, 0, 2, MT_BaseDisp, "%s[bx%s]"),
    // mod 3
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
    R16(ds, 0, 0, 0, MT_Register, ""),
};
#undef R16

const SibRow kSib[32] = {
    {AK_eax, 0, "eax"},   {AK_ecx, 0, "ecx"},   {AK_edx, 0, "edx"},   {AK_ebx, 0, "ebx"},   {0, 0, ""},
    {AK_ebp, 0, "ebp"},   {AK_esi, 0, "esi"},   {AK_edi, 0, "edi"},   {AK_eax, 1, "eax*2"}, {AK_ecx, 1, "ecx*2"},
    {AK_edx, 1, "edx*2"}, {AK_ebx, 1, "ebx*2"}, {0, 1, ""},           {AK_ebp, 1, "ebp*2"}, {AK_esi, 1, "esi*2"},
    {AK_edi, 1, "edi*2"}, {AK_eax, 2, "eax*4"}, {AK_ecx, 2, "ecx*4"}, {AK_edx, 2, "edx*4"}, {AK_ebx, 2, "ebx*4"},
    {0, 2, ""},           {AK_ebp, 2, "ebp*4"}, {AK_esi, 2, "esi*4"}, {AK_edi, 2, "edi*4"}, {AK_eax, 3, "eax*8"},
    {AK_ecx, 3, "ecx*8"}, {AK_edx, 3, "edx*8"}, {AK_ebx, 3, "ebx*8"}, {0, 3, ""},           {AK_ebp, 3, "ebp*8"},
    {AK_esi, 3, "esi*8"}, {AK_edi, 3, "edi*8"},
};

}  // namespace x86
