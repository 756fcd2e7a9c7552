// A thread's step of one machine instruction, into calls: the thread runs under the trace flag (or
// steps alone over the breakpoint it stands on) while the other stopped threads run, and stops
// after the one instruction.
#pragma once

#include "EvHndlr.h"

namespace kvn {

class W32Proc;
class W32Thread;

class InstrStepIntoHndlr : public EvHndlr {
public:
    InstrStepIntoHndlr(W32Proc* proc, W32Thread* thread);
    NatThread* inThread() override;
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    W32Thread* thread;
};

}  // namespace kvn
