#include "WMCProcCmdHndlrs.h"

#include <memory>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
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

WMCProcAwaitHndlr::WMCProcAwaitHndlr(IProc* proc, WMCProcServices* svc, EvHndlrOp_t op, bool reportCompletion,
                                     DbgEv_t awaitedCode, const char* unexpectedText)
    : WMCEvHndlr(proc, svc, op), awaited(awaitedCode), unexpected(unexpectedText) {
    doCallBack = reportCompletion;
}

EvHndlrState_t WMCProcAwaitHndlr::start(DbkRetVal& rv) {
    rv = DbkRetVal();
    if (services->managedProcState() != DbkPState_MAPPED) return state = EvHndlrState_CANCELLED;
    std::unique_ptr<WMCGenericReply> reply(send(services->pcntrlClient(), services->kernelProcId()));
    if (!reply || !reply->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("%s refused: nothing to wait for", evHndlrOpName(op));
        rv = reply ? reply->rc : DbkRetVal(DbkErr_INVALID_REQUEST, false);
        return state = EvHndlrState_CANCELLED;
    }
    services->handlerManager()->registerHndlr(awaited, this, nullptr, nullptr, false);
    return state = EvHndlrState_ACTIVE;
}

void WMCProcAwaitHndlr::advance(DbgEvent* ev) {
    if (ev->eventCode != awaited) {
        dbkAssertFct(unexpected, __FILE__, __LINE__);
        return;
    }
    ended();
    state = EvHndlrState_COMPLETED;
}

WMCProcStopHndlr::WMCProcStopHndlr(IProc* proc, WMCProcServices* svc, bool reportCompletion)
    : WMCProcAwaitHndlr(proc, svc, EvHndlrOp_PROC_STOP, reportCompletion, DbgEv_WMC_STOP_COMPLETED,
                        "!\"WMCProcStopHndlr::advance unexpected event\"") {}

WMCGenericReply* WMCProcStopHndlr::send(WMCPCntrl* pc, uint32_t dbkProcId) { return pc->procStop(dbkProcId); }

void WMCProcStopHndlr::ended() {
    services->setProcContinue(ContVal_NO_CONTINUE, 0);
    IListIter<IThread> it(iProc->threads);
    while (IThread* t = it.next()) t->changeWhyStopped(DbkTStop_STEP_DONE);
}

WMCProcTerminateHndlr::WMCProcTerminateHndlr(IProc* proc, WMCProcServices* svc, bool reportCompletion)
    : WMCProcAwaitHndlr(proc, svc, EvHndlrOp_PROC_TERMINATE, reportCompletion, DbgEv_WMC_PROC_END,
                        "!\"WMCProcTerminateHndlr::advance unexpected event\"") {}

WMCGenericReply* WMCProcTerminateHndlr::send(WMCPCntrl* pc, uint32_t dbkProcId) { return pc->procTerminate(dbkProcId); }
