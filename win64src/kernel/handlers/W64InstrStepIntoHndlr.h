// One machine instruction of one thread: a single step of that thread alone, or, when the thread
// stands on an inserted breakpoint, the step off the breakpoint, which executes the instruction
// the int3 covers.
#pragma once

#include "W64EvHndlr.h"

namespace w64 {

class W64Proc;
class W64ProcRunHndlr;
class W64Thread;

class W64InstrStepIntoHndlr : public W64EvHndlr {
public:
    W64InstrStepIntoHndlr(W64Proc& proc, W64Thread& thread, bool doCallBack);
    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override;

    // Whether the step ended by a stop of its thread for another reason instead of its own event.
    bool wasCancelled() const { return _wasCancelled; }

    W64Proc& proc;
    W64Thread& thread;
    W64ProcRunHndlr* pendingRunHndlr = nullptr;
    bool waitingForThreadInstrStep = false;
    bool waitingForRunHndlr = false;

private:
    bool _wasCancelled = false;
};

}  // namespace w64
