#include "DbkODSregs.h"

#include "DbkTrace.h"

void ODSregs(uint32_t word, const char* title, const RegState* regs) {
    if (!dbkDebugEnabled || !regs) return;
    if (regs->cpuTy == DbkCpu_IA32) {
        const regs32& r = regs->r32;
        dbkOds(word,
               "%s:\n        eax %08x ebx %08x ecx %08x edx %08x\n        esi %08x edi %08x ebp %08x esp %08x\n"
               "        eip %08x efl %08x oax %08x\n        cs %04hx ds %04hx ss %04hx es %04hx fs %04hx gs %04hx",
               title ? title : "", unsigned(r.eax), unsigned(r.ebx), unsigned(r.ecx), unsigned(r.edx), unsigned(r.esi),
               unsigned(r.edi), unsigned(r.ebp), unsigned(r.esp), unsigned(r.eip), unsigned(r.efl), 0u,
               static_cast<unsigned short>(r.cs), static_cast<unsigned short>(r.ds), static_cast<unsigned short>(r.ss),
               static_cast<unsigned short>(r.es), static_cast<unsigned short>(r.fs), static_cast<unsigned short>(r.gs));
    } else if (regs->cpuTy == DbkCpu_AMD64) {
        dbkOds(word, "XX ODSRegs64");
    }
}
