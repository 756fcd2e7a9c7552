// The x86 library's fault trap. The decision is one function over the exception's record; where
// the trap hears of a fault is the platform's: a handler linked into FS:[0] in the 32-bit build, a
// vectored handler in 64-bit Windows builds and signal handlers on other hosts. A handler never
// raises the fatal error inside the system's dispatcher: it resumes the faulting thread below the
// faulting frames at a landing routine, which jumps back to the trap's own frame, where the error
// is reported under the trap like any fatal error.

#include "fault_trap.h"

#include <cstdio>

#include "diagnostics.h"

std::int32_t faultTrapState = 0;

int DecideFault(std::uint32_t code, std::uint32_t flags, std::uint64_t address, const std::uint64_t parameters[2],
                FaultTrapReport* report) {
    if (flags & (kFaultUnwinding | kFaultExitUnwind)) return kFaultContinueSearch;
    // The run time's own notices resume, but only when they can be resumed.
    if ((code >> 16) == 0xC001) return (flags & kFaultNonContinuable) ? kFaultContinueSearch : kFaultContinueExecution;
    switch (faultTrapState) {
        case 0:
            faultTrapState = 1;
            if (code == kFaultAccessViolation) {
                bool write = parameters[0] != 0;
                std::snprintf(report->location, sizeof report->location, "AV%08llX-%c%08llX-",
                              static_cast<unsigned long long>(address), write ? 'W' : 'R',
                              static_cast<unsigned long long>(parameters[1]));
                report->number = write ? 1 : 0;
            } else {
                std::snprintf(report->location, sizeof report->location, "GPF%08X-%08llX-", code,
                              static_cast<unsigned long long>(address));
                report->number = 0;
            }
            return kFaultReport;
        case 1: faultTrapState = 2; return kFaultLeave;
        case 2: faultTrapState = 3; return kFaultLeave;
        default: return kFaultContinueSearch;
    }
}

namespace {

int CatchingUnwind(int (*fn)(void*), void* arg) {
    try {
        return fn(arg);
    } catch (const FatalUnwind& unwind) {
        return unwind.value;
    }
}

}  // namespace

#ifndef QX_TARGET_X86

int RunFaultTrapped(int (*fn)(void*), void* arg) { return CatchingUnwind(fn, arg); }

#else

#ifdef _WIN32
#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#include <ucontext.h>
#endif

namespace {

// One guarded call: where a fault lands, and what the handler decided.
struct TrapFrame {
#ifdef _WIN32
    void* jump[5];
#else
    sigjmp_buf jump;
#endif
    TrapFrame* outer;
    int answer;
    FaultTrapReport report;
};

thread_local TrapFrame* trapTop = nullptr;

// Exceptions a handler hears of before any frame could take them: only the system's error
// exceptions are faults (not a compiler's C++ exceptions, not notices), and a stack overflow
// leaves no stack to land on.
[[maybe_unused]] bool IsSystemError(std::uint32_t code) {
    return (code & 0xE0000000u) == 0xC0000000u && code != 0xC00000FDu;
}

#ifdef _WIN32

[[noreturn]] void TrapLand() { __builtin_longjmp(trapTop->jump, 1); }

// The handler's part on Windows: decides and, to leave, resumes the thread at the landing.
LONG Dispatch(EXCEPTION_RECORD* record, CONTEXT* ctx) {
    if (!trapTop) return EXCEPTION_CONTINUE_SEARCH;
    std::uint64_t parameters[2] = {};
    for (DWORD i = 0; i < 2 && i < record->NumberParameters; ++i) parameters[i] = record->ExceptionInformation[i];
    int answer = DecideFault(record->ExceptionCode, record->ExceptionFlags,
                             reinterpret_cast<std::uintptr_t>(record->ExceptionAddress), parameters, &trapTop->report);
    if (answer == kFaultContinueSearch) return EXCEPTION_CONTINUE_SEARCH;
    if (answer == kFaultContinueExecution) return EXCEPTION_CONTINUE_EXECUTION;
    trapTop->answer = answer;
    // The landing runs below the faulting frames, entered as if called.
#if defined(__x86_64__)
    DWORD64 sp = (ctx->Rsp - 512) & ~DWORD64(15);
    ctx->Rsp = sp - 8;
    ctx->Rip = DWORD64(reinterpret_cast<uintptr_t>(&TrapLand));
#else
    DWORD sp = (ctx->Esp - 512) & ~DWORD(15);
    ctx->Esp = sp - 4;
    ctx->Eip = DWORD(reinterpret_cast<uintptr_t>(&TrapLand));
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

#if defined(_WIN64)

LONG CALLBACK VectoredTrap(EXCEPTION_POINTERS* info) {
    if (!IsSystemError(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    return Dispatch(info->ExceptionRecord, info->ContextRecord);
}

struct Registration {
    PVOID handler;
    Registration() : handler(AddVectoredExceptionHandler(1, VectoredTrap)) {}
    ~Registration() {
        if (handler) RemoveVectoredExceptionHandler(handler);
    }
};

#else

// The thread's exception-handler chain: a record on this stack at FS:[0] while the call runs.
struct ChainRecord {
    ChainRecord* previous;
    void* handler;
};

extern "C" EXCEPTION_DISPOSITION __cdecl ChainedTrap(EXCEPTION_RECORD* record, void*, CONTEXT* ctx, void*) {
    return Dispatch(record, ctx) == EXCEPTION_CONTINUE_SEARCH ? ExceptionContinueSearch : ExceptionContinueExecution;
}

struct Registration {
    ChainRecord record;
    Registration() {
        ChainRecord* head;
        asm volatile("movl %%fs:0, %0" : "=r"(head));
        record.previous = head;
        record.handler = reinterpret_cast<void*>(&ChainedTrap);
        asm volatile("movl %0, %%fs:0" : : "r"(&record) : "memory");
    }
    ~Registration() { asm volatile("movl %0, %%fs:0" : : "r"(record.previous) : "memory"); }
};

#endif

#define TRAP_SETJMP(frame) __builtin_setjmp((frame).jump)

#else

constexpr int kTrapSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kTrapSignalCount = sizeof kTrapSignals / sizeof kTrapSignals[0];
thread_local struct sigaction* trapPrevious = nullptr;

// The system's exception code of each signal.
std::uint32_t CodeOfSignal(int signal) {
    switch (signal) {
        case SIGSEGV: return kFaultAccessViolation;
        case SIGBUS: return 0xC0000006u;  // in-page error
        case SIGFPE: return 0xC0000094u;  // integer division by zero
        default: return 0xC000001Du;      // illegal instruction
    }
}

void SignalTrap(int signal, siginfo_t* info, void* context) {
    std::uint64_t parameters[2] = {0, reinterpret_cast<std::uintptr_t>(info->si_addr)};
    std::uint64_t address = 0;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    address = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    // Bit 1 of the page-fault error code: the access was a write.
    parameters[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
    int answer =
        trapTop ? DecideFault(CodeOfSignal(signal), 0, address, parameters, &trapTop->report) : kFaultContinueSearch;
    if (answer == kFaultReport || answer == kFaultLeave) {
        trapTop->answer = answer;
        siglongjmp(trapTop->jump, 1);
    }
    // Not the trap's: the handler in force before it takes the fault when it happens again (on a
    // thread without a trap of its own, the default action ends the process as the fault would).
    if (!trapPrevious) {
        std::signal(signal, SIG_DFL);
        return;
    }
    for (int i = 0; i < kTrapSignalCount; ++i)
        if (kTrapSignals[i] == signal) sigaction(signal, &trapPrevious[i], nullptr);
}

struct Registration {
    struct sigaction previous[kTrapSignalCount];
    struct sigaction* outerPrevious;
    Registration() : outerPrevious(trapPrevious) {
        struct sigaction action {};
        action.sa_sigaction = SignalTrap;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < kTrapSignalCount; ++i) sigaction(kTrapSignals[i], &action, &previous[i]);
        trapPrevious = previous;
    }
    ~Registration() {
        for (int i = 0; i < kTrapSignalCount; ++i) sigaction(kTrapSignals[i], &previous[i], nullptr);
        trapPrevious = outerPrevious;
    }
};

#define TRAP_SETJMP(frame) sigsetjmp((frame).jump, 1)

#endif

// The report of a fault, under the trap: a fault while reporting lands here again.
__attribute__((noinline)) int ReportFault(TrapFrame& frame) {
    FaultTrapReport report = frame.report;
    return CatchingUnwind(
        [](void* r) -> int {
            const auto* report = static_cast<const FaultTrapReport*>(r);
            Fatal(kMsgInternalError, report->location, report->number);
            return 1;
        },
        &report);
}

}  // namespace

__attribute__((noinline)) int RunFaultTrapped(int (*fn)(void*), void* arg) {
    faultTrapState = 0;
    TrapFrame frame{};
    frame.outer = trapTop;
    const int depth = UnwindDepth();
    Registration registration;
    volatile int result = 0;
    volatile bool reporting = false;
    if (TRAP_SETJMP(frame) == 0) {
        trapTop = &frame;
        result = CatchingUnwind(fn, arg);
    } else {
        // Back from the landing: the traps the fault jumped over are gone.
        RestoreUnwindDepth(depth);
        if (frame.answer == kFaultReport && !reporting) {
            reporting = true;
            if (TRAP_SETJMP(frame) == 0)
                result = ReportFault(frame);
            else
                result = 3;
            RestoreUnwindDepth(depth);
        } else {
            result = 3;
        }
    }
    trapTop = frame.outer;
    return result;
}

#endif
