// Intel-syntax text of a decoded instruction: prefix, mnemonic and operands.
#include <cstdio>
#include <cstring>

#include "disassembler.h"
#include "inst_desc.h"
#include "x64_tables.h"

namespace x64 {

namespace {

const char* const prefixNames[4] = {"", "lock", "repnz", "rep"};

const char* argSizePrefix(ArgSize s) {
    switch (s) {
        case AS_b: return "byte ptr ";
        case AS_w: return "word ptr ";
        case AS_d: return "dword ptr ";
        case AS_q: return "qword ptr ";
        case AS_x: return "tbyte ptr ";
        case AS_4: return "dword ptr ";
        case AS_8: return "qword ptr ";
        case AS_X: return "tbyte ptr ";
        case AS_dq: return "dqword ptr ";
        case AS_qq: return "qqword ptr ";
        default: return "";
    }
}

// Minimum hexadecimal digits of a displacement by its size.
int AS2int(ArgSize s) {
    switch (s) {
        case AS_b: return 2;
        case AS_w: return 4;
        case AS_d: return 8;
        case AS_q: return 8;
        case AS_n: return 4;
        case AS_f: return 8;
        default: return 0;
    }
}

const char* const segNames[8] = {"", "es", "cs", "ss", "ds", "fs", "gs", "hs?"};
const char* const gp8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const gp8rex[8] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil"};
const char* const gp16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const gp32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const gp64[8] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi"};
const char* const gp8ext[8] = {"r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
const char* const gp16ext[8] = {"r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const gp32ext[8] = {"r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const gp64ext[8] = {"r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const xmmNames[16] = {"xmm0", "xmm1", "xmm2",  "xmm3",  "xmm4",  "xmm5",  "xmm6",  "xmm7",
                                  "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
const char* const ymmNames[16] = {"ymm0", "ymm1", "ymm2",  "ymm3",  "ymm4",  "ymm5",  "ymm6",  "ymm7",
                                  "ymm8", "ymm9", "ymm10", "ymm11", "ymm12", "ymm13", "ymm14", "ymm15"};
const char* const mmNames[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
const char* const crNames[9] = {"cr0", "cr1", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7", "cr8"};
const char* const stNames[8] = {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"};

bool inRange(ArgKind k, ArgKind lo, ArgKind hi) { return k >= lo && k <= hi; }

}  // namespace

const char* InstDesc::hexPrefix() {
    const char* p = disasm->HexPrefix();
    return p ? p : "0x";
}

const char* InstDesc::getAppropriateSizeString(ArgSize size) const {
    return argSizesAreDifferent ? argSizePrefix(size) : "";
}

ArgSize InstDesc::effectiveSize(ArgKind kind) const {
    ArgSize s = ArgDecode[kind].size();
    switch (s) {
        case AS_v: return OsToAs[opsize];
        case AS_z: return opsize == OP_16 ? AS_w : AS_d;
        case AS_p: return adsize32() ? AS_n : AS_f;
        case AS_x:
        case AS_dq:
            if (VEX.VEX1stbyte) return VEX.L() && s == AS_x ? AS_qq : AS_dq;
            return s;
        default: return s;
    }
}

void InstDesc::gpRegName(Formatter& f, ArgSize size, int regno, bool rexPresent) {
    switch (size) {
        case AS_b: f.append(regno >= 8 ? gp8ext[regno & 7] : rexPresent ? gp8rex[regno] : gp8[regno]); break;
        case AS_w: f.append(regno >= 8 ? gp16ext[regno & 7] : gp16[regno]); break;
        case AS_d: f.append(regno >= 8 ? gp32ext[regno & 7] : gp32[regno]); break;
        default: f.append(regno >= 8 ? gp64ext[regno & 7] : gp64[regno]); break;
    }
}

void InstDesc::simdReg(Formatter& f, bool ymm, int regno) { f.append((ymm ? ymmNames : xmmNames)[regno & 15]); }

bool InstDesc::symbolText(Formatter& f, uint64_t addr, const char* lead) {
    char name[256];
    name[0] = 0;
    if (!disasm->AddrToName(ProcAddr(addr), Reg_DS, name, sizeof name) || !name[0]) return false;
    name[sizeof name - 1] = 0;
    f.append(lead);
    f.append(name);
    return true;
}

// Signed displacement: sign, prefix, at least `digits` digits of the magnitude.
void InstDesc::dispText(Formatter& f, ArgSize, int digits, bool signedForm) {
    if (signedForm) {
        bool neg = displacement < 0;
        uint64_t mag = neg ? 0ull - uint64_t(displacement) : uint64_t(displacement);
        f.append(neg ? '-' : '+');
        f.append(hexPrefix());
        f.appendHex(mag, unsigned(digits));
    } else {
        f.append(hexPrefix());
        f.appendHex(uint64_t(displacement), unsigned(digits));
    }
}

void InstDesc::ModRMStr(Formatter& f, ArgKind kind, ArgSize size) {
    int mod = ModRM >> 6, rm = ModRM & 7;
    int ext = extB();
    const EAInfo& form = (adsize32() ? ModRM_32 : ModRM_64)[ext][mod * 8 + rm];
    const char* sizeText = getAppropriateSizeString(size);
    int seg = form.segment == AK_None ? 0 : form.segment - AK_ES + 1;
    int ovr = segmentOverride();
    if (ovr && (seg == 0 || seg == 4 || seg == 5 || seg == 6)) seg = ovr;

    if (form.form == EF_Reg) {
        if (ovr) {
            f.append(segNames[ovr]);
            f.append(':');
        }
        int r = rm + 8 * ext;
        if (kind == AK_XMM0) {
            simdReg(f, false, r);
        } else if (kind == AK_None) {
            simdReg(f, VEX.VEX1stbyte && VEX.L() && AS2int(size) == 0 && size != AS_dq, r);
        } else if (kind == AK_MM0) {
            f.append(mmNames[rm]);
        } else {
            gpRegName(f, size, r, REX != REX_None);
        }
        return;
    }

    switch (form.form) {
        case EF_BI_:
            if (seg != 4 && seg != 0) {
                f.append(sizeText);
                f.append(segNames[seg]);
                f.append(':');
                f.appendTemplate(form.format, "");
            } else {
                f.appendTemplate(form.format, sizeText);
            }
            break;
        case EF_Dsp: {
            FormatBuf<64> d;
            d.append(hexPrefix());
            d.appendHex(uint32_t(displacement), 8);
            if (seg != 4 && seg != 0) {
                f.append(sizeText);
                f.append(segNames[seg]);
                f.append(':');
                f.appendTemplate(form.format, "", d.c_str());
            } else {
                f.appendTemplate(form.format, sizeText, d.c_str());
            }
            break;
        }
        case EF_BID: {
            FormatBuf<64> d;
            if (!symbolText(d, uint64_t(displacement), "+"))
                dispText(d, displacement_size, AS2int(displacement_size), true);
            f.appendTemplate(form.format, sizeText, d.c_str());
            break;
        }
        case EF_SIB: {
            int X = extX();
            int base = SIB & 7, index = (SIB >> 3) & 7, ss = SIB >> 6;
            bool hasIndex = !(index == 4 && !X);
            const EAInfo& ix = (adsize32() ? SIB_32 : SIB_64)[X][ss * 8 + index];
            f.append(sizeText);
            if (seg == 5 || seg == 6) {
                f.append(' ');
                f.append(segNames[seg]);
                f.append(':');
            }
            f.append('[');
            bool haveText = false;
            if (base != 5) {
                int b = base + 8 * ext;
                gpRegName(f, adsize32() ? AS_d : AS_q, b, false);
                haveText = true;
                if (hasIndex) {
                    f.append('+');
                    f.append(ix.format);
                }
            } else {
                const char* bp = ext ? (adsize32() ? "r13d" : "r13") : (adsize32() ? "ebp" : "rbp");
                if (mod != 0) {
                    f.append(bp);
                    haveText = true;
                }
                if (hasIndex) {
                    if (mod != 0) f.append('+');
                    f.append(ix.format);
                    haveText = haveText || ix.format[0] != 0;
                }
            }
            if (mod != 0 || base == 5) {
                int digits = mod == 1 ? 2 : 4;
                if (!symbolText(f, uint64_t(displacement), "+"))
                    dispText(f, displacement_size, digits, haveText || displacement < 0);
            }
            f.append(']');
            break;
        }
        default: break;
    }
}

void InstDesc::ArgStr(Formatter& f, ArgKind kind, int n, bool absolute) {
    const ArgDecodeInfo& ad = ArgDecode[kind];
    ArgSize size = effectiveSize(kind);
    int mod = ModRM >> 6, rm = ModRM & 7, regf = (ModRM >> 3) & 7;
    switch (ad.type()) {
        case AT_Imm:
            f.append(kind == AK_Isb && int8_t(immediate & 0xFF) < 0 ? "-" : "");
            f.append(hexPrefix());
            if (kind == AK_Ib) {
                f.appendHex(uint64_t(immediate & 0xFF), 2);
            } else if (kind == AK_Isb) {
                int64_t v = int8_t(immediate & 0xFF);
                f.appendHex(uint64_t(v < 0 ? -v : v), 2);
            } else if (size == AS_w) {
                f.appendHex(uint64_t(immediate & 0xFFFF), 4);
            } else if (size == AS_d && !argSizesAreDifferent) {
                f.appendHex(uint64_t(immediate & 0xFFFFFFFF), 8);
            } else {
                f.appendHex(uint64_t(immediate), 16);
            }
            break;
        case AT_Con: f.append(ad.name); break;
        case AT_Reg: {
            bool family = inRange(kind, AK_bAL, AK_bRDI);
            if (family && (REX & REX_B)) {
                gpRegName(f, ad.size(), ad.reg() + 8, true);
            } else if (family && ad.size() == AS_b) {
                gpRegName(f, AS_b, ad.reg(), REX != REX_None);
            } else {
                f.append(ad.name);
            }
            break;
        }
        case AT_Mod:
            if (mod == 3) {
                ArgSize gs = size == AS_b || size == AS_w || size == AS_d ? size : AS_q;
                if (segmentOverride()) {
                    f.append(segNames[segmentOverride()]);
                    f.append(':');
                }
                gpRegName(f, gs, rm + 8 * extB(), REX != REX_None);
                break;
            }
            ModRMStr(f, AS2Reg[size < 20 ? size : 0], size);
            break;
        case AT_MMXMod:
            if (mod == 3) {
                f.append(mmNames[rm]);
                break;
            }
            ModRMStr(f, AK_MM0, size);
            break;
        case AT_SSEMod:
            if (mod == 3) {
                bool ymm = VEX.VEX1stbyte && VEX.L() &&
                           (kind == AK_Wx || kind == AK_Ux || kind == AK_Wps || kind == AK_Wpd || kind == AK_Ups ||
                            kind == AK_Upd);
                simdReg(f, ymm, rm + 8 * extB());
                break;
            }
            ModRMStr(f, VEX.VEX1stbyte ? AK_None : AK_XMM0, size);
            break;
        case AT_AVXMod: ModRMStr(f, AK_None, size); break;
        case AT_MRg: {
            int r = regf + 8 * extR();
            switch (kind) {
                // The decoder fails on register numbers the processor does not have.
                case AK_Cd: f.append(r < 9 ? crNames[r] : "??"); break;
                case AK_Dd: f.append(r < 8 ? ArgDecode[AK_DR0 + r].name : "??"); break;
                case AK_Td: f.append(ArgDecode[AK_TR0 + regf].name); break;
                case AK_Sw: f.append(ArgDecode[AK_ES + regf].name); break;
                default: gpRegName(f, size, r, REX != REX_None); break;
            }
            break;
        }
        case AT_MMXRg: f.append(mmNames[regf]); break;
        case AT_SSERg: {
            int r = regf + 8 * extR();
            bool ymm = false;
            if (VEX.VEX1stbyte)
                ymm = VEX.L() && (kind == AK_Vps || kind == AK_Vpd || kind == AK_Vx || kind == AK_Vqq);
            else if (kind == AK_Vqq)
                x64Assert("Unknown VEX prefix subtype", __FILE__, __LINE__);
            simdReg(f, ymm, r);
            break;
        }
        case AT_AVXVEXRg: {
            bool ymm = VEX.L() && (kind == AK_Hx || kind == AK_Hps || kind == AK_Hpd);
            simdReg(f, ymm, VEX.vvvv());
            break;
        }
        case AT_MMd:
            if (mod == 3) {
                gpRegName(f, size == AS_w ? AS_w : size == AS_q ? AS_q : AS_d, rm + 8 * extB(), REX != REX_None);
                break;
            }
            ModRMStr(f, AS2Reg[size], size);
            break;
        case AT_MMXMMd: f.append(mmNames[rm]); break;
        case AT_Off: {
            f.append(getAppropriateSizeString(size));
            if (symbolText(f, uint64_t(displacement), "[")) {
                f.append(']');
                break;
            }
            int ovr = segmentOverride();
            if (!adsize32()) {
                f.append("[qword ");
                f.append(hexPrefix());
                f.appendHex(uint64_t(displacement), 16);
            } else {
                if (ovr) {
                    f.append(' ');
                    f.append(segNames[ovr]);
                    f.append(':');
                }
                f.append('[');
                f.append(hexPrefix());
                f.appendHex(uint32_t(displacement), 8);
            }
            f.append(']');
            break;
        }
        case AT_Rel: {
            uint64_t target = NextAddress().off + uint64_t(displacement);
            int digits = size == AS_b ? 2 : size == AS_w ? 4 : size == AS_d ? 8 : 16;
            if (symbolText(f, target, "")) break;
            if (absolute) {
                f.append(hexPrefix());
                f.appendHex(target, 16);
            } else {
                bool neg = displacement < 0;
                uint64_t mag = uint64_t(displacement);
                if (neg && displacement != INT32_MIN)
                    mag = 0ull - mag;
                else if (neg)
                    mag = 0x80000000ull;
                f.append(neg ? '-' : '+');
                f.append(hexPrefix());
                f.appendHex(mag, unsigned(digits));
            }
            break;
        }
        case AT_Stk: f.append(stNames[rm]); break;
        case AT_Imp:
        case AT_StkImp: break;
        default:
            std::fprintf(stderr, "%u\n", unsigned(ad.type()));
            x64Assert("Invalid arg type", __FILE__, __LINE__);
            f.append("??");
            break;
    }
    (void)n;
}

char* InstDesc::GetPrefix(char* buf, unsigned capacity) {
    Formatter f(buf, capacity);
    if (decoded() && info.group != OG_POPCNT && info.group != OG_CRC32)
        f.append(prefixNames[(prefixes & PF_RepMask) >> 3]);
    f.c_str();
    return buf;
}

char* InstDesc::GetMnemonic(char* buf, unsigned capacity) {
    Formatter f(buf, capacity);
    if (decoded()) {
        const char* text = OGInfo[info.group];
        char marker = text[0];
        if ((marker | 0x20) >= 'a' && (marker | 0x20) <= 'z') {
            f.append(text);
        } else {
            const char* first = text + 1;
            const char* sep = std::strchr(first, marker);
            OperandSize os = opsize;
            switch (marker) {
                case '%':
                case '#':
                case '!':
                    if (!sep) {
                        x64Assert("sep != __null", __FILE__, __LINE__);
                        f.append(first);
                        break;
                    }
                    {
                        bool second = marker == '%' ? os != OP_16 : marker == '#' ? os != OP_64 : adsize32();
                        if (second)
                            f.append(sep + 1);
                        else
                            f.append(first, unsigned(sep - first));
                    }
                    break;
                case '$':
                    // INS and OUTS move at most a doubleword, whatever REX.W says.
                    if ((info.group == OG_INSz || info.group == OG_OUTSz) && os == OP_64) os = OP_32;
                    f.append(first);
                    f.append(os == OP_16 ? 'w' : os == OP_32 ? 'd' : 'q');
                    break;
                case '@':
                    f.append(first);
                    if (os == OP_32 || (os == OP_16 && (first[0] == 'm' || first[0] == 'p')))
                        f.append('d');
                    else if (os == OP_64)
                        f.append('q');
                    break;
                case '^':
                    f.append(first);
                    f.append(os == OP_16 ? 'w' : 'q');
                    break;
                default: x64Assert("Unknown mnemonic opcode format", __FILE__, __LINE__); break;
            }
        }
    } else if (state == IS_Failed && size > 0) {
        unsigned n = size;
        const uint8_t* bytes = disasm->ReadProcBytes(address, n);
        if (!bytes || n == 0) {
            f.append("??");
        } else {
            f.append("db");
            const char* p = hexPrefix();
            for (unsigned i = 0; i < n && i < size; ++i) {
                f.append(' ');
                f.append(p);
                f.appendHex(bytes[i], 2);
            }
        }
    }
    f.c_str();
    return buf;
}

char* InstDesc::GetArguments(char* buf, unsigned capacity) {
    Formatter f(buf, capacity);
    if (decoded()) {
        if (info.group == OG_ENTER) {
            const char* p = hexPrefix();
            f.append(p);
            f.appendHex(uint64_t(immediate & 0xFFFF), 4);
            f.append(',');
            f.append(p);
            f.appendHex(uint64_t((immediate >> 16) & 0xFF), 2);
        } else {
            bool first = true;
            for (int i = 0; i < 4; ++i) {
                ArgKind k = info.args[i];
                if (k == AK_None) continue;
                ArgType t = ArgDecode[k].type();
                if (t == AT_Imp || t == AT_StkImp) continue;
                if (!first) f.append(',');
                ArgStr(f, k, i, true);
                first = false;
            }
        }
    }
    f.c_str();
    return buf;
}

char* InstDesc::GetArgString(int n, char* buf, unsigned capacity) {
    Formatter f(buf, capacity);
    if (decoded() && n >= 0 && n < 4) {
        if (info.group == OG_ENTER) {
            if (n == 0) {
                f.append(hexPrefix());
                f.appendHex(uint64_t(immediate & 0xFFFF), 4);
            } else if (n == 1) {
                f.append(hexPrefix());
                f.appendHex(uint64_t((immediate >> 16) & 0xFF), 2);
            }
        } else if (info.args[n] != AK_None) {
            ArgStr(f, info.args[n], n, false);
        }
    }
    f.c_str();
    return buf;
}

}  // namespace x64
