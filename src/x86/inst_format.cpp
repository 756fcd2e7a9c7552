// Intel-syntax texts of a decoded instruction: prefix, mnemonic and arguments.
#include <cstring>

#include "decoder_assert.h"
#include "disassembler.h"
#include "inst_desc.h"
#include "text_writer.h"

namespace x86 {

namespace {

const char* const kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
const char* const kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
const char* const kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
const char* const kSegNames[8] = {"es", "cs", "ss", "ds", "fs", "gs", "hs?", "is?"};
const char* const kCrNames[8] = {"cr0", "cr1", "cr2", "cr3", "cr4", "cr5?", "cr6?", "cr7?"};
const char* const kDrNames[8] = {"dr0", "dr1", "dr2", "dr3", "dr4", "dr5", "dr6", "dr7"};
const char* const kTrNames[8] = {"tr0?", "tr1?", "tr2?", "tr3", "tr4", "tr5", "tr6", "tr7"};
const char* const kMmNames[8] = {"mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
const char* const kXmmNames[8] = {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};
const char* const kStNames[8] = {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"};

const char* sizeText(unsigned code) {
    switch (code) {
        case 1: return "byte ptr ";
        case 2: return "word ptr ";
        case 3: return "dword ptr ";
        case 8: return "qword ptr ";
        case 9: return "tbyte ptr ";
        case 10: return "dword ptr ";
        case 11: return "qword ptr ";
        case 12: return "tbyte ptr ";
        case 13: return "dqword ptr ";
        default: return "";
    }
}

void copyText(char* buf, size_t size, const char* text) {
    if (size == 0) return;
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(buf, text, n);
    buf[n] = 0;
}

RegName_t segReg(unsigned segKind) {
    switch (segKind) {
        case AK_es: return Reg_ES;
        case AK_cs: return Reg_CS;
        case AK_ss: return Reg_SS;
        case AK_fs: return Reg_FS;
        case AK_gs: return Reg_GS;
        default: return Reg_DS;
    }
}

int digitsFor(unsigned nbytes) { return nbytes == 1 ? 2 : nbytes == 2 ? 4 : 8; }

}  // namespace

const char* InstDesc::hexPrefix() const {
    const char* p = disasm->HexPrefix();
    return p ? p : "0x";
}

unsigned InstDesc::effSize(unsigned kind) const {
    unsigned code = kindSize(kind);
    if (code == 4)
        code = op32() ? 3 : 2;
    else if (code == 7)
        code = addr32() ? 6 : 5;
    else if (code == 13 && info.op == OP_movq)
        code = 8;
    return code;
}

unsigned InstDesc::segKindOf(const ModRMRow& row) const {
    const unsigned so = segOverride();
    return so >= SO_ES && so <= SO_GS ? AK_es + (so - SO_ES) : row.seg;
}

ProcAddr InstDesc::flatAddr(uint32_t off) const { return ProcAddr(off, address.seg, address.frm); }

bool InstDesc::nameOf(ProcAddr a, unsigned segKind, char* buf, size_t size) const {
    if (size == 0) return false;
    buf[0] = 0;
    return disasm->AddrToName(a, segReg(segKind), buf, unsigned(size)) != 0 && buf[0] != 0;
}

void InstDesc::GetPrefix(char* buffer, size_t size) const {
    const char* text = "";
    if (state >= IS_Decoded && info.op != OP_popcnt && info.op != OP_crc32) {
        switch (prefixes & IP_Mask) {
            case IP_LOCK: text = "lock"; break;
            case IP_REPNZ: text = "repnz"; break;
            case IP_REPZ: text = "rep"; break;
            case IP_REP: text = "rep"; break;
            default: break;
        }
    }
    copyText(buffer, size, text);
}

void InstDesc::GetMnemonic(char* buffer, size_t size) {
    if (size == 0) return;
    // at most 127 characters of data bytes, 63 of a mnemonic
    if (state == IS_Failed) {
        TextWriter w(buffer, size < 128 ? size : 128);
        if (rawCount == 0) {
            w.append("??");
            return;
        }
        const char* p = hexPrefix();
        w.append("db ");
        w.append(p);
        w.appendHex(raw[0], 2);
        for (unsigned i = 1; i < size_t(this->size) && i < rawCount; ++i) {
            w.append(' ');
            w.append(p);
            w.appendHex(raw[i], 2);
        }
        return;
    }
    TextWriter w(buffer, size < 64 ? size : 64);
    if (state < IS_Decoded) return;
    const char* m = kMnemonics[info.op];
    if (m[0] == '$' || m[0] == '@') {
        w.append(m + 1);
        w.append(op32() ? "d" : (m[0] == '$' ? "w" : ""));
    } else if (m[0] == '%') {
        const char* second = std::strchr(m + 1, '%');
        if (op32())
            w.append(second + 1);
        else
            w.append(m + 1, size_t(second - (m + 1)));
    } else {
        w.append(m);
    }
}

void InstDesc::GetArguments(char* buffer, size_t size) {
    if (size == 0) return;
    TextWriter w(buffer, size < 1024 ? size : 1024);
    if (state < IS_Decoded) return;
    const char* p = hexPrefix();
    if (info.op == OP_enter) {
        w.append(p);
        w.appendHex(immediate & 0xFFFF, 4);
        w.append(',');
        w.append(p);
        w.appendHex((immediate >> 16) & 0xFF, 2);
        return;
    }
    for (unsigned i = 0; i < info.nargs && i < 3; ++i) {
        const unsigned c = kindClass(info.args[i]);
        if (c == AC_Implicit || c == AC_StFixed || c == AC_None) continue;
        if (w.length() != 0) w.append(',');
        argStr(i, true, w);
    }
}

void InstDesc::GetArgString(unsigned index, char* buffer, size_t size) {
    if (size == 0) return;
    TextWriter w(buffer, size < 1024 ? size : 1024);
    if (state < IS_Decoded || index >= info.nargs || index >= 3) return;
    const char* p = hexPrefix();
    if (info.op == OP_enter) {
        w.append(p);
        if (index == 0)
            w.appendHex(immediate & 0xFFFF, 4);
        else
            w.appendHex((immediate >> 16) & 0xFF, 2);
    } else {
        argStr(index, false, w);
    }
}

uint32_t InstDesc::GetArgValue(unsigned, uint32_t& value) {
    X86_ASSERT_FAIL("!\"Don't call this API\"");
    value = 0;
    return 0;
}

void InstDesc::argStr(unsigned i, bool full, TextWriter& w) {
    const unsigned k = info.args[i];
    const unsigned reg = (ModRM >> 3) & 7, rm = ModRM & 7;
    const char* S = argSizesAreDifferent ? sizeText(effSize(k)) : "";
    char name[256];
    switch (kindClass(k)) {
        case AC_Implicit: return;
        case AC_Text:
        case AC_Fixed: w.append(kArgKinds[k].name); return;
        case AC_Reg:
            switch (k) {
                case AK_Gb: w.append(kReg8[reg]); return;
                case AK_Gw: w.append(kReg16[reg]); return;
                case AK_Cd: w.append(kCrNames[reg]); return;
                case AK_Dd: w.append(kDrNames[reg]); return;
                case AK_Sw: w.append(kSegNames[reg]); return;
                case AK_Td: w.append(kTrNames[reg]); return;
                default: w.append(kReg32[reg]); return;
            }
        case AC_RegMmx: w.append(kMmNames[reg]); return;
        case AC_RegXmm: w.append(kXmmNames[reg]); return;
        case AC_RmReg: w.append(k == AK_Rw ? kReg16[rm] : kReg32[rm]); return;
        case AC_RmMmx: w.append(kMmNames[rm]); return;
        case AC_St: w.append(kStNames[rm]); return;
        case AC_StFixed: w.append(kStNames[kindReg(k) & 7]); return;
        case AC_Imm: {
            const int v = int8_t(immediate & 0xFF);
            if (k == AK_Isb && v < 0) w.append('-');
            w.append(hexPrefix());
            switch (k) {
                case AK_Ib: w.appendHex(immediate & 0xFF, 2); return;
                case AK_Isb: w.appendHex(unsigned(v < 0 ? -v : v), 2); return;
                case AK_Iw: w.appendHex(immediate & 0xFFFF, 4); return;
                default: w.appendHex(immediate, 8); return;
            }
        }
        case AC_FarPtr: {
            const uint16_t seg = uint16_t(immediate & 0xFFFF);
            const uint32_t off = uint32_t(displacement) & (op32() ? 0xFFFFFFFFu : 0xFFFFu);
            const ProcAddr target(off, seg, op32() ? AF_1632 : AF_1616);
            if (nameOf(target, AK_cs, name, sizeof name)) {
                w.append(name);
            } else {
                w.append(hexPrefix());
                w.appendHex(seg, 4);
                w.append(':');
                w.appendHex(off, op32() ? 8 : 4);
            }
            return;
        }
        case AC_Offset: {
            const uint32_t off = uint32_t(displacement) & (addr32() ? 0xFFFFFFFFu : 0xFFFFu);
            const unsigned so = segOverride();
            const unsigned segKind = so >= SO_ES && so <= SO_GS ? AK_es + (so - SO_ES) : AK_ds;
            w.append(S);
            if (nameOf(ProcAddr::flat(off), segKind, name, sizeof name)) {
                w.append('[');
                w.append(name);
            } else {
                if (so >= SO_ES && so <= SO_GS) {
                    w.append(' ');
                    w.append(kSegNames[so - SO_ES]);
                    w.append(':');
                }
                w.append('[');
                w.append(hexPrefix());
                w.appendHex(off, 8);
            }
            w.append(']');
            return;
        }
        case AC_Rel: {
            const uint32_t target = NextAddress().off + uint32_t(displacement);
            const unsigned nbytes = k == AK_Jb ? 1 : k == AK_Jw ? 2 : 4;
            if (nameOf(flatAddr(target), AK_cs, name, sizeof name)) {
                w.append(name);
            } else if (full) {
                w.append(hexPrefix());
                w.appendHex(target, 8);
            } else {
                const int64_t d = displacement;
                w.append(d < 0 ? '-' : '+');
                w.append(hexPrefix());
                w.appendHex(uint64_t(d < 0 ? -d : d), unsigned(digitsFor(nbytes)));
            }
            return;
        }
        case AC_ModRM:
        case AC_ModRMMmx:
        case AC_ModRMXmm: modrmStr(k, w); return;
        default:
            X86_ASSERT_FAIL("!\"Invalid arg type\"");
            w.append("??");
            return;
    }
}

// A signed displacement: sign, prefix and at least `digits` digits of the magnitude.
void InstDesc::signedDisplacement(TextWriter& w, unsigned digits) const {
    const int64_t d = displacement;
    w.append(d < 0 ? '-' : '+');
    w.append(hexPrefix());
    w.appendHex(uint64_t(d < 0 ? -d : d), digits);
}

void InstDesc::modrmStr(unsigned kind, TextWriter& w) {
    const ModRMRow& row = modrmRow();
    const unsigned rm = ModRM & 7, mod = ModRM >> 6;
    const unsigned so = segOverride();
    const bool override = so >= SO_ES && so <= SO_GS;
    const char* S = argSizesAreDifferent ? sizeText(effSize(kind)) : "";
    char name[256];

    if (row.type == MT_Register) {
        const char* r;
        switch (kindClass(kind)) {
            case AC_ModRMMmx: r = kMmNames[rm]; break;
            case AC_ModRMXmm: r = kXmmNames[rm]; break;
            default: {
                const unsigned code = effSize(kind);
                r = code == 1 ? kReg8[rm] : code == 2 ? kReg16[rm] : kReg32[rm];
            }
        }
        if (override) {
            w.append(kSegNames[so - SO_ES]);
            w.append(':');
        }
        w.append(r);
        return;
    }

    if (row.type == MT_Sib) {
        if (mod == 3) {
            X86_ASSERT_FAIL("!\"Bad ModRM sequence\"");
            w.append("??");
            return;
        }
        const SibRow& s = kSib[SIB >> 3];
        const unsigned base = SIB & 7;
        const bool hasIndex = s.index != 0;
        w.append(S);
        w.append('[');
        if (base == 5 && mod == 0) {
            w.append(s.text);
        } else if (base == 5) {
            w.append("ebp");
            if (hasIndex) {
                w.append('+');
                w.append(s.text);
            }
        } else {
            w.append(kReg32[base]);
            if (hasIndex) {
                w.append('+');
                w.append(s.text);
            }
        }
        if (mod == 1 || mod == 2 || (base == 5 && mod == 0)) {
            if (dispBytes == 4 && nameOf(ProcAddr::flat(uint32_t(displacement)), AK_ds, name, sizeof name)) {
                w.append('+');
                w.append(name);
            } else {
                signedDisplacement(w, dispBytes == 1 ? 2 : 4);
            }
        }
        w.append(']');
        return;
    }

    const unsigned segKind = segKindOf(row);
    const char* fmtFirst = S;
    if (segKind != AK_ds) {
        w.append(S);
        w.append(kArgKinds[segKind].name);
        w.append(':');
        fmtFirst = "";
    }
    const unsigned width = digitsFor(dispBytes);
    const uint32_t mask = dispBytes == 1 ? 0xFFu : dispBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    char num[280];
    switch (row.type) {
        case MT_Indirect: w.appendTemplate(row.format, fmtFirst); break;
        case MT_DispOnly: {
            const uint32_t off = uint32_t(displacement) & mask;
            if (!nameOf(flatAddr(off), segKind, num, sizeof num)) {
                TextWriter n(num, sizeof num);
                n.append(hexPrefix());
                n.appendHex(off, width);
            }
            w.appendTemplate(row.format, fmtFirst, num);
            break;
        }
        default: {  // base plus displacement
            {
                TextWriter n(num, sizeof num);
                if (dispBytes == 4 && nameOf(flatAddr(uint32_t(displacement)), segKind, name, sizeof name)) {
                    n.append('+');
                    n.append(name);
                } else {
                    signedDisplacement(n, width);
                }
            }
            w.appendTemplate(row.format, fmtFirst, num);
            break;
        }
    }
}

}  // namespace x86
