// One server step of a managed thread: into or over a call, or (with an IL range) out of the
// current function. It takes one of the thread's server steppers, has the process issue the step
// when it continues and ends with the step's completion, or with a breakpoint or break the thread
// reaches first.
#pragma once

#include <cstdint>

#include "DbkProcAddr.h"
#include "WMCEvHndlr.h"

class WMCThread;

class WMCInstrStepHndlr : public WMCEvHndlr {
public:
    // reportCompletion: the step is the client's own (it completes the deferred call and stops the
    // thread with STEP_DONE); sourceStepper: the kind of server stepper to use.
    WMCInstrStepHndlr(IProc* proc, WMCProcServices* services, WMCThread* thread, bool reportCompletion, bool stepInto,
                      bool sourceStepper);

    // A non-empty IL range asks the server to step out of the current function.
    void setStepRange(int32_t low, int32_t high) {
        ilLow = low;
        ilHigh = high;
    }

    void cancel() override {}
    void advance(DbgEvent* ev) override;
    IThread* inThread() override;
    EvHndlrState_t start(DbkRetVal& rv) override;

    WMCThread* thread;
    int32_t stepperId = 0;
    bool stepInto;
    DbkProcAddr_t startAddr;
    int32_t ilLow = 0;
    int32_t ilHigh = 0;
    uint8_t sourceStepper;
    bool endedByBkPt = false;
    bool endedByExitOrErr = false;
};

// The server's reason for a step that ended because the thread left managed code or the step
// could not be issued.
constexpr uintptr_t wmcStepReasonExitOrError = 6;
