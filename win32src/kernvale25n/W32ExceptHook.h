// The native process's exception routine belongs to the exception handling of the back end, which
// plugs its routine in here. Until it does, an exception event traces
// "DBK not implemented: W32Proc::HandleExcept" and is left unhandled, so the process stops there.
#pragma once

#include "NatProc.h"

namespace kvn {

class W32Proc;
struct DbgEvent;

struct W32ExceptHooks {
    // Answers 1 handled (the event is continued with *contVal), 2 reduced to other handlers, or 0
    // not handled.
    int (*handleExcept)(W32Proc& proc, DbgEvent& ev, ContVal_t* contVal) = nullptr;
};

// The hooks in force; tests and the exception handling fill them.
W32ExceptHooks& w32ExceptHooks();

}  // namespace kvn
