// The instruction-step handler.
#include "W64InstrStepIntoHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"
#include "W64ProcRunHndlr.h"

namespace w64 {

// Executes a single instruction by one of two routes and completes when that route's event
// arrives. start arms exactly one wait: for the completion of a nested run handler that steps off
// a breakpoint, or for the thread's own step event. advance clears the matching flag, reports the
// stop if a callback was asked for, and completes; cancel ends the step early and leaves a mark
// for whoever started it.
W64InstrStepIntoHndlr::W64InstrStepIntoHndlr(W64Proc& p, W64Thread& t, bool callBack)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_INSTR_STEP_INTO), proc(p), thread(t) {
    doCallBack = callBack;
}

IThread* W64InstrStepIntoHndlr::inThread() { return &thread; }

EvHndlrState_t W64InstrStepIntoHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64InstrStepIntoHndlr::start( tId %d )", int(thread.osThreadId()));
    dbkAssert(thread.threadState() == DbkTState_STOPPED);
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    if (&thread == proc.reportingThread()) {
        // Standing on an inserted breakpoint, the step off it executes the covered instruction:
        // that is this step.
        auto* run = new W64ProcRunHndlr(proc, false, true);
        // Only a deferred answer promises a completion to wait for. Any other leaves
        // waitingForRunHndlr false, and the plain single step below is used.
        if (mgr.addHndlr(run).isDeferred()) {
            pendingRunHndlr = run;
            // The run handler is the datum, so completions of other handlers do not match this
            // registration.
            mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
            waitingForRunHndlr = true;
        }
    }
    if (!waitingForRunHndlr) {
        // Only the stepping choice changes; whether the exception counts as handled is passed back
        // as it stood.
        thread.setThreadContinuation(true, thread.continueWithExcptHandled());
        mgr.registerHndlr(DbgEv_WIN64_THREAD_INSTR_STEP, this, &thread, nullptr, false);
        waitingForThreadInstrStep = true;
        proc.setProcContinue(ContVal_WAITING, int32_t(thread.osThreadId()));
    }
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

void W64InstrStepIntoHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    if (ev->eventCode == DbgEv_WIN64_THREAD_INSTR_STEP && waitingForThreadInstrStep) {
        dbkAssert(ev->iThread == &thread);
        waitingForThreadInstrStep = false;
    } else if (ev->eventCode == DbgEv_HNDLR_COMPLETION && waitingForRunHndlr &&
               ev->data.completedHndlr.hndlr == pendingRunHndlr) {
        waitingForRunHndlr = false;
        pendingRunHndlr = nullptr;
    } else {
        dbkAssert(!"W64InstrStepIntoHndlr: unexpected event");
        return;
    }
    if (waitingForThreadInstrStep || waitingForRunHndlr) {
        proc.setProcContinue(ContVal_CONTINUE, 0);
        return;
    }
    // Without a callback neither a stop nor a continuation is proposed: a handler that nested this
    // step, such as W64InstrStepOverHndlr, decides that when it sees the completion.
    if (doCallBack) {
        thread.changeWhyStopped(DbkTStop_STEP_DONE);
        proc.setProcContinue(ContVal_NO_CONTINUE, 0);
    }
    state = EvHndlrState_COMPLETED;
}

void W64InstrStepIntoHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64InstrStepIntoHndlr::cancel()");
    // W64InstrStepOverHndlr reads this mark on completion, to end without reporting a second stop.
    _wasCancelled = true;
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
