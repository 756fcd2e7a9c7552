// The structured-exception guard: a vectored handler that, while a guard runs on the faulting
// thread, sends the thread to a landing function that jumps back to the guard.
#include "PcsFaultGuard.h"

#include <windows.h>

namespace {

struct PcsGuardFrame {
    void* jump[5];
    PcsGuardFrame* outer;
};

thread_local PcsGuardFrame* pcsGuardTop = nullptr;

[[noreturn]] void pcsGuardLand() { __builtin_longjmp(pcsGuardTop->jump, 1); }

// Faults of the code the guard runs; notices (debug output) and the exceptions C++ code throws
// and catches itself are no errors and pass, and a stack overflow leaves no stack to land on.
bool pcsGuardIsFault(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u && code != EXCEPTION_STACK_OVERFLOW; }

LONG CALLBACK pcsGuardHandler(EXCEPTION_POINTERS* info) {
    if (!pcsGuardTop || !pcsGuardIsFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* ctx = info->ContextRecord;
    // The landing runs below the faulting frames, entered as if called: an aligned stack less the
    // return address.
#if defined(__x86_64__)
    DWORD64 sp = (ctx->Rsp - 512) & ~DWORD64(15);
    ctx->Rsp = sp - 8;
    ctx->Rip = DWORD64(reinterpret_cast<uintptr_t>(&pcsGuardLand));
#else
    DWORD sp = (ctx->Esp - 512) & ~DWORD(15);
    ctx->Esp = sp - 4;
    ctx->Eip = DWORD(reinterpret_cast<uintptr_t>(&pcsGuardLand));
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

__attribute__((noinline)) bool pcsRunGuarded(void (*body)(void*), void* context) {
    // The guard ends however body leaves: returning, jumped back to after a fault, or by a C++
    // exception passing through.
    struct Scope {
        PcsGuardFrame frame{};
        PVOID handler = nullptr;
        Scope() {
            frame.outer = pcsGuardTop;
            handler = AddVectoredExceptionHandler(1, pcsGuardHandler);
        }
        ~Scope() {
            pcsGuardTop = frame.outer;
            if (handler) RemoveVectoredExceptionHandler(handler);
        }
    } scope;
    // Lives across the jump back, so it stays in memory.
    volatile bool completed = false;
    if (__builtin_setjmp(scope.frame.jump) == 0) {
        pcsGuardTop = &scope.frame;
        body(context);
        completed = true;
    }
    return completed;
}
