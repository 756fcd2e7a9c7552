// A guard is a frame on a per-thread chain; the handler sends the faulting thread back to the
// innermost one. Nothing in the guard's own frame needs destruction across the jump.

#include "evaluator_fault_guard.h"

#include "diagnostics.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csetjmp>
#include <csignal>
#endif

std::int32_t flag_excpt_raised = 0;

int excpt_handler(void*) {
    flag_excpt_raised = 1;
    return 4;
}

namespace {

#ifdef _WIN32

struct GuardFrame {
    void* jump[5];
    GuardFrame* outer;
};

thread_local GuardFrame* guardTop = nullptr;

[[noreturn]] void GuardLand() { __builtin_longjmp(guardTop->jump, 1); }

// The processor's faults in the guarded code. Software exceptions (notices, any compiler's C++
// exceptions, a delay-load failure) pass: the handler sees them before the frames that may catch
// them. A stack overflow leaves no stack to land on.
bool IsFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_FLT_DENORMAL_OPERAND:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INEXACT_RESULT:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_FLT_STACK_CHECK:
        case EXCEPTION_FLT_UNDERFLOW: return true;
        default: return false;
    }
}

LONG CALLBACK GuardHandler(EXCEPTION_POINTERS* info) {
    if (!guardTop || !IsFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    if (excpt_handler(info) <= 0) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* ctx = info->ContextRecord;
    // The landing runs below the faulting frames, entered as if called.
#if defined(__x86_64__)
    DWORD64 sp = (ctx->Rsp - 512) & ~DWORD64(15);
    ctx->Rsp = sp - 8;
    ctx->Rip = DWORD64(reinterpret_cast<uintptr_t>(&GuardLand));
#else
    DWORD sp = (ctx->Esp - 512) & ~DWORD(15);
    ctx->Esp = sp - 4;
    ctx->Eip = DWORD(reinterpret_cast<uintptr_t>(&GuardLand));
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

#else

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* outer;
};

thread_local GuardFrame* guardTop = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void GuardHandler(int signal, siginfo_t* info, void*) {
    if (!guardTop) {
        // Not ours: the default action ends the process as the fault would have.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    excpt_handler(info);
    siglongjmp(guardTop->jump, 1);
}

#endif

}  // namespace

__attribute__((noinline)) bool RunFaultGuarded(void (*body)(void*), void* context) {
    GuardFrame frame{};
    frame.outer = guardTop;
    const int trapDepth = UnwindDepth();
#ifdef _WIN32
    PVOID handler = AddVectoredExceptionHandler(1, GuardHandler);
    volatile bool completed = false;
    if (__builtin_setjmp(frame.jump) == 0) {
        guardTop = &frame;
        // No exception crosses a guard: the host's frames lie above it.
        try {
            body(context);
            completed = true;
        } catch (...) {}
    }
    guardTop = frame.outer;
    if (handler) RemoveVectoredExceptionHandler(handler);
#else
    struct sigaction action {};
    action.sa_sigaction = GuardHandler;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    struct sigaction previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];
    for (std::size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
        sigaction(kFaultSignals[i], &action, &previous[i]);
    volatile bool completed = false;
    if (sigsetjmp(frame.jump, 1) == 0) {
        guardTop = &frame;
        // No exception crosses a guard: the host's frames lie above it.
        try {
            body(context);
            completed = true;
        } catch (...) {}
    }
    guardTop = frame.outer;
    for (std::size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
        sigaction(kFaultSignals[i], &previous[i], nullptr);
#endif
    // The traps the fault jumped over are gone.
    if (!completed) RestoreUnwindDepth(trapDepth);
    return completed;
}
