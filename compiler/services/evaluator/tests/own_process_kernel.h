#pragma once
// The test process as its own debuggee (Windows x64 only): its memory is read as another
// process's would be (an unmapped address fails the read instead of faulting), the function-table
// entries are the system's, and the system's virtual unwinder answers the walk's unwinding step.

#include <windows.h>

#include <cstdint>

#include "fake_kernel.h"

class OwnProcessKernel final : public FakeKernel {
public:
    unsigned getDebugMem(ADDRESS addr, void* buf, unsigned nb) override {
        SIZE_T moved = 0;
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(addr)), buf,
                          nb, &moved);
        return static_cast<unsigned>(moved);
    }
    int getRuntimeInfo(ADDRESS query, ADDRESS* entryAddress, ADDRESS* imageBase, dbeval32::RunFunc* entry) override {
        DWORD64 base = 0;
        PRUNTIME_FUNCTION found = RtlLookupFunctionEntry(query, &base, nullptr);
        if (entryAddress) *entryAddress = found ? reinterpret_cast<std::uintptr_t>(found) : 0;
        if (imageBase) *imageBase = found ? base : 0;
        if (entry)
            *entry = found ? dbeval32::RunFunc{found->BeginAddress, found->EndAddress, found->UnwindData}
                           : dbeval32::RunFunc{};
        return found != nullptr;
    }
};

inline void ContextToRegisters(const CONTEXT& c, dbeval32::REGISTERS* r) {
    auto& g = r->r64;
    g.rax = c.Rax, g.rbx = c.Rbx, g.rcx = c.Rcx, g.rdx = c.Rdx, g.rsi = c.Rsi, g.rdi = c.Rdi, g.rbp = c.Rbp;
    g.rsp = c.Rsp, g.r8 = c.R8, g.r9 = c.R9, g.r10 = c.R10, g.r11 = c.R11, g.r12 = c.R12, g.r13 = c.R13;
    g.r14 = c.R14, g.r15 = c.R15, g.rip = c.Rip;
}

inline void RegistersToContext(const dbeval32::REGISTERS& r, CONTEXT* c) {
    const auto& g = r.r64;
    c->Rax = g.rax, c->Rbx = g.rbx, c->Rcx = g.rcx, c->Rdx = g.rdx, c->Rsi = g.rsi, c->Rdi = g.rdi, c->Rbp = g.rbp;
    c->Rsp = g.rsp, c->R8 = g.r8, c->R9 = g.r9, c->R10 = g.r10, c->R11 = g.r11, c->R12 = g.r12, c->R13 = g.r13;
    c->R14 = g.r14, c->R15 = g.r15, c->Rip = g.rip;
}

// The walk's unwinding step answered by the system: one RtlVirtualUnwind through the entry at
// entryAddress of the own process.
inline int SystemRemoteUnwind(dbeval32::REGISTERS* context, std::uint64_t imageBase, std::uint64_t entryAddress,
                              const dbeval32::RunFunc*, std::uint8_t* flags) {
    alignas(16) CONTEXT c{};
    c.ContextFlags = CONTEXT_FULL;
    RegistersToContext(*context, &c);
    void* handlerData = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, c.Rip,
                     reinterpret_cast<PRUNTIME_FUNCTION>(static_cast<std::uintptr_t>(entryAddress)), &c, &handlerData,
                     &establisher, nullptr);
    ContextToRegisters(c, context);
    *flags = 0;
    return c.Rip != 0;
}
