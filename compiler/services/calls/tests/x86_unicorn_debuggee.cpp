// The 32-bit unicorn debuggee of the x86 evaluator's call tests.

#include "x86_unicorn_debuggee.h"

#include <unicorn/unicorn.h>

#include <cstring>

X86UnicornDebuggee::X86UnicornDebuggee() {
    // The stack the kernel reserves from lies in the fake kernel's memory too.
    memory.assign(0x70000, 0);
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc_) != UC_ERR_OK) {
        problem_ = "uc_open";
        uc_ = nullptr;
        return;
    }
    if (uc_mem_map(uc_, kCodeBase, kCodeSize, UC_PROT_ALL) != UC_ERR_OK ||
        uc_mem_map(uc_, memBase, memory.size(), UC_PROT_ALL) != UC_ERR_OK)
        problem_ = "uc_mem_map";
}

X86UnicornDebuggee::~X86UnicornDebuggee() {
    if (uc_) uc_close(uc_);
}

void X86UnicornDebuggee::LoadCode(std::uint32_t address, const std::vector<std::uint8_t>& code) {
    if (uc_mem_write(uc_, address, code.data(), code.size()) != UC_ERR_OK) problem_ = "code outside the code area";
}

int X86UnicornDebuggee::callFunction(ADDRESS addr) {
    int answer = FakeKernel::callFunction(addr);
    if (addr != 0) {
        handedBack.push_back(addr);
        return answer;
    }
    // The thread's stack lies below every reservation.
    std::uint32_t esp = (static_cast<std::uint32_t>(nextStack) - 64) & ~15u;
    std::vector<std::uint32_t> pushed;
    for (std::uint32_t i = 0; i < regs.r32.esi; ++i) {
        std::uint32_t word = 0;
        getDebugMem(regs.r32.edi + 4 * i, &word, 4);
        pushed.push_back(word);
    }
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) {
        esp -= 4;
        Put<std::uint32_t>(esp, *it);
    }
    esp -= 4;
    Put<std::uint32_t>(esp, regs.r32.ebp);
    stacks.push_back(pushed);
    uc_mem_write(uc_, memBase, memory.data(), memory.size());
    const int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EDX, UC_X86_REG_ECX, UC_X86_REG_EBX,
                       UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP};
    std::uint32_t values[] = {regs.r32.eax, regs.r32.edx, regs.r32.ecx, regs.r32.ebx,
                              regs.r32.esi, regs.r32.edi, regs.r32.ebp, esp};
    for (int i = 0; i < 8; ++i) uc_reg_write(uc_, ids[i], &values[i]);
    uc_err err = uc_emu_start(uc_, regs.r32.ebx, regs.r32.ebp, 0, instructionLimit);
    std::uint32_t eip = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    uc_mem_read(uc_, memBase, memory.data(), memory.size());
    std::uint32_t eax = 0, edx = 0;
    uc_reg_read(uc_, UC_X86_REG_EAX, &eax);
    uc_reg_read(uc_, UC_X86_REG_EDX, &edx);
    std::uint8_t st0[10] = {};
    uc_reg_read(uc_, UC_X86_REG_FP0, st0);
    if (err != UC_ERR_OK || eip != regs.r32.ebp) {
        regs.r32.ecx = 0xC0000005;
        regs.r32.eax = eip;
        regs.r32.edx = 0;
        return answer;
    }
    regs.r32.eax = eax;
    regs.r32.edx = edx;
    regs.r32.ecx = 0;
    std::memcpy(regs.r32.fs0, st0, sizeof regs.r32.fs0);
    return answer;
}
