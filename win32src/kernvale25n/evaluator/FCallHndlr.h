// The handler that runs the functions an evaluation calls inside the debuggee: each call starts in
// the evaluator's thread at the safe-call routine with every thread running, and returns to the
// loader's breakpoint address, where the handler wakes the evaluator thread. It runs the next call
// the evaluator asks for without a stop in between, and when the evaluation is over its completion
// record carries the evaluation's result to the client.
#pragma once

#include <cstdint>

#include "EvHndlr.h"

namespace kvn {

class AddrBreakHndlr;
class NatEval32;
class W32Proc;
class W32Thread;
struct W32LifeHooks;

class FCallHndlr : public EvHndlr {
public:
    // Plants the return breakpoint at retAddr for the evaluator's thread.
    FCallHndlr(W32Proc* proc, uint32_t retAddr, NatEval32* eval);
    ~FCallHndlr() override;

    NatThread* inThread() override;
    int advance(DbgEvent& ev) override;
    void cancel() override;
    EvHndlrState_t start(DbkRetVal* ret) override;
    AddrBreakHndlr* returnBreak() override { return retAbh; }

    // Sends the evaluator thread to the address it asked to call and lets every thread run; the
    // answer of the context's write-back.
    bool runFunc();
    // The debuggee has ended during the call: the evaluator thread is released and the evaluation
    // completes with EVAL_FAILED.
    void procGone();
    // The call returned to retAddr in the evaluator's thread.
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    uint32_t retAddr;
    NatEval32* eval;
    AddrBreakHndlr* retAbh = nullptr;

private:
    W32Proc& proc();
    // The evaluation is over: the result goes into the completion record.
    void fillCompletion();
    void removeReturnBreak();
    // Wakes the evaluator thread with every call it waits in aborted, then completes with err.
    void endAborted(uint32_t err);
    // The evaluator's thread when the handler was made: it is the thread the calls run in, also
    // after its exit has cleared the evaluator's own record of it.
    W32Thread* callThread = nullptr;
};

// Whether an evaluation's function call runs in the process, and the end of one that cannot run
// on: its thread is treated as returned (the event reduced to the handler as AT_BKPT).
bool fCallHndlrRunning(W32Proc& proc);
// Fills the life events' hook through which a call's handler learns that its debuggee has ended.
void fillFCallLifeHook(W32LifeHooks& hooks);
void fCallHndlrAbort(W32Proc& proc, DbgEvent& ev, W32Thread& thread);

}  // namespace kvn
