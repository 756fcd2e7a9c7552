#include "WMCThreadDisasm.h"

#include <cstring>

#include "WMCTContext.h"
#include "WMCThread.h"

const RegState& WMCThreadDisasmSite::regs() {
    std::memset(&ia32, 0, sizeof ia32);
    ia32.cpuTy = DbkCpu_IA32;
    WMCTContext* context = thread ? thread->context : nullptr;
    if (!context) return ia32;
    if (!context->valid()) context->doGet();
    if (!context->valid()) return ia32;
    const WMCVMRegState& w = context->_regs.wmcRegs;
    regs32& r = ia32.r32;
    r.eip = w.x86_EIP;
    r.esp = w.x86_ESP;
    r.ebp = w.x86_EBP;
    r.eax = w.x86_EAX;
    r.ecx = w.x86_ECX;
    r.edx = w.x86_EDX;
    r.ebx = w.x86_EBX;
    r.esi = w.x86_ESI;
    r.edi = w.x86_EDI;
    return ia32;
}
