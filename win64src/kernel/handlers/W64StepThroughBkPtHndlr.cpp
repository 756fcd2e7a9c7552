// The step-through-breakpoint handler.
#include "W64StepThroughBkPtHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

W64StepThroughBkPtHndlr::W64StepThroughBkPtHndlr(W64Proc& p, W64Thread& t, uint64_t addr)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_STEP_THROUGH_BKPT), bkPtAddr(addr), proc(p), thread(t) {}

IThread* W64StepThroughBkPtHndlr::inThread() { return &thread; }

EvHndlrState_t W64StepThroughBkPtHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W64StepThroughBkPtHndlr::start( 0x%x tId %d )", unsigned(bkPtAddr), int(thread.osThreadId()));
    dbkAssert(thread.threadState() == DbkTState_STOPPED);
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    ExecBkPt* bkPt = mgr.findBkPt(BkPtAddr(bkPtAddr));
    dbkAssert(bkPt);
    if (!bkPt || !bkPt->isSet()) {
        if (dbkDebugEnabled) dbkOds("attempt to step over a pulled bkpt");
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        return EvHndlrState_COMPLETED;
    }
    mgr.registerHndlr(DbgEv_WIN64_THREAD_INSTR_STEP, this, &thread, nullptr, false);
    bkPt->toggleSet(false, proc);
    thread.setThreadContinuation(true, true);
    proc.setProcContinue(ContVal_WAITING, int32_t(thread.osThreadId()));
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

bool W64StepThroughBkPtHndlr::reinsert() {
    ExecBkPt* bkPt = proc.getEvHndlrMgr().findBkPt(BkPtAddr(bkPtAddr));
    if (!bkPt) return false;
    bkPt->toggleSet(true, proc);
    return true;
}

void W64StepThroughBkPtHndlr::advance(DbgEvent* ev) {
    dbkAssert(ev->eventCode == DbgEv_WIN64_THREAD_INSTR_STEP);
    _stepped = true;
    // A breakpoint deleted while its thread stepped over it stays out, and nothing holds the
    // other threads back any more.
    if (!reinsert()) proc.setProcContinue(ContVal_CONTINUE, 0);
    thread.setThreadContinuation(false, true);
    state = EvHndlrState_COMPLETED;
}

void W64StepThroughBkPtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64StepThroughBkPtHndlr::cancel()");
    // The thread stopped before it left the breakpoint: the breakpoint must not stay pulled.
    reinsert();
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
