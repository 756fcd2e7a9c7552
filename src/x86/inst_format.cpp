// Intel-syntax texts of a decoded instruction: prefix, mnemonic and arguments.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "decoder_assert.h"
#include "disassembler.h"
#include "inst_desc.h"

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

// snprintf into a fixed buffer; never writes past size and always terminates.
void put(char* buf, size_t size, const char* fmt, ...) {
    if (size == 0) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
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
    if (state == IS_Failed) {
        if (rawCount == 0) {
            copyText(buffer, size, "??");
            return;
        }
        char work[128];
        const char* p = hexPrefix();
        size_t len = 0;
        put(work, sizeof work, "db %s%02x", p, raw[0]);
        for (unsigned i = 1; i < size_t(this->size) && i < rawCount; ++i) {
            len = std::strlen(work);
            put(work + len, sizeof work - len, " %s%02x", p, raw[i]);
        }
        copyText(buffer, size, work);
        return;
    }
    if (state < IS_Decoded) {
        buffer[0] = 0;
        return;
    }
    const char* m = kMnemonics[info.op];
    char work[64];
    if (m[0] == '$' || m[0] == '@') {
        const char* suffix = op32() ? "d" : (m[0] == '$' ? "w" : "");
        put(work, sizeof work, "%s%s", m + 1, suffix);
    } else if (m[0] == '%') {
        const char* second = std::strchr(m + 1, '%');
        if (op32()) {
            put(work, sizeof work, "%s", second + 1);
        } else {
            put(work, sizeof work, "%.*s", int(second - (m + 1)), m + 1);
        }
    } else {
        put(work, sizeof work, "%s", m);
    }
    copyText(buffer, size, work);
}

void InstDesc::GetArguments(char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = 0;
    if (state < IS_Decoded) return;
    char work[1024];
    const char* p = hexPrefix();
    if (info.op == OP_enter) {
        put(work, sizeof work, "%s%04hx,%s%02hx", p, (unsigned short)(immediate & 0xFFFF), p,
            (unsigned short)((immediate >> 16) & 0xFF));
        copyText(buffer, size, work);
        return;
    }
    work[0] = 0;
    size_t len = 0;
    for (unsigned i = 0; i < info.nargs && i < 3; ++i) {
        const unsigned c = kindClass(info.args[i]);
        if (c == AC_Implicit || c == AC_StFixed || c == AC_None) continue;
        if (len != 0 && len + 1 < sizeof work) {
            work[len++] = ',';
            work[len] = 0;
        }
        argStr(i, true, work + len, sizeof work - len);
        len = std::strlen(work);
    }
    copyText(buffer, size, work);
}

void InstDesc::GetArgString(unsigned index, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = 0;
    if (state < IS_Decoded || index >= info.nargs || index >= 3) return;
    char work[1024];
    const char* p = hexPrefix();
    if (info.op == OP_enter) {
        if (index == 0)
            put(work, sizeof work, "%s%04x", p, unsigned(immediate & 0xFFFF));
        else
            put(work, sizeof work, "%s%02x", p, unsigned((immediate >> 16) & 0xFF));
    } else {
        argStr(index, false, work, sizeof work);
    }
    copyText(buffer, size, work);
}

uint32_t InstDesc::GetArgValue(unsigned, uint32_t& value) {
    X86_ASSERT_FAIL("!\"Don't call this API\"");
    value = 0;
    return 0;
}

void InstDesc::argStr(unsigned i, bool full, char* buf, size_t size) {
    const unsigned k = info.args[i];
    const unsigned reg = (ModRM >> 3) & 7, rm = ModRM & 7;
    const char* p = hexPrefix();
    const char* S = argSizesAreDifferent ? sizeText(effSize(k)) : "";
    char name[256];
    buf[0] = 0;
    switch (kindClass(k)) {
        case AC_Implicit: return;
        case AC_Text:
        case AC_Fixed: put(buf, size, "%s", kArgKinds[k].name); return;
        case AC_Reg:
            switch (k) {
                case AK_Gb: put(buf, size, "%s", kReg8[reg]); return;
                case AK_Gw: put(buf, size, "%s", kReg16[reg]); return;
                case AK_Cd: put(buf, size, "%s", kCrNames[reg]); return;
                case AK_Dd: put(buf, size, "%s", kDrNames[reg]); return;
                case AK_Sw: put(buf, size, "%s", kSegNames[reg]); return;
                case AK_Td: put(buf, size, "%s", kTrNames[reg]); return;
                default: put(buf, size, "%s", kReg32[reg]); return;
            }
        case AC_RegMmx: put(buf, size, "%s", kMmNames[reg]); return;
        case AC_RegXmm: put(buf, size, "%s", kXmmNames[reg]); return;
        case AC_RmReg: put(buf, size, "%s", k == AK_Rw ? kReg16[rm] : kReg32[rm]); return;
        case AC_RmMmx: put(buf, size, "%s", kMmNames[rm]); return;
        case AC_St: put(buf, size, "st(%d)", int(rm)); return;
        case AC_StFixed: put(buf, size, "st(%d)", int(kindReg(k))); return;
        case AC_Imm: {
            switch (k) {
                case AK_Ib: put(buf, size, "%s%02lx", p, (unsigned long)(immediate & 0xFF)); return;
                case AK_Isb: {
                    const int v = int8_t(immediate & 0xFF);
                    put(buf, size, "%s%s%02lx", v < 0 ? "-" : "", p, (unsigned long)(v < 0 ? -v : v));
                    return;
                }
                case AK_Iw: put(buf, size, "%s%04lx", p, (unsigned long)(immediate & 0xFFFF)); return;
                default: put(buf, size, "%s%08lx", p, (unsigned long)immediate); return;
            }
        }
        case AC_FarPtr: {
            const uint16_t seg = uint16_t(immediate & 0xFFFF);
            const uint32_t off = uint32_t(displacement) & (op32() ? 0xFFFFFFFFu : 0xFFFFu);
            const ProcAddr target(off, seg, op32() ? AF_1632 : AF_1616);
            if (nameOf(target, AK_cs, name, sizeof name)) {
                put(buf, size, "%s", name);
            } else if (op32()) {
                put(buf, size, "%s%04x:%08lx", p, unsigned(seg), (unsigned long)off);
            } else {
                put(buf, size, "%s%04x:%04lx", p, unsigned(seg), (unsigned long)off);
            }
            return;
        }
        case AC_Offset: {
            const uint32_t off = uint32_t(displacement) & (addr32() ? 0xFFFFFFFFu : 0xFFFFu);
            const unsigned so = segOverride();
            const unsigned segKind = so >= SO_ES && so <= SO_GS ? AK_es + (so - SO_ES) : AK_ds;
            if (nameOf(ProcAddr::flat(off), segKind, name, sizeof name)) {
                put(buf, size, "%s[%s]", S, name);
            } else if (so >= SO_ES && so <= SO_GS) {
                put(buf, size, "%s %s:[%s%08lx]", S, kSegNames[so - SO_ES], p, (unsigned long)off);
            } else {
                put(buf, size, "%s[%s%08lx]", S, p, (unsigned long)off);
            }
            return;
        }
        case AC_Rel: {
            const uint32_t target = NextAddress().off + uint32_t(displacement);
            const unsigned nbytes = k == AK_Jb ? 1 : k == AK_Jw ? 2 : 4;
            if (nameOf(flatAddr(target), AK_cs, name, sizeof name)) {
                put(buf, size, "%s", name);
            } else if (full) {
                put(buf, size, "%s%08lx", p, (unsigned long)target);
            } else {
                const int64_t d = displacement;
                put(buf, size, "%c%s%0*lx", d < 0 ? '-' : '+', p, digitsFor(nbytes), (unsigned long)(d < 0 ? -d : d));
            }
            return;
        }
        case AC_ModRM:
        case AC_ModRMMmx:
        case AC_ModRMXmm: modrmStr(k, i, buf, size); return;
        default:
            X86_ASSERT_FAIL("!\"Invalid arg type\"");
            put(buf, size, "??");
            return;
    }
}

void InstDesc::modrmStr(unsigned kind, unsigned, char* buf, size_t size) {
    const ModRMRow& row = modrmRow();
    const unsigned rm = ModRM & 7, mod = ModRM >> 6;
    const unsigned so = segOverride();
    const bool override = so >= SO_ES && so <= SO_GS;
    const char* p = hexPrefix();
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
        if (override)
            put(buf, size, "%s:%s", kSegNames[so - SO_ES], r);
        else
            put(buf, size, "%s", r);
        return;
    }

    if (row.type == MT_Sib) {
        if (mod == 3) {
            X86_ASSERT_FAIL("!\"Bad ModRM sequence\"");
            put(buf, size, "??");
            return;
        }
        const SibRow& s = kSib[SIB >> 3];
        const unsigned base = SIB & 7;
        const bool hasIndex = s.index != 0;
        char bi[64];
        if (base == 5 && mod == 0) {
            put(bi, sizeof bi, "%s", s.text);
        } else if (base == 5) {
            put(bi, sizeof bi, hasIndex ? "ebp+%s" : "ebp", s.text);
        } else if (hasIndex) {
            put(bi, sizeof bi, "%s+%s", kReg32[base], s.text);
        } else {
            put(bi, sizeof bi, "%s", kReg32[base]);
        }
        char disp[300] = "";
        if (mod == 1 || mod == 2 || (base == 5 && mod == 0)) {
            if (dispBytes == 4 && nameOf(ProcAddr::flat(uint32_t(displacement)), AK_ds, name, sizeof name)) {
                put(disp, sizeof disp, "+%s", name);
            } else {
                const int64_t d = displacement;
                const uint64_t mag = uint64_t(d < 0 ? -d : d);
                put(disp, sizeof disp, "%c%s%0*lx", d < 0 ? '-' : '+', p, dispBytes == 1 ? 2 : 4, (unsigned long)mag);
            }
        }
        put(buf, size, "%s[%s%s]", S, bi, disp);
        return;
    }

    const unsigned segKind = segKindOf(row);
    char lead[64];
    const char* fmtFirst = S;
    if (segKind != AK_ds) {
        put(lead, sizeof lead, "%s%s:", S, kArgKinds[segKind].name);
        fmtFirst = "";
    } else {
        lead[0] = 0;
    }
    char inner[300];
    const unsigned width = digitsFor(dispBytes);
    const uint32_t mask = dispBytes == 1 ? 0xFFu : dispBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    switch (row.type) {
        case MT_Indirect: put(inner, sizeof inner, row.format, fmtFirst); break;
        case MT_DispOnly: {
            char num[280];
            const uint32_t off = uint32_t(displacement) & mask;
            if (!nameOf(flatAddr(off), segKind, num, sizeof num)) {
                put(num, sizeof num, "%s%0*lx", p, int(width), (unsigned long)off);
            }
            put(inner, sizeof inner, row.format, fmtFirst, num);
            break;
        }
        default: {  // base plus displacement
            char num[280];
            if (dispBytes == 4 && nameOf(flatAddr(uint32_t(displacement)), segKind, name, sizeof name)) {
                put(num, sizeof num, "+%s", name);
            } else {
                const int64_t d = displacement;
                put(num, sizeof num, "%c%s%0*lx", d < 0 ? '-' : '+', p, int(width), (unsigned long)(d < 0 ? -d : d));
            }
            put(inner, sizeof inner, row.format, fmtFirst, num);
            break;
        }
    }
    put(buf, size, "%s%s", lead, inner);
}

}  // namespace x86
