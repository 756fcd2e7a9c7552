// What the Win64 process needs of each of its threads at every stop and every continue, beyond
// what the event mapping needs. The Win64 thread object implements it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "W64EventOwners.h"
#include "W64OSEvent.h"

namespace w64 {

class W64ProcThread : public W64EventThread {
public:
    // Loads the registers that came with the debug event into the thread's context, which then
    // holds valid general registers.
    virtual void loadContext(const CONTEXT& regs) = 0;
    // The process has stopped with this event; the reporting thread takes the event's registers,
    // the others stop in sympathy.
    virtual void markStopped(W64OSEvent* ev) = 0;
    // Sends the thread's continuation (and changed registers) to the server, then returns the
    // continuation to no single step, exception handled.
    virtual void applyContParm() = 0;
    // The inserted breakpoint the thread stopped on, 0 when none.
    virtual uint64_t execBkPtAddr() = 0;
    virtual void clearLastEvReported() = 0;

protected:
    ~W64ProcThread() = default;
};

}  // namespace w64
