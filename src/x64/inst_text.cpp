// Intel-syntax text of a decoded instruction: prefix, mnemonic and operands.
#include <cctype>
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
        case AS_b:
            if (regno >= 8)
                f.format("r%db", regno);
            else
                f.append(rexPresent ? gp8rex[regno] : gp8[regno]);
            break;
        case AS_w:
            if (regno >= 8)
                f.format("r%dw", regno);
            else
                f.append(gp16[regno]);
            break;
        case AS_d:
            if (regno >= 8)
                f.format("r%dd", regno);
            else
                f.append(gp32[regno]);
            break;
        default:
            if (regno >= 8)
                f.format("r%d", regno);
            else
                f.append(gp64[regno]);
            break;
    }
}

void InstDesc::simdReg(Formatter& f, bool ymm, int regno) { f.format("%s%d", ymm ? "ymm" : "xmm", regno); }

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
        unsigned long long mag = neg ? 0ull - (unsigned long long)displacement : (unsigned long long)displacement;
        f.format("%c%s%0*llx", neg ? '-' : '+', hexPrefix(), digits, mag);
    } else {
        f.format("%s%0*llx", hexPrefix(), digits, (unsigned long long)displacement);
    }
}

const char* InstDesc::ModRMStr(ArgKind kind, ArgSize size) {
    int mod = ModRM >> 6, rm = ModRM & 7;
    int ext = extB();
    const EAInfo& form = (adsize32() ? ModRM_32 : ModRM_64)[ext][mod * 8 + rm];
    const char* sizeText = getAppropriateSizeString(size);
    int seg = form.segment == AK_None ? 0 : form.segment - AK_ES + 1;
    int ovr = segmentOverride();
    if (ovr && (seg == 0 || seg == 4 || seg == 5 || seg == 6)) seg = ovr;

    if (form.form == EF_Reg) {
        if (ovr) out.format("%s:", segNames[ovr]);
        int r = rm + 8 * ext;
        if (kind == AK_XMM0) {
            simdReg(out, false, r);
        } else if (kind == AK_None) {
            simdReg(out, VEX.VEX1stbyte && VEX.L() && AS2int(size) == 0 && size != AS_dq, r);
        } else if (kind == AK_MM0) {
            out.format("mm%d", rm);
        } else {
            gpRegName(out, size, r, REX != REX_None);
        }
        return out.c_str();
    }

    switch (form.form) {
        case EF_BI_:
            if (seg != 4 && seg != 0) {
                out.format("%s%s:", sizeText, segNames[seg]);
                out.format(form.format, "");
            } else {
                out.format(form.format, sizeText);
            }
            break;
        case EF_Dsp: {
            char num[64];
            Formatter d(num, sizeof num);
            d.format("%s%08llx", hexPrefix(), (unsigned long long)(uint32_t)displacement);
            if (seg != 4 && seg != 0) {
                out.format("%s%s:", sizeText, segNames[seg]);
                out.format(form.format, "", d.c_str());
            } else {
                out.format(form.format, sizeText, d.c_str());
            }
            break;
        }
        case EF_BID: {
            FormatBuf<64> d;
            if (!symbolText(d, uint64_t(displacement), "+"))
                dispText(d, displacement_size, AS2int(displacement_size), true);
            out.format(form.format, sizeText, d.c_str());
            break;
        }
        case EF_SIB: {
            int X = extX();
            int base = SIB & 7, index = (SIB >> 3) & 7, ss = SIB >> 6;
            bool hasIndex = !(index == 4 && !X);
            const EAInfo& ix = (adsize32() ? SIB_32 : SIB_64)[X][ss * 8 + index];
            FormatBuf<64> bi;
            if (base != 5) {
                int b = base + 8 * ext;
                gpRegName(bi, adsize32() ? AS_d : AS_q, b, false);
                if (hasIndex) {
                    bi.append('+');
                    bi.append(ix.format);
                }
            } else {
                const char* bp = ext ? (adsize32() ? "r13d" : "r13") : (adsize32() ? "ebp" : "rbp");
                if (mod != 0) bi.append(bp);
                if (hasIndex) {
                    if (mod != 0) bi.append('+');
                    bi.append(ix.format);
                }
            }
            if (seg == 5 || seg == 6)
                out.format("%s %s:[%s", sizeText, segNames[seg], bi.c_str());
            else
                out.format("%s[%s", sizeText, bi.c_str());
            if (mod != 0 || base == 5) {
                int digits = mod == 1 ? 2 : 4;
                bool haveText = bi.length() != 0;
                if (!symbolText(out, uint64_t(displacement), "+"))
                    dispText(out, displacement_size, digits, haveText || displacement < 0);
            }
            out.append(']');
            break;
        }
        default: break;
    }
    return out.c_str();
}

const char* InstDesc::ArgStr(ArgKind kind, int n, bool absolute) {
    out.clear();
    const ArgDecodeInfo& ad = ArgDecode[kind];
    ArgSize size = effectiveSize(kind);
    int mod = ModRM >> 6, rm = ModRM & 7, regf = (ModRM >> 3) & 7;
    switch (ad.type()) {
        case AT_Imm:
            if (kind == AK_Ib) {
                out.format("%s%02llx", hexPrefix(), (unsigned long long)(immediate & 0xFF));
            } else if (kind == AK_Isb) {
                int64_t v = int8_t(immediate & 0xFF);
                out.format("%s%s%02llx", v < 0 ? "-" : "", hexPrefix(), (unsigned long long)(v < 0 ? -v : v));
            } else if (size == AS_w) {
                out.format("%s%04llx", hexPrefix(), (unsigned long long)(immediate & 0xFFFF));
            } else if (size == AS_d) {
                if (argSizesAreDifferent)
                    out.format("%s%016llx", hexPrefix(), (unsigned long long)immediate);
                else
                    out.format("%s%08llx", hexPrefix(), (unsigned long long)(immediate & 0xFFFFFFFF));
            } else {
                out.format("%s%016llx", hexPrefix(), (unsigned long long)immediate);
            }
            break;
        case AT_Con: out.append(ad.name); break;
        case AT_Reg: {
            bool family = inRange(kind, AK_bAL, AK_bRDI);
            if (family && (REX & REX_B)) {
                gpRegName(out, ad.size(), ad.reg() + 8, true);
            } else if (family && ad.size() == AS_b) {
                gpRegName(out, AS_b, ad.reg(), REX != REX_None);
            } else {
                out.append(ad.name);
            }
            break;
        }
        case AT_Mod:
            if (mod == 3) {
                ArgSize gs = size == AS_b || size == AS_w || size == AS_d ? size : AS_q;
                if (segmentOverride()) out.format("%s:", segNames[segmentOverride()]);
                gpRegName(out, gs, rm + 8 * extB(), REX != REX_None);
                break;
            }
            return ModRMStr(AS2Reg[size < 20 ? size : 0], size);
        case AT_MMXMod:
            if (mod == 3) {
                out.format("mm%d", rm);
                break;
            }
            return ModRMStr(AK_MM0, size);
        case AT_SSEMod:
            if (mod == 3) {
                bool ymm = VEX.VEX1stbyte && VEX.L() &&
                           (kind == AK_Wx || kind == AK_Ux || kind == AK_Wps || kind == AK_Wpd || kind == AK_Ups ||
                            kind == AK_Upd);
                simdReg(out, ymm, rm + 8 * extB());
                break;
            }
            return ModRMStr(VEX.VEX1stbyte ? AK_None : AK_XMM0, size);
        case AT_AVXMod: return ModRMStr(AK_None, size);
        case AT_MRg: {
            int r = regf + 8 * extR();
            switch (kind) {
                case AK_Cd: out.format("cr%d", r); break;
                case AK_Dd: out.format("dr%d", r); break;
                case AK_Td: out.format("tr%d", regf); break;
                case AK_Sw: out.append(ArgDecode[AK_ES + regf].name); break;
                default: gpRegName(out, size, r, REX != REX_None); break;
            }
            break;
        }
        case AT_MMXRg: out.format("mm%d", regf); break;
        case AT_SSERg: {
            int r = regf + 8 * extR();
            bool ymm = false;
            if (VEX.VEX1stbyte)
                ymm = VEX.L() && (kind == AK_Vps || kind == AK_Vpd || kind == AK_Vx || kind == AK_Vqq);
            else if (kind == AK_Vqq)
                x64Assert("Unknown VEX prefix subtype", __FILE__, __LINE__);
            simdReg(out, ymm, r);
            break;
        }
        case AT_AVXVEXRg: {
            bool ymm = VEX.L() && (kind == AK_Hx || kind == AK_Hps || kind == AK_Hpd);
            simdReg(out, ymm, VEX.vvvv());
            break;
        }
        case AT_MMd:
            if (mod == 3) {
                gpRegName(out, size == AS_w ? AS_w : size == AS_q ? AS_q : AS_d, rm + 8 * extB(), REX != REX_None);
                break;
            }
            return ModRMStr(AS2Reg[size], size);
        case AT_MMXMMd: out.format("mm%d", rm); break;
        case AT_Off: {
            out.append(getAppropriateSizeString(size));
            if (symbolText(out, uint64_t(displacement), "[")) {
                out.append(']');
                break;
            }
            int ovr = segmentOverride();
            if (!adsize32())
                out.format("[qword %s%016llx]", hexPrefix(), (unsigned long long)displacement);
            else if (ovr)
                out.format(" %s:[%s%08llx]", segNames[ovr], hexPrefix(), (unsigned long long)(uint32_t)displacement);
            else
                out.format("[%s%08llx]", hexPrefix(), (unsigned long long)(uint32_t)displacement);
            break;
        }
        case AT_Rel: {
            uint64_t target = NextAddress().off + uint64_t(displacement);
            int digits = size == AS_b ? 2 : size == AS_w ? 4 : size == AS_d ? 8 : 16;
            if (symbolText(out, target, "")) break;
            if (absolute) {
                out.format("%s%016llx", hexPrefix(), (unsigned long long)target);
            } else {
                bool neg = displacement < 0;
                unsigned long long mag = (unsigned long long)displacement;
                if (neg && displacement != INT32_MIN)
                    mag = 0ull - mag;
                else if (neg)
                    mag = 0x80000000ull;
                out.format("%c%s%0*llx", neg ? '-' : '+', hexPrefix(), digits, mag);
            }
            break;
        }
        case AT_Stk: out.format("st(%d)", rm); break;
        case AT_Imp:
        case AT_StkImp: break;
        default:
            std::fprintf(stderr, "%u\n", unsigned(ad.type()));
            x64Assert("Invalid arg type", __FILE__, __LINE__);
            out.append("??");
            break;
    }
    (void)n;
    return out.c_str();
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
        if (std::isalpha(static_cast<unsigned char>(marker))) {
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
            for (unsigned i = 0; i < n && i < size; ++i) f.format(" %s%02x", hexPrefix(), unsigned(bytes[i]));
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
            f.format("%s%04hx,%s%02hx", p, (unsigned short)(immediate & 0xFFFF), p,
                     (unsigned short)((immediate >> 16) & 0xFF));
        } else {
            bool first = true;
            for (int i = 0; i < 4; ++i) {
                ArgKind k = info.args[i];
                if (k == AK_None) continue;
                ArgType t = ArgDecode[k].type();
                if (t == AT_Imp || t == AT_StkImp) continue;
                const char* text = ArgStr(k, i, true);
                if (!first) f.append(',');
                f.append(text);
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
            if (n == 0)
                f.format("%s%04x", hexPrefix(), unsigned(immediate & 0xFFFF));
            else if (n == 1)
                f.format("%s%02x", hexPrefix(), unsigned((immediate >> 16) & 0xFF));
        } else if (info.args[n] != AK_None) {
            f.append(ArgStr(info.args[n], n, false));
        }
    }
    f.c_str();
    return buf;
}

}  // namespace x64
