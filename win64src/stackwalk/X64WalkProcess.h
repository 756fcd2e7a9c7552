// What the x64 stack walker needs of the process it walks: debuggee memory, the module that
// holds an address with its exception directory, names for addresses and a thread's registers.
#pragma once

#include <cstdint>

class IThread;

// The integer registers by their x64 numbers (rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 .. r15)
// and the instruction pointer: the part of a thread's CONTEXT that unwinding reads and changes.
struct X64Regs {
    enum : int { rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15 };
    uint64_t r[16] = {};
    uint64_t rip = 0;
    uint64_t& sp() { return r[rsp]; }
};

// The module that contains an address, as far as unwinding is concerned.
struct X64UnwindImage {
    uint64_t base = 0;
    uint32_t exceptionDirRVA = 0;  // 0: the module has no exception directory
    int32_t nRunFuncs = 0;         // runtime-function entries in it
    bool isPE64 = true;            // false: the module is not a PE32+ image
};

class X64WalkProcess {
public:
    // Reads count bytes at address; answers the number of bytes read (0 when nothing is readable).
    virtual int32_t walkReadMem(uint64_t address, void* buf, int32_t count) = 0;
    // The module holding address; false when no module does.
    virtual bool walkImageAt(uint64_t address, X64UnwindImage& image) = 0;
    // The nearest symbol name of address written to buf; 0 when there is none.
    virtual int32_t walkNearestSymName(uint64_t address, char* buf, int32_t size) = 0;
    // The full path of the module holding address (its display name when it has no path), null
    // when no module holds it.
    virtual const char* walkModulePathAt(uint64_t address) = 0;
    // The registers of a stopped thread of this process; false when it is not a thread of the kind
    // the walker understands.
    virtual bool walkThreadRegs(IThread& thread, X64Regs& regs) = 0;

protected:
    ~X64WalkProcess() = default;
};
