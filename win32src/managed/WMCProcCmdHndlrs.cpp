#include "WMCProcCmdHndlrs.h"

#include <memory>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "WMCEvHndlrMgr.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"

WMCProcRunHndlr::WMCProcRunHndlr(IProc* proc, WMCProcServices* svc, bool reportCompletion)
    : WMCEvHndlr(proc, svc, EvHndlrOp_PROC_RUN) {
    doCallBack = reportCompletion;
}

EvHndlrState_t WMCProcRunHndlr::start(DbkRetVal& rv) {
    IListIter<IThread> it(iProc->threads);
    IThread* unstopped = nullptr;
    while (IThread* t = it.next()) {
        if (t->threadState() != DbkTState_STOPPED) {
            unstopped = t;
            break;
        }
    }
    if (!unstopped) {
        if (dbkDebugEnabled) dbkOds("WMCProcRunHndlr::start() reporting : tId %d ", 0);
        services->setProcContinue(ContVal_CONTINUE, 0);
        rv = DbkRetVal();
    } else {
        if (dbkDebugEnabled)
            dbkOds("WMCProcRunHndlr runHndlr not started:  unstopped thread osId %d dbkId %d %s",
                   int(unstopped->osThreadId()), int(unstopped->dbkThreadIdValue()),
                   threadStateStr(int(unstopped->threadState())));
        rv = DbkRetVal(DbkErr_ALREADY_RUNNING, false);
    }
    state = EvHndlrState_COMPLETED;
    return state;
}

void WMCProcRunHndlr::advance(DbgEvent* ev) {
    dbkAssert(ev->eventCode == DbgEv_HNDLR_COMPLETION);
    services->setProcContinue(ContVal_CONTINUE, 0);
    state = EvHndlrState_COMPLETED;
}

WMCProcStopHndlr::WMCProcStopHndlr(IProc* proc, WMCProcServices* svc, bool reportCompletion)
    : WMCEvHndlr(proc, svc, EvHndlrOp_PROC_STOP) {
    doCallBack = reportCompletion;
}

EvHndlrState_t WMCProcStopHndlr::start(DbkRetVal& rv) {
    rv = DbkRetVal();
    if (services->managedProcState() != DbkPState_MAPPED) return state = EvHndlrState_CANCELLED;
    std::unique_ptr<WMCGenericReply> reply(services->pcntrlClient()->procStop(services->kernelProcId()));
    if (!reply || !reply->rc.isOk()) {
        // A refused stop leaves nothing to wait for.
        if (dbkDebugEnabled) dbkOds("WMCProcStopHndlr: PROC_STOP refused, stop cancelled");
        rv = reply ? reply->rc : DbkRetVal(DbkErr_INVALID_REQUEST, false);
        return state = EvHndlrState_CANCELLED;
    }
    services->handlerManager()->registerHndlr(DbgEv_WMC_STOP_COMPLETED, this, nullptr, nullptr, false);
    return state = EvHndlrState_ACTIVE;
}

void WMCProcStopHndlr::advance(DbgEvent* ev) {
    if (ev->eventCode != DbgEv_WMC_STOP_COMPLETED) {
        dbkAssert(!"WMCProcStopHndlr::advance unexpected event");
        return;
    }
    services->setProcContinue(ContVal_NO_CONTINUE, 0);
    IListIter<IThread> it(iProc->threads);
    while (IThread* t = it.next()) t->changeWhyStopped(DbkTStop_STEP_DONE);
    state = EvHndlrState_COMPLETED;
}

void WMCProcStopHndlr::cancel() { state = EvHndlrState_COMPLETED; }

WMCProcTerminateHndlr::WMCProcTerminateHndlr(IProc* proc, WMCProcServices* svc, bool reportCompletion)
    : WMCEvHndlr(proc, svc, EvHndlrOp_PROC_TERMINATE) {
    doCallBack = reportCompletion;
}

EvHndlrState_t WMCProcTerminateHndlr::start(DbkRetVal& rv) {
    rv = DbkRetVal();
    if (services->managedProcState() != DbkPState_MAPPED) return state = EvHndlrState_CANCELLED;
    std::unique_ptr<WMCGenericReply> reply(services->pcntrlClient()->procTerminate(services->kernelProcId()));
    if (!reply || !reply->rc.isOk()) return state = EvHndlrState_CANCELLED;
    services->handlerManager()->registerHndlr(DbgEv_WMC_PROC_END, this, nullptr, nullptr, false);
    return state = EvHndlrState_ACTIVE;
}

void WMCProcTerminateHndlr::advance(DbgEvent* ev) {
    if (ev->eventCode != DbgEv_WMC_PROC_END) {
        dbkAssert(!"WMCProcTerminateHndlr::advance unexpected event");
        return;
    }
    state = EvHndlrState_COMPLETED;
}

void WMCProcTerminateHndlr::cancel() { state = EvHndlrState_COMPLETED; }
