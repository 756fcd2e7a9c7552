#include "WMCFCallHndlr.h"

#include <memory>

#include "DbkTrace.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCEvent.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

WMCFCallHndlr::WMCFCallHndlr(IProc* proc, WMCProcServices* svc, WMCThread* t, ExprEng* eng)
    : WMCEvHndlr(proc, svc, EvHndlrOp_FCALL), thread(t), engine(eng), evaluator(eng ? eng->evaluator() : nullptr) {}

IThread* WMCFCallHndlr::inThread() { return thread; }

EvHndlrState_t WMCFCallHndlr::start(DbkRetVal& rv) {
    if (dbkDebugEnabled)
        dbkOds("WMCFCallHndlr::start( tOSId %d eval Id %d )", int(thread->osThreadId()),
               engine ? int(engine->fEvalId) : 0);
    dbkAssert(thread->IThread::threadState() == DbkTState_STOPPED);
    services->handlerManager()->registerHndlr(DbgEv_WMC_FEVAL_DONE, this, thread, nullptr, false);
    services->handlerManager()->registerHndlr(DbgEv_WMC_EXCEPTION, this, thread, nullptr, false);
    ++thread->funcCallsInProgress;
    services->setProcContinue(ContVal_CONTINUE, 0);
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

void WMCFCallHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    if (ev->eventCode == DbgEv_WMC_EXCEPTION) {
        WMCPCntrl* pc = services->pcntrlClient();
        // The exception object is fetched so that the server keeps it for the evaluation's report.
        std::unique_ptr<WMCValueReply> xv(
            pc ? pc->threadGetExcptVal(services->kernelProcId(), thread->osThreadId(), true, false) : nullptr);
        if (!(ev->data[0] & WMCExcptUnhandled)) {
            services->setProcContinue(ContVal_CONTINUE, 0);
            return;
        }
        if (dbkDebugEnabled) dbkOds("fcall terminated by unhandled exception");
        engine->resultValId = -1;
        engine->byException = 1;
        engine->callAborted = true;
        std::unique_ptr<WMCGenericReply> term(pc ? pc->procTerminate(services->kernelProcId()) : nullptr);
        callEnded();
        return;
    }
    if (ev->eventCode == DbgEv_WMC_FEVAL_DONE) {
        engine->resultValId = int32_t(ev->data[1]);
        engine->byException = int32_t(ev->data[2]);
        if (dbkDebugEnabled)
            dbkOds(" fEvalId %d resultValId %d byException %d", int(ev->data[0]), int(engine->resultValId),
                   int(engine->byException));
        callEnded();
    }
}

void WMCFCallHndlr::callEnded() {
    fCallPending.signal();
    if (evaluator) {
        evaluator->evalThread.waitDoneOrDeferred();
        if (evaluator->evalThread.operationComplete()) {
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
            doCallBack = true;
        }
    }
    --thread->funcCallsInProgress;
    state = EvHndlrState_COMPLETED;
}
