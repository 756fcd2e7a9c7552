// The process stop handler.
#include "W64ProcStopHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// The signal number the process gives the int3 of a requested stop.
constexpr int32_t stopSignal = 204;

}  // namespace

W64ProcStopHndlr::W64ProcStopHndlr(W64Proc& p, bool callBack) : W64EvHndlr(&p, EvHndlrOp_WIN64_PROC_STOP), proc(p) {
    doCallBack = callBack;
}

EvHndlrState_t W64ProcStopHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64ProcStopHndlr::start()");
    if (proc.procState() == DbkPState_MAPPED && proc.pCntrl().cmdStopProc(proc._dbkProcId)) {
        proc.getEvHndlrMgr().registerHndlr(DbgEv_WIN64_SIGNAL, this, nullptr, nullptr, false);
        // The break-in's int3 now becomes the signal that ends this stop, not a fault.
        proc.stopRequested();
        rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
        state = EvHndlrState_ACTIVE;
        return EvHndlrState_ACTIVE;
    }
    rv = DbkRetVal();
    state = EvHndlrState_COMPLETED;
    return EvHndlrState_COMPLETED;
}

void W64ProcStopHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    dbkAssert(ev->eventCode == DbgEv_WIN64_SIGNAL);
    if (ev->data.stopSig.sigNum == stopSignal) ev->markInternal();
    proc.setProcContinue(ContVal_NO_CONTINUE, 0);
    // The steps, returns and calls of the other threads end with the stop; the reporting thread's
    // end when the process applies the stop.
    IThread* reporting = proc.reportingThread();
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    IListIter<IThread> it(proc.threads);
    while (IThread* t = it.next())
        if (t != reporting) mgr.markThreadHndlrsComplete(t);
    state = EvHndlrState_COMPLETED;
}

void W64ProcStopHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64ProcStopHndlr::cancel()");
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
