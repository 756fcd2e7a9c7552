// A thread's step of one machine instruction over calls: a call, or a string instruction repeated
// under "rep", "repz" or "repnz", is run as a whole up to a temporary breakpoint after it (for a
// call, only the activation whose stack pointer is back where it was stops there); every other
// instruction is single-stepped under the trace flag.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

namespace kvn {

class AddrBreakHndlr;
class W32Proc;
class W32Thread;

class InstrStepOverHndlr : public EvHndlr {
public:
    InstrStepOverHndlr(W32Proc* proc, W32Thread* thread);
    NatThread* inThread() override;
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;

    W32Thread* thread;
    uint32_t target = 0;    // where the step ends; 0 while single-stepping
    uint32_t savedEsp = 0;  // the stack pointer at a call stepped over; 0 otherwise
    AddrBreakHndlr* embeddedAbh = nullptr;
    AddrBreakHndlr* targetAbh = nullptr;
    uint32_t startEsp = 0;  // the stack pointer before the covered instruction ran

private:
    // The instruction at addr, when it is a call, sets target after it and keeps esp, the stack
    // pointer before the call.
    void takeCallAt(uint32_t addr, uint32_t esp);
    void plantTarget();
    // Hands the run of the threads to the run coordinator.
    void letThreadsRun();
    void stepDone(NatThread* t);
    void removeTarget();
};

}  // namespace kvn
