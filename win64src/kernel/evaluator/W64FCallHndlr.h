// The end of a function call that the evaluator makes inside the debuggee: the thread comes back
// to the call site, or to the catch address when the callee raised, and the waiting evaluation
// learns whether the call went through.
#pragma once

#include <cstdint>

#include "FCallSite.h"
#include "W64EvHndlr.h"

class Eval32Hndlr;

namespace w64 {

class W64Proc;

class W64FCallHndlr : public W64EvHndlr, public FCallSite {
public:
    enum CompleteType { CT_ABORT = 0, CT_NORMAL = 1, CT_EXCEPT = 2 };

    // callSiteAddr: the return address of the call; catchAddr: where the thread arrives when the
    // callee raises, 0 when none; waitingHndlr: the evaluation that waits for the call, or null.
    W64FCallHndlr(W64Proc& proc, IThread& thread, uint64_t callSiteAddr, uint64_t catchAddr, Eval32Hndlr* waitingHndlr);

    EvHndlrState_t start(DbkRetVal& rv) override;
    void advance(DbgEvent* ev) override;
    void cancel() override;
    IThread* inThread() override { return &thread; }
    uint64_t getCallSiteAddr() override { return callSiteAddr; }
    // Leaves the call's result registers, tells the waiting evaluation and the process how the
    // call ended, and completes.
    void callComplete(CompleteType how);

    W64Proc& lproc;
    IThread& thread;
    uint64_t callSiteAddr;
    uint64_t catchAddr;
    Eval32Hndlr* waitingHndlr;
    EvHndlr* runHndlr = nullptr;
};

}  // namespace w64
