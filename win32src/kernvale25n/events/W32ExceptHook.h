// What the native process's exception routine reaches outside itself: the function-call handler
// and the exception-event breakpoint (the event-path breakpoints' own by default), and
// the system's own DbgBreakPoint. Tests may also put their own routine in place of the process's.
#pragma once

#include <cstdint>

#include "FCallHndlr.h"
#include "NatProc.h"
#include "W32XEvBkPt.h"

namespace kvn {

class W32Proc;
class W32Thread;
struct DbgEvent;

struct W32ExceptHooks {
    // In place of the process's routine when set: answers 1 handled (the event is continued with
    // *contVal), 2 reduced to other handlers, or 0 not handled.
    int (*handleExcept)(W32Proc& proc, DbgEvent& ev, ContVal_t* contVal) = nullptr;
    // Whether a function call of the debuggee for an evaluation is in progress.
    bool (*fCallRunning)(W32Proc& proc) = fCallHndlrRunning;
    // The call is aborted and the event reduced to its handler (AT_BKPT).
    void (*fCallAbort)(W32Proc& proc, DbgEvent& ev, W32Thread& thread) = fCallHndlrAbort;
    // Ruling of an enabled, verified exception-event breakpoint on a run-time exception: true with
    // the continue value set, false when the process has no such breakpoint.
    bool (*xEvBkPtHit)(W32Proc& proc, DbgEvent& ev, W32Thread& thread, ContVal_t* contVal) = w32XEvBkPtHit;
    // The address of DbgBreakPoint in the system's ntdll (it is the same in every process); 0
    // when unknown. Unset, the kernel's own process is asked.
    uint32_t (*systemBreakAddr)() = nullptr;
};

// The hooks in force; tests and the event-path breakpoints fill them.
W32ExceptHooks& w32ExceptHooks();

}  // namespace kvn
