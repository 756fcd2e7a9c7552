/*
 * Finishes the current function of a stopped managed thread by delegating to one WMCInstrStepHndlr
 * whose range covers the function's whole IL. start() finds the function at the thread's address,
 * gets its IL size and queues that step, then either refuses with an error in rv or goes active
 * with a deferred result. The step's completion event brings control to advance(), which records
 * why the thread stopped and completes this handler. pendingInstrStep ties the two halves
 * together.
 */
#include "WMCReturnFromFuncHndlr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IProc.h"
#include "WMCCodePos.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvent.h"
#include "WMCFunction.h"
#include "WMCInstrStepHndlr.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

WMCReturnFromFuncHndlr::WMCReturnFromFuncHndlr(IProc* proc, WMCProcServices* svc, WMCThread* t)
    : WMCEvHndlr(proc, svc, EvHndlrOp_RETURN_FROM_FUNC), thread(t) {
    doCallBack = true;
    startAddr.form = DAF_WMCIL;
}

IThread* WMCReturnFromFuncHndlr::inThread() { return thread; }

EvHndlrState_t WMCReturnFromFuncHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCReturnFromFuncHndlr::start( tId %d )", int(thread->osThreadId()));
    dbkAssert(thread->IThread::threadState() == DbkTState_STOPPED);
    startAddr = thread->currentAddr();
    if (dbkDebugEnabled) dbkOds("startAddr %s", wmcAddrStr(startAddr));
    if (dbkDebugEnabled) {
        char text[256] = {};
        uint32_t size = 0, flags = 0;
        services->decodeInstr(startAddr, &size, &flags, text, int32_t(sizeof text));
        dbkOds("instr->%s", text);
    }
    WMCFunction* f = findFunctionAt(services->defaultEvaluator(), startAddr);
    // Stays 0 when no function is found at the address or its native code cannot be loaded; both
    // cases end in the refusal below.
    int32_t ilSize = 0;
    if (f) {
        if (dbkDebugEnabled) dbkOds("func->%s tok 0x%x", f->name, unsigned(f->token));
        if (loadNativeCode(f)) ilSize = f->auxInfo->funcInfo->ilSize;
        if (dbkDebugEnabled) dbkOds("ilSize %d", int(ilSize));
    }
    if (ilSize <= 0) {
        rv = DbkRetVal(DbkErr_STEP_AT_NO_SOURCE, false);
        return refuse(EvHndlrState_COMPLETED);
    }
    DbkRetVal rc = waitOnInstrStep(ilSize);
    if (!rc.isDeferred()) {
        rv = rc;
        return refuse(EvHndlrState_COMPLETED);
    }
    // The function has not returned yet, so the caller gets a deferred result; the completed state
    // is set later by advance().
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return state = EvHndlrState_ACTIVE;
}

DbkRetVal WMCReturnFromFuncHndlr::waitOnInstrStep(int32_t ilSize) {
    auto* step = new WMCInstrStepHndlr(iProc, services, thread, false, false, true);
    // For a body of 40 IL bytes the range is 0 to 40, so a move to another line of the same
    // function is still inside it and does not end the step.
    step->setStepRange(0, ilSize);
    if (dbkDebugEnabled) dbkOds("WMCReturnFromFuncHndlr::waitOnInstrStep() hndlr 0x%x", unsigned(uintptr_t(step)));
    DbkRetVal rc = services->handlerManager()->addHndlr(step);
    // Without a server stepper the step fails with the refusal, without an assertion report.
    if (!rc.isDeferred()) return rc;
    pendingInstrStep = step;
    // Registered only once the step is accepted, with the step as the key, so that its completion
    // is delivered to advance().
    services->handlerManager()->registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, step, false);
    return rc;
}

void WMCReturnFromFuncHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("WMCReturnFromFuncHndlr::advance(%s) tId %d", evCodeName(ev->eventCode), int(thread->osThreadId()));
    DbkProcAddr_t here = thread->currentAddr();
    if (dbkDebugEnabled) dbkOds("thisAddr %s", wmcAddrStr(here));
    if (ev->eventCode == DbgEv_HNDLR_COMPLETION) {
        // The completion event carries the finished handler's pointer in data[0]. One that is not
        // the pending step is reported and leaves this handler active. Events of other kinds skip
        // this check and end the operation below.
        if (reinterpret_cast<WMCInstrStepHndlr*>(ev->data[0]) != pendingInstrStep) {
            dbkAssertFct("!\"unexpected hndlr completion\"", __FILE__, __LINE__);
            return;
        }
        if (dbkDebugEnabled) dbkOds(" completion of pending ISHndlr %p ", static_cast<void*>(pendingInstrStep));
        pendingInstrStep = nullptr;
    }
    thread->changeWhyStopped(DbkTStop_STEP_DONE);
    services->setProcContinue(ContVal_NO_CONTINUE, 0);
    state = EvHndlrState_COMPLETED;
}
