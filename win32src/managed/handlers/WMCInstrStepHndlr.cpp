#include "WMCInstrStepHndlr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IProc.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

WMCInstrStepHndlr::WMCInstrStepHndlr(IProc* proc, WMCProcServices* svc, WMCThread* t, bool reportCompletion, bool into,
                                     bool source)
    : WMCEvHndlr(proc, svc, EvHndlrOp_INSTR_STEP),
      thread(t),
      stepInto(into),
      startAddr(t->currentAddr()),
      sourceStepper(source ? 1 : 0) {
    doCallBack = reportCompletion;
}

IThread* WMCInstrStepHndlr::inThread() { return thread; }

EvHndlrState_t WMCInstrStepHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCInstrStepHndlr::start( tId %d ) isSrc %d", int(thread->osThreadId()), int(sourceStepper));
    if (thread->IThread::threadState() != DbkTState_STOPPED) {
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
        return refuse(EvHndlrState_CANCELLED);
    }
    stepperId = thread->getStepper(sourceStepper != 0);
    if (!stepperId) {
        // The server made no stepper: there is nothing to wait for.
        rv = DbkRetVal(DbkErr_STEP_CANCELED, false);
        return refuse(EvHndlrState_CANCELLED);
    }
    services->addPendingStepper(stepperId, thread, stepInto, ilLow, ilHigh);
    WMCEvHndlrMgr* mgr = services->handlerManager();
    mgr->registerHndlr(DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED, this, thread,
                       reinterpret_cast<void*>(uintptr_t(uint32_t(stepperId))), false);
    mgr->registerHndlr(DbgEv_EXEC_BKPT, this, thread, nullptr, false);
    mgr->registerHndlr(DbgEv_WMC_BREAK_OP, this, thread, nullptr, false);
    services->setProcContinue(ContVal_CONTINUE, stepperId);
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return state = EvHndlrState_ACTIVE;
}

void WMCInstrStepHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    DBK_ENTRY_TRACE(scope);
    // The context is read while the thread stands where the event left it.
    thread->currentAddr();
    if (dbkDebugEnabled)
        scope.trace("WMCStepInstrHndlr::advance(%s) tId %d threadInstrStep %d", evCodeName(ev->eventCode),
                    int(thread->osThreadId()), int(thread->waitingForThreadInstrStep));
    if (ev->eventCode == DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED) {
        if (dbkDebugEnabled) dbkOds("WMCInstrStepHndlr stepper %d reason %d", int(ev->data[0]), int(ev->data[1]));
        thread->releaseStepper(stepperId);
        services->clearPendingStepper(stepperId);
        if (ev->data[1] == wmcStepReasonExitOrError) endedByExitOrErr = true;
        if (doCallBack) {
            thread->changeWhyStopped(DbkTStop_STEP_DONE);
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
        }
    } else {
        // A breakpoint where the step started was hit before the step ran: the thread goes on.
        bool atStart = ev->eventCode == DbgEv_EXEC_BKPT && ev->data[1] == startAddr.u.wmcil.modId &&
                       ev->data[2] == startAddr.u.wmcil.funcTok && ev->data[3] == startAddr.u.wmcil.off;
        if (dbkDebugEnabled) dbkOds("instrStep completed by breakpoint atStart %d", int(atStart));
        if (atStart)
            services->setProcContinue(ContVal_CONTINUE, 0);
        else
            endedByBkPt = true;
    }
    state = EvHndlrState_COMPLETED;
}
