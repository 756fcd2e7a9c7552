// What a decoded instruction means in the debuggee's current state: transfer target,
// condition against the flags, memory operand.
#include <cstring>

#include "disassembler.h"
#include "inst_desc.h"

namespace x86 {

namespace {

constexpr uint32_t kCF = 0x1, kPF = 0x4, kZF = 0x40, kSF = 0x80, kOF = 0x800;

unsigned byteCount(unsigned code) {
    static const uint8_t counts[14] = {0, 1, 2, 4, 4, 4, 4, 8, 8, 10, 4, 8, 10, 16};
    return code < 14 ? counts[code] : 0;
}

}  // namespace

uint32_t InstDesc::regValue(unsigned kind) {
    const unsigned r = kindReg(kind);
    if (kindSize(kind) == 2) return disasm->ReadProcRegister(RegName_t(Reg_AX + r)).off & 0xFFFF;
    return disasm->ReadProcRegister(RegName_t(Reg_EAX + r)).off;
}

bool InstDesc::modrmEA(bool allowReg, uint32_t& ea) {
    const ModRMRow& row = modrmRow();
    const unsigned mod = ModRM >> 6, rm = ModRM & 7;
    uint32_t v = 0;
    switch (row.type) {
        case MT_Register:
            if (!allowReg) return false;
            ea = op32() ? disasm->ReadProcRegister(RegName_t(Reg_EAX + rm)).off
                        : disasm->ReadProcRegister(RegName_t(Reg_AX + rm)).off & 0xFFFF;
            return true;
        case MT_Indirect:
            v = regValue(row.base);
            if (row.index) v += regValue(row.index);
            break;
        case MT_DispOnly: v = uint32_t(displacement); break;
        case MT_BaseDisp:
            v = regValue(row.base) + uint32_t(displacement);
            if (row.index) v += regValue(row.index);
            break;
        case MT_Sib: {
            const SibRow& s = kSib[SIB >> 3];
            const unsigned base = SIB & 7;
            if (s.index) v = regValue(s.index) << s.scale;
            if (!(base == 5 && mod == 0)) v += regValue(AK_eax + base);
            v += uint32_t(displacement);
            break;
        }
        default: return false;
    }
    ea = addr32() ? v : (v & 0xFFFF);
    return true;
}

ProcAddr InstDesc::GetXfrAddress() {
    xfrAddr = ProcAddr();
    if (state < IS_Decoded) return xfrAddr;
    const unsigned how = targeted & 3;
    if (how == XK_Direct) {
        for (unsigned i = 0; i < info.nargs && i < 3; ++i) {
            const unsigned k = info.args[i];
            if (kindClass(k) == AC_FarPtr) {
                xfrAddr = ProcAddr(uint32_t(displacement), uint16_t(immediate & 0xFFFF), op32() ? AF_1632 : AF_1616);
                return xfrAddr;
            }
            if (k == AK_Jb || k == AK_Jw || k == AK_Jd) {
                xfrAddr = NextAddress() + displacement;
                return xfrAddr;
            }
        }
    } else if (how == XK_Indirect) {
        for (unsigned i = 0; i < info.nargs && i < 3; ++i) {
            if (kindClass(info.args[i]) != AC_ModRM) continue;
            uint32_t ea = 0;
            if (!modrmEA(true, ea)) return xfrAddr;
            if (modrmRow().type == MT_Register) {
                xfrAddr = ProcAddr::flat(ea);
                return xfrAddr;
            }
            unsigned n = 4;
            const uint8_t* p = disasm->ReadProcBytes(ProcAddr::flat(ea), n);
            if (p == nullptr || n < 4) return xfrAddr;
            xfrAddr = ProcAddr::flat(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                     (uint32_t(p[3]) << 24));
            return xfrAddr;
        }
    }
    return xfrAddr;
}

bool InstDesc::ConditionTrue() {
    if (state < IS_Decoded) return false;
    const uint32_t fl = disasm->ReadProcRegister(Reg_EFL).off;
    // The loop instructions and jcxz test the count register of the address size; the loop
    // instructions decrement it first and jump while it has not reached zero.
    auto count = [&]() -> uint32_t {
        return addr32() ? disasm->ReadProcRegister(Reg_ECX).off : disasm->ReadProcRegister(Reg_CX).off & 0xFFFF;
    };
    const uint32_t countMask = addr32() ? 0xFFFFFFFFu : 0xFFFFu;
    switch (info.op) {
        case OP_jcxz: return count() == 0;
        case OP_loop: return ((count() - 1) & countMask) != 0;
        case OP_loope: return ((count() - 1) & countMask) != 0 && (fl & kZF);
        case OP_loopne: return ((count() - 1) & countMask) != 0 && !(fl & kZF);
        default: break;
    }
    // the condition field of the last opcode byte (0F 8x, 0F 9x, 0F 4x and 7x alike)
    const uint8_t b = opcode[opcodeLen - 1];
    const bool of = fl & kOF, cf = fl & kCF, zf = fl & kZF, sf = fl & kSF, pf = fl & kPF;
    bool v = false;
    switch ((b >> 1) & 7) {
        case 0: v = of; break;
        case 1: v = cf; break;
        case 2: v = zf; break;
        case 3: v = cf || zf; break;
        case 4: v = sf; break;
        case 5: v = pf; break;
        case 6: v = sf != of; break;
        case 7: v = zf || (sf != of); break;
    }
    return v != bool(b & 1);
}

bool InstDesc::GetMemoryOperand(ProcAddr& addr, uint32_t& sizeInBytes) {
    if (state < IS_Decoded) return false;
    for (unsigned i = 0; i < info.nargs && i < 3; ++i) {
        const unsigned k = info.args[i];
        switch (kindClass(k)) {
            case AC_FarPtr:
                addr = ProcAddr::flat(uint32_t(displacement));
                sizeInBytes = 4;
                return true;
            case AC_ModRM:
            case AC_ModRMMmx:
            case AC_ModRMXmm: {
                uint32_t ea = 0;
                if (!modrmEA(false, ea)) break;
                addr = ProcAddr::flat(ea);
                sizeInBytes = byteCount(effSize(k));
                return true;
            }
            case AC_Offset: {
                addr = ProcAddr::flat(uint32_t(displacement) & (addr32() ? 0xFFFFFFFFu : 0xFFFFu));
                const unsigned code = effSize(k);
                sizeInBytes = code == 1 ? 1 : code == 2 ? 2 : 4;
                return true;
            }
            default: break;
        }
    }
    return false;
}

}  // namespace x86
