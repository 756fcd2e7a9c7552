#pragma once
// A 32-bit debuggee that really runs: the fake kernel's memory and a code area, both mapped into
// the unicorn x86 emulator in 32-bit mode. A call is run as the kernel runs one: ESI dwords of the
// block EDI points at are pushed onto the thread's stack below every reservation, then the return
// token from EBP, and the code EBX names runs with EAX, EDX and ECX until it returns to the token.
// A routine that returns gives ECX 0; one that faults, or does not return within the limit, gives
// ECX the access violation's code and EAX where it stopped.

#include <cstdint>
#include <string>
#include <vector>

#include "fake_kernel.h"

struct uc_struct;

class X86UnicornDebuggee final : public FakeKernel {
public:
    static constexpr std::uint32_t kCodeBase = 0x400000;
    static constexpr std::uint32_t kCodeSize = 0x10000;

    X86UnicornDebuggee();
    ~X86UnicornDebuggee();
    X86UnicornDebuggee(const X86UnicornDebuggee&) = delete;
    X86UnicornDebuggee& operator=(const X86UnicornDebuggee&) = delete;

    // Empty when the emulator is ready, else what went wrong.
    const std::string& Problem() const { return problem_; }
    // Puts code into the code area.
    void LoadCode(std::uint32_t address, const std::vector<std::uint8_t>& code);

    int callFunction(ADDRESS addr) override;

    // The dwords each call found on its stack above the return address, and the tokens handed back.
    std::vector<std::vector<std::uint32_t>> stacks;
    std::vector<ADDRESS> handedBack;
    std::uint64_t instructionLimit = 100000;

private:
    uc_struct* uc_ = nullptr;
    std::string problem_;
};
