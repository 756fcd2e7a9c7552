// The run-to-source handler.
#include "W64ProcRunToSrcHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

W64ProcRunToSrcHndlr::W64ProcRunToSrcHndlr(W64Proc& p, W64Thread* t)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_PROC_RUN_TOSRC), thread(t), proc(p) {
    doCallBack = true;
}

IThread* W64ProcRunToSrcHndlr::inThread() { return thread; }

EvHndlrState_t W64ProcRunToSrcHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64ProcRunToSrcHndlr::start()");
    if ((thread && thread->threadState() != DbkTState_STOPPED) || proc.anyEvaluatorsBusy()) {
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        return EvHndlrState_COMPLETED;
    }
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    EvHndlr* run = procHandlerMakers().newProcRunHndlr(proc, false, true);
    DbkRetVal runRv = run ? mgr.addHndlr(run) : DbkRetVal();
    if (run && runRv.isDeferred()) {
        pendingRunHndlr = run;
        mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
    } else {
        accessProtect();
        proc.setProcContinue(ContVal_CONTINUE, 0);
    }
    mgr.registerHndlr(DbgEv_WIN64_PROC_END, this, nullptr, nullptr, false);
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

void W64ProcRunToSrcHndlr::accessProtect() {
    proc.memProtMgr.osProtectAllSource();
    protecting = true;
    proc.getEvHndlrMgr().registerHndlr(DbgEv_WIN64_THREAD_AT_SOURCE, this, thread, nullptr, false);
}

void W64ProcRunToSrcHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    switch (ev->eventCode) {
        case DbgEv_HNDLR_COMPLETION:
            dbkAssert(ev->data.completedHndlr.hndlr == pendingRunHndlr);
            pendingRunHndlr = nullptr;
            accessProtect();
            proc.setProcContinue(ContVal_CONTINUE, 0);
            break;
        case DbgEv_WIN64_THREAD_AT_SOURCE:
            finish();
            proc.setProcContinue(ContVal_NO_CONTINUE, 0);
            break;
        case DbgEv_WIN64_PROC_END:
            // The process ended before any thread reached source: the client's call completes.
            finish();
            break;
        default: dbkAssert(!"W64ProcRunToSrcHndlr: unexpected event"); break;
    }
}

void W64ProcRunToSrcHndlr::endAtStop() {
    if (state != EvHndlrState_ACTIVE || pendingRunHndlr) return;
    if (dbkDebugEnabled) dbkOds("W64ProcRunToSrcHndlr: the process stopped before reaching source");
    finish();
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    mgr.unlinkCompletedHndlr(this);
    mgr.addCompletionEvent(this);
}

void W64ProcRunToSrcHndlr::finish() {
    state = EvHndlrState_COMPLETED;
    if (protecting) {
        protecting = false;
        proc.memProtMgr.unprotectAll();
    }
}

void W64ProcRunToSrcHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64ProcRunToSrcHndlr::cancel");
    if (protecting && proc.procState() == DbkPState_MAPPED) {
        protecting = false;
        proc.memProtMgr.unprotectAll();
    }
    state = EvHndlrState_CANCELLED;
}

}  // namespace w64
