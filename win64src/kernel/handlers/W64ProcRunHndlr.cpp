// The run handler.
#include "W64ProcRunHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"
#include "W64StepThroughBkPtHndlr.h"

namespace w64 {

W64ProcRunHndlr::W64ProcRunHndlr(W64Proc& p, bool callBack, bool onlyStepOver)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_PROC_RUN), proc(p), onlyStepOverBkPt(onlyStepOver) {
    doCallBack = callBack;
}

EvHndlrState_t W64ProcRunHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64ProcRunHndlr::start() onlyStepOverBkPt %d", int(onlyStepOverBkPt));
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    W64Thread* reporting = proc.reportingThread();
    uint64_t at = reporting ? reporting->execBkPtAddr() : 0;
    if (at != 0 && mgr.findBkPt(BkPtAddr(at))) {
        if (dbkDebugEnabled)
            dbkOds("adding stepThroughBkPt at 0x%x for tid %d", unsigned(at), int(reporting->osThreadId()));
        auto* h = new W64StepThroughBkPtHndlr(proc, *reporting, at);
        DbkRetVal stepRv = mgr.addHndlr(h);
        if (stepRv.isDeferred()) {
            stepThrough = h;
            mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, reporting, h, false);
            rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
            return EvHndlrState_ACTIVE;
        }
    }
    if (dbkDebugEnabled) dbkOds("stepThroughHndlr not needed, continuing");
    if (!onlyStepOverBkPt) proc.setProcContinue(ContVal_CONTINUE, 0);
    rv = DbkRetVal();
    return EvHndlrState_COMPLETED;
}

void W64ProcRunHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    dbkAssert(ev->eventCode == DbgEv_HNDLR_COMPLETION && ev->data.completedHndlr.hndlr == stepThrough);
    // A step off the breakpoint that ended without the step (its thread stopped for another
    // reason, which the process reports) must not resume the process behind that stop.
    bool stepped = stepThrough && static_cast<W64StepThroughBkPtHndlr*>(stepThrough)->stepped();
    stepThrough = nullptr;
    if (!onlyStepOverBkPt && stepped) proc.setProcContinue(ContVal_CONTINUE, 0);
    state = EvHndlrState_COMPLETED;
}

void W64ProcRunHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64ProcRunHndlr::cancel()");
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
