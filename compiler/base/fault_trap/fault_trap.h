// The x86 library's trap for processor faults inside the compiler: an access violation or any
// other hardware or system exception raised while a guarded piece of work runs becomes the
// internal-error diagnostic, and the work ends as after any fatal error, instead of the host
// going down. Every UnwindProtect runs its routine under the trap; the Win64 library has none.
#pragma once

#include <cstdint>

// The trap's state: 0 armed, 1 reporting a fault, 2 and 3 leaving after a further fault. Every
// UnwindProtect arms it again.
extern std::int32_t faultTrapState;

// What the trap makes of one exception.
enum FaultTrapAnswer : int {
    kFaultContinueExecution = 0,  // resume where the exception was raised
    kFaultContinueSearch = 1,     // not the trap's: the next handler decides
    kFaultReport = 2,             // report the internal error at the location, end with its code
    kFaultLeave = 3,              // end the guarded work at once with code 3
};

// The internal error's location text ("AV%p-%c%p-" or "GPF%08X-%08X-") and number.
struct FaultTrapReport {
    char location[48];
    std::int32_t number;
};

// The exception-record fields the decision reads.
constexpr std::uint32_t kFaultNonContinuable = 0x01;
constexpr std::uint32_t kFaultUnwinding = 0x02;
constexpr std::uint32_t kFaultExitUnwind = 0x04;
constexpr std::uint32_t kFaultAccessViolation = 0xC0000005;

// Decides over one exception (code, flags, faulting instruction, the first two parameters) and
// moves the state on; report is written for kFaultReport.
int DecideFault(std::uint32_t code, std::uint32_t flags, std::uint64_t address, const std::uint64_t parameters[2],
                FaultTrapReport* report);

// Runs fn(arg) under the trap (the x86 library) or as it is (the Win64 library): fn's result, the
// code of a fatal error it raised, 1 after a fault it reported, 3 after a fault while reporting.
// The abandoned frames between the fault and this call are not destroyed.
int RunFaultTrapped(int (*fn)(void*), void* arg);
