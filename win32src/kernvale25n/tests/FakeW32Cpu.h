// The processor of the fake debuggee: one thread's registers at a time in the unicorn emulator,
// run one instruction per step, with what the step met (int3, divide error, a page refused, a
// debug-register hit). Where unicorn is missing (the Windows builds) nothing executes.
#pragma once

#include <cstdint>

#include "FakeW32Memory.h"
#include "NatDebugApi.h"

namespace fakew32 {

// Segment selectors the fake's threads show.
constexpr uint32_t kFakeSegCs = 0x1B, kFakeSegData = 0x23, kFakeSegFs = 0x3B;

struct FakeStep {
    enum Kind { DONE, INT3, DIVIDE_ERROR, ACCESS_VIOLATION, OTHER_INTERRUPT, NO_ENGINE } kind = DONE;
    uint32_t faultAddress = 0;
    uint32_t faultKind = 0;  // 0 read, 1 write, 8 execute
    uint32_t drHits = 0;     // DR6 bits 0-3 of the data breakpoints the step hit
    uint32_t interrupt = 0;
};

class FakeW32Cpu {
public:
    explicit FakeW32Cpu(FakeW32Memory& memory);
    ~FakeW32Cpu();
    FakeW32Cpu(const FakeW32Cpu&) = delete;
    FakeW32Cpu& operator=(const FakeW32Cpu&) = delete;

    static bool available();
    // Puts a thread's whole context into the processor (the x87 and SSE state from the FXSAVE
    // area), its TEB behind FS, and its debug registers in force.
    void load(const kvn::W32Context& context, uint32_t teb);
    // Takes the processor's state back (debug registers stay as loaded).
    void unload(kvn::W32Context& context);
    FakeStep step();
    // Runs from EIP, unstepped, until an interrupt or a refused access stops it, or, when budget is
    // not 0, after that many instructions (DONE then). A fault's EIP is where the run stopped.
    FakeStep run(uint64_t budget = 0);
    uint32_t eip();

    struct Impl;

private:
    [[maybe_unused]] Impl* impl_;  // none without the emulator (the Windows builds)
};

}  // namespace fakew32
