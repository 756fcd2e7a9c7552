// Types of the x86-64 instruction decoder: enumerations, the table records and addresses.
#pragma once

#include <cstdint>

namespace x64 {

// An address in the debuggee: offset, segment and the form the offset is given in.
enum AddrForm : int32_t { AF_Invalid = 0, AF_16 = 1, AF_32 = 2, AF_1616 = 3, AF_1632 = 4, AF_64 = 5 };

struct ProcAddr {
    uint64_t off = 0;
    uint16_t seg = 0;
    AddrForm frm = AF_Invalid;

    ProcAddr() = default;
    ProcAddr(uint64_t offset) : off(offset), frm(AF_64) {}  // NOLINT: a bare value is flat 64-bit
    ProcAddr(uint64_t offset, uint16_t segment, AddrForm form) : off(offset), seg(segment), frm(form) {}

    AddrForm form() const { return frm; }
    uint16_t segment() const { return seg; }
    uint64_t offset() const { return off; }
    bool isValid() const { return frm != AF_Invalid; }
    uint64_t pointer() const {
        switch (frm) {
            case AF_Invalid: return 0;
            case AF_1616: return uint64_t(seg) * 65536 + off;
            default: return off;
        }
    }
    ProcAddr operator+(int64_t n) const {
        ProcAddr a = *this;
        a.off += uint64_t(n);
        return a;
    }
    ProcAddr operator-(int64_t n) const {
        ProcAddr a = *this;
        a.off -= uint64_t(n);
        return a;
    }
    ProcAddr& operator+=(int64_t n) {
        off += uint64_t(n);
        return *this;
    }
    ProcAddr& operator-=(int64_t n) {
        off -= uint64_t(n);
        return *this;
    }
    // Offset difference; 0 when the forms cannot be compared.
    int64_t operator-(const ProcAddr& b) const { return compatible(b) ? int64_t(off - b.off) : 0; }
    bool operator<(const ProcAddr& b) const { return compatible(b) && off < b.off; }
    bool operator==(const ProcAddr& b) const { return compatible(b) && off == b.off; }
    bool compatible(const ProcAddr& b) const {
        return frm == b.frm || (frm != AF_Invalid && b.frm != AF_Invalid && frm != AF_1616 && b.frm != AF_1616);
    }
};

#include "x64_enums.inc"

enum OpKind : int32_t {
    OK_Undefined = 0,
    OK_1Byte = 1,
    OK_2Byte = 2,
    OK_3Byte = 3,
    OK_Prefix = 4,
    OK_REX = 5,
    OK_VEX = 6
};

enum ArgSize : int32_t {
    AS_0 = 0,
    AS_b = 1,
    AS_w = 2,
    AS_d = 3,
    AS_v = 4,
    AS_q = 5,
    AS_z = 6,
    AS_n = 7,
    AS_f = 8,
    AS_p = 9,
    AS_x = 10,
    AS_4 = 11,
    AS_8 = 12,
    AS_X = 13,
    AS_dq = 14,
    AS_F = 14,
    AS_y = 15,
    AS_rr = 16,
    AS_zz = 17,
    AS_qq = 18,
    AS_pd = 19
};

enum ArgType : int32_t {
    AT_None = 0,
    AT_Imp = 1,
    AT_Adr = 2,
    AT_Con = 3,
    AT_Imm = 4,
    AT_Mod = 5,
    AT_MMXMod = 6,
    AT_SSEMod = 7,
    AT_AVXMod = 8,
    AT_MRg = 9,
    AT_MMXRg = 10,
    AT_SSERg = 11,
    AT_AVXRg = 12,
    AT_AVXVEXRg = 13,
    AT_MMd = 14,
    AT_MMXMMd = 15,
    AT_Off = 16,
    AT_Reg = 17,
    AT_Rel = 18,
    AT_Stk = 19,
    AT_StkImp = 20
};

enum EAForm : uint8_t { EF_BI_ = 0, EF_Dsp = 1, EF_BID = 2, EF_Reg = 3, EF_SIB = 4 };

enum OperandSize : int32_t { OP_16 = 0, OP_32 = 1, OP_64 = 2 };

enum InstState : int32_t { IS_Unknown = 0, IS_Failed = 1, IS_Decoded = 2, IS_Interpreted = 3, IS_Disassembled = 4 };

enum XfrKind : int32_t {
    XK_None = 0,
    XK_Direct = 1,
    XK_Indirect = 2,
    XK_Both = 3,
    XK_Jump = 4,
    XK_QJmp = 8,
    XK_Call = 16,
    XK_Rtrn = 32,
    XK_Stmt = 64,
    XK_Jd = 5,
    XK_Ji = 6,
    XK_Qd = 9,
    XK_Cd = 17,
    XK_Ci = 18,
    XK_Ri = 34
};

enum RexBits : int32_t { REX_None = 0, REX_B = 1, REX_X = 2, REX_R = 4, REX_W = 8, REX_Zero = 64 };

enum VEXType : int32_t { VEX_None = 0, VEX_C4 = 196, VEX_C5 = 197 };

enum RegName : int32_t {
    Reg_None = 0,
    Reg_AL = 1,
    Reg_CL,
    Reg_DL,
    Reg_BL,
    Reg_AH,
    Reg_CH,
    Reg_DH,
    Reg_BH,
    Reg_AX = 9,
    Reg_CX,
    Reg_DX,
    Reg_BX,
    Reg_SP,
    Reg_BP,
    Reg_SI,
    Reg_DI,
    Reg_EAX = 17,
    Reg_ECX,
    Reg_EDX,
    Reg_EBX,
    Reg_ESP,
    Reg_EBP,
    Reg_ESI,
    Reg_EDI,
    Reg_EAX1632 = 25,
    Reg_ECX1632,
    Reg_EDX1632,
    Reg_EBX1632,
    Reg_ESP1632,
    Reg_EBP1632,
    Reg_ESI1632,
    Reg_EDI1632,
    Reg_eAXal = 33,
    Reg_eCXcl,
    Reg_eDXdl,
    Reg_eBXbl,
    Reg_eSPah,
    Reg_eBPch,
    Reg_eSIdh,
    Reg_eDIbh,
    Reg_ES = 41,
    Reg_CS = 42,
    Reg_SS = 43,
    Reg_DS = 44,
    Reg_FS = 45,
    Reg_GS = 46,
    Reg_FL = 47,
    Reg_EFL = 48,
    Reg_RAX = 49,
    Reg_RCX,
    Reg_RDX,
    Reg_RBX,
    Reg_RSP,
    Reg_RBP,
    Reg_RSI,
    Reg_RDI,
    Reg_R8 = 57,
    Reg_R9,
    Reg_R10,
    Reg_R11,
    Reg_R12,
    Reg_R13,
    Reg_R14,
    Reg_R15,
    Reg_R8D = 65,
    Reg_R9D,
    Reg_R10D,
    Reg_R11D,
    Reg_R12D,
    Reg_R13D,
    Reg_R14D,
    Reg_R15D,
    Reg_R8W = 73,
    Reg_R9W,
    Reg_R10W,
    Reg_R11W,
    Reg_R12W,
    Reg_R13W,
    Reg_R14W,
    Reg_R15W,
    Reg_R8B = 81,
    Reg_R9B,
    Reg_R10B,
    Reg_R11B,
    Reg_R12B,
    Reg_R13B,
    Reg_R14B,
    Reg_R15B,
    Reg_RIP = 89
};
using RegName_t = RegName;

// Attributes of an opcode row or operand kind.  The first word packs, from the low bit:
// displacement size (3 bits), immediate size (3), has_ModRM, has_EA, is_branch (8 bits,
// an XfrKind), is_conditional, is_call, is_string, is_steppable, has_SIB, branch_forward,
// condition_true.
struct InstAttr {
    uint32_t word;
    uint32_t spare;

    ArgSize displacementSize() const { return ArgSize(word & 7); }
    ArgSize immediateSize() const { return ArgSize((word >> 3) & 7); }
    bool hasModRM() const { return (word >> 6) & 1; }
    bool hasEA() const { return (word >> 7) & 1; }
    XfrKind isBranch() const { return XfrKind((word >> 8) & 0xFF); }
    bool isConditional() const { return (word >> 16) & 1; }
    bool isCall() const { return (word >> 17) & 1; }
    void setDisplacementSize(ArgSize s) { word = (word & ~7u) | (uint32_t(s) & 7); }
    void setImmediateSize(ArgSize s) { word = (word & ~(7u << 3)) | ((uint32_t(s) & 7) << 3); }
};

// One opcode table row.  In prefix rows args[1] holds the prefix bits.
struct OpDecodeInfo {
    OpKind kind;
    OpGroup group;
    int8_t arg_count;
    ArgKind args[4];
    InstAttr attrs;
};

// One operand kind.  The word packs type (5 bits), size (4), reg (4), default segment (3).
struct ArgDecodeInfo {
    uint32_t word;
    InstAttr attrs;
    const char* name;

    ArgType type() const { return ArgType(word & 0x1F); }
    ArgSize size() const { return ArgSize((word >> 5) & 0xF); }
    int reg() const { return int((word >> 9) & 0xF); }
    int seg() const { return int((word >> 13) & 0x7); }
};

// One effective-address form (ModRM) or SIB index form.
struct EAInfo {
    ArgKind segment;
    ArgKind base;
    ArgKind index;
    uint8_t scale;
    ArgSize dsize;
    EAForm form;
    const char* format;
};

// VEX prefix payload as read.
struct VexBits {
    int32_t is3ByteVEX;
    VEXType VEX1stbyte;
    uint8_t VEX22ndbyte;  // C5: pp 2, L 1, vvvv 4, R 1 (from the low bit)
    uint8_t VEX32ndbyte;  // C4: m-mmmm 5, B, X, R
    uint8_t VEX33rdbyte;  // C4: pp 2, L 1, vvvv 4, W 1

    // Payload fields in one view, whichever form was read.
    int pp() const { return (is3ByteVEX ? VEX33rdbyte : VEX22ndbyte) & 3; }
    int L() const { return ((is3ByteVEX ? VEX33rdbyte : VEX22ndbyte) >> 2) & 1; }
    int vvvv() const { return (~(is3ByteVEX ? VEX33rdbyte : VEX22ndbyte) >> 3) & 15; }   // inverted
    int R() const { return (~(is3ByteVEX ? VEX32ndbyte >> 7 : VEX22ndbyte >> 7)) & 1; }  // inverted
    int X() const { return is3ByteVEX ? (~VEX32ndbyte >> 6) & 1 : 0; }
    int B() const { return is3ByteVEX ? (~VEX32ndbyte >> 5) & 1 : 0; }
    int W() const { return is3ByteVEX ? (VEX33rdbyte >> 7) & 1 : 0; }
};

// Prefix bits of InstDesc::prefixes.
enum : uint16_t {
    PF_SegMask = 0x07,
    PF_RepMask = 0x38,
    PF_Lock = 0x08,
    PF_Repnz = 0x10,
    PF_Repz = 0x18,
    PF_OpSize = 0x40,
    PF_AdSize = 0x80
};
constexpr uint8_t IP_REPNZ_OP = 0xF2;
constexpr uint8_t IP_REPZ_OP = 0xF3;
constexpr uint8_t OS_32_OP = 0x66;

}  // namespace x64
