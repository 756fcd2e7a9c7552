#include "DisasmRegs.h"

#include "DbkAssert.h"

using namespace x64;

namespace {

// General registers in encoding order: AX CX DX BX SP BP SI DI, then R8..R15.
uint64_t gp64(const regs64& r, int n) {
    const uint64_t regs[16] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi,
                               r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15};
    return regs[n];
}

uint64_t gp32(const regs32& r, int n) {
    const uint32_t regs[8] = {r.eax, r.ecx, r.edx, r.ebx, r.esp, r.ebp, r.esi, r.edi};
    return n < 8 ? regs[n] : 0;  // a 32-bit thread has no R8..R15
}

}  // namespace

uint64_t disasmRegValue(const RegState& rs, RegName reg) {
    const bool ia32 = rs.cpuTy == DbkCpu_IA32;
    auto gp = [&](int n) { return ia32 ? gp32(rs.r32, n) : gp64(rs.r64, n); };

    if (reg >= Reg_RAX && reg <= Reg_R15) return gp(reg - Reg_RAX);
    if (reg >= Reg_EAX && reg <= Reg_EDI) return gp(reg - Reg_EAX) & 0xFFFFFFFFu;
    if (reg >= Reg_EAX1632 && reg <= Reg_EDI1632) return gp(reg - Reg_EAX1632) & 0xFFFFFFFFu;
    if (reg >= Reg_AX && reg <= Reg_DI) return gp(reg - Reg_AX) & 0xFFFFu;
    if (reg >= Reg_AL && reg <= Reg_BL) return gp(reg - Reg_AL) & 0xFFu;
    if (reg >= Reg_AH && reg <= Reg_BH) return (gp(reg - Reg_AH) >> 8) & 0xFFu;
    if (reg >= Reg_eAXal && reg <= Reg_eDIbh) return 0;

    const uint32_t efl = ia32 ? rs.r32.efl : rs.r64.efl;
    switch (reg) {
        case Reg_EFL: return efl;
        case Reg_FL: return efl & 0xFFFFu;
        case Reg_ES: return ia32 ? rs.r32.es : rs.r64.es;
        case Reg_CS: return ia32 ? rs.r32.cs : rs.r64.cs;
        case Reg_SS: return ia32 ? rs.r32.ss : rs.r64.ss;
        case Reg_DS: return ia32 ? rs.r32.ds : rs.r64.ds;
        case Reg_FS: return ia32 ? rs.r32.fs : rs.r64.fs;
        case Reg_GS: return ia32 ? rs.r32.gs : rs.r64.gs;
        default: break;
    }
    dbkAssertFct("unsupported register name", __FILE__, __LINE__);
    return 0;
}
