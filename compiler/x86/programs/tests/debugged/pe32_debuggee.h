#pragma once
// A compiled PE32 program as a debugger sees it in unicorn: the image mapped in the fake 32-bit
// debuggee with its kernel32 imports bound to hooks (as the program loader binds them), one
// thread stopped at its entry, breakpoints placed as int3 bytes, runs to the next breakpoint or the
// end, the thread's registers and the process's memory, and calls into the debuggee made as the
// native kernel's safe-call routine makes them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fakew32 {
class FakeW32Memory;
class FakeW32Cpu;
}  // namespace fakew32

struct Pe32Registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0, eip = 0, eflags = 0;
};

class Pe32Debuggee {
public:
    enum class Stop { BREAKPOINT, EXITED, FAULT };

    Pe32Debuggee();
    ~Pe32Debuggee();
    Pe32Debuggee(const Pe32Debuggee&) = delete;
    Pe32Debuggee& operator=(const Pe32Debuggee&) = delete;

    // Maps the image at its preferred base (or at base) and stops its thread at the entry point;
    // false with error set when it does not map.
    bool Load(const std::vector<std::uint8_t>& image, std::uint32_t base = 0);

    // An int3 at the address; the original byte goes back when the breakpoint is cleared.
    bool SetBreakpoint(std::uint32_t address);
    void ClearBreakpoint(std::uint32_t address);
    // Runs from the thread's EIP to the next breakpoint (EIP then on it), the program's end or a
    // fault (error says which). A run off a breakpoint executes the breakpoint's own instruction.
    Stop Run(std::uint64_t budget = 400'000'000);

    Pe32Registers Registers() const { return registers_; }
    void SetRegisters(const Pe32Registers& registers) { registers_ = registers; }
    // The debugger's reads and writes: the bytes moved, a short count at the first refused page.
    // Reads show the original bytes under breakpoints.
    std::size_t Read(std::uint32_t address, void* buffer, std::size_t size) const;
    std::size_t Write(std::uint32_t address, const void* buffer, std::size_t size);

    // A call into the debuggee as the native kernel's safe-call routine makes it, from the current
    // registers: EBX the routine, ESI the number of argument words at EDI (pushed so that the first
    // lies on top), EAX, EDX and ECX passed on, EBP the address returned to. The routine runs on
    // the thread's stack below ESP; afterwards EAX and EDX are its own, ECX is 0, ESP is as before
    // and EIP is the return address. False when it faults or does not return.
    bool Call(std::uint64_t budget = 40'000'000);
    // The address a call returns to; the run stops there as at a breakpoint.
    std::uint32_t CallReturnAddress() const { return callReturn_; }
    // A range of debuggee memory for the debugger's own use (the evaluator's stack space).
    std::uint32_t ScratchTop() const;

    std::uint32_t imageBase = 0;
    std::uint32_t entryPoint = 0;
    std::string output;  // what the program wrote to its standard output
    bool exited = false;
    std::uint32_t exitCode = 0;
    std::string error;

private:
    struct Hooks;
    // Runs to an int3 or a fault; answers whether an int3 not of a hook stopped it (at EIP - 1).
    Stop RunToBreak(std::uint64_t budget, std::uint32_t stopAt);
    void LoadCpu();
    void UnloadCpu();

    std::unique_ptr<fakew32::FakeW32Memory> memory_;
    std::unique_ptr<fakew32::FakeW32Cpu> cpu_;
    std::unique_ptr<Hooks> hooks_;
    std::map<std::uint32_t, std::uint8_t> breakpoints_;  // address -> the byte under the int3
    Pe32Registers registers_;
    std::uint32_t callReturn_ = 0;
};
