#include "WMCProcDefaultHndlr.h"

#include <cstdio>
#include <memory>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IProc.h"
#include "WMCAppDom.h"
#include "WMCCodeAccess.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCEvent.h"
#include "WMCPCntrl.h"
#include "WMCProcCmdHndlrs.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

constexpr DbgEv_t wmcDefaultHndlrCodes[] = {
    DbgEv_WMC_PROC_START,       DbgEv_WMC_CREATE_APP_DOMAIN, DbgEv_WMC_EXIT_APP_DOMAIN, DbgEv_WMC_UNLOAD_ASSEMBLY,
    DbgEv_WMC_LOAD_ASSEMBLY,    DbgEv_WMC_LOAD_MODULE,       DbgEv_WMC_UNLOAD_MODULE,   DbgEv_WMC_PROC_END,
    DbgEv_WMC_THREAD_START,     DbgEv_WMC_THREAD_END,        DbgEv_WMC_EXCEPTION,       DbgEv_WMC_NAME_CHANGE,
    DbgEv_WMC_THREAD_LOG_EVENT, DbgEv_WMC_THREAD_MDA_NOTIFY, DbgEv_WMC_BROWSER_EXIT,    DbgEv_WMC_BREAK_OP,
    DbgEv_WMC_CLASS_DELTA,
};

bool wmcSameAddr(const DbkProcAddr_t& a, const DbkProcAddr_t& b) {
    return a.form == b.form && a.u.wmcil.modId == b.u.wmcil.modId && a.u.wmcil.funcTok == b.u.wmcil.funcTok &&
           a.u.wmcil.off == b.u.wmcil.off;
}

bool wmcEmptyAddr(const DbkProcAddr_t& a) { return !a.u.wmcil.modId && !a.u.wmcil.funcTok && !a.u.wmcil.off; }

const char* orEmptyText(const char* s) { return s ? s : ""; }

}  // namespace

WMCProcDefaultHndlr::WMCProcDefaultHndlr(IProc* proc, WMCProcServices* svc)
    : WMCEvHndlr(proc, svc, EvHndlrOp_PROC_DEFAULT) {}

EvHndlrState_t WMCProcDefaultHndlr::start(DbkRetVal& rv) {
    for (DbgEv_t code : wmcDefaultHndlrCodes)
        services->handlerManager()->registerHndlr(code, this, nullptr, nullptr, false);
    rv = DbkRetVal();
    return EvHndlrState_ACTIVE;
}

void WMCProcDefaultHndlr::setInitBkPt(const DbkProcAddr_t& addr) {
    if (dbkDebugEnabled)
        dbkOds("WMCProcDefaultHndlr::setInitBkPt at %s isSet %d", wmcAddrStr(addr), int(!wmcEmptyAddr(initBkPt)));
    if (!wmcEmptyAddr(initBkPt)) return;
    initBkPt = addr;
    if (!services->handlerManager()->registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, &initBkPt, false))
        initBkPt = kEmptyWmcAddr;
}

void WMCProcDefaultHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    if (dbkDebugEnabled) dbkOds("WMCProcDefaultHndlr::advance(%s)", evCodeName(ev->eventCode));
    auto* thread = dynamic_cast<WMCThread*>(ev->iThread);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT: atBreakpoint(ev); return;
        case DbgEv_WMC_PROC_START: services->setManagedProcState(DbkPState_MAPPED); break;
        case DbgEv_WMC_PROC_END:
            services->setManagedProcState(DbkPState_TERMINATING);
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
            return;
        case DbgEv_WMC_THREAD_START:
        case DbgEv_WMC_THREAD_END:
            services->handleThreadDelta(uint32_t(ev->data[0]), DbkThreadId_t(ev->data[1]),
                                        ev->eventCode == DbgEv_WMC_THREAD_START);
            break;
        case DbgEv_WMC_CREATE_APP_DOMAIN:
        case DbgEv_WMC_EXIT_APP_DOMAIN: {
            bool add = ev->eventCode == DbgEv_WMC_CREATE_APP_DOMAIN;
            if (dbkDebugEnabled)
                dbkOds(add ? " DbgEv_WMC_CREATE_APP_DOMAIN appDomId %d" : " DbgEv_WMC_EXIT_APP_DOMAIN appDomId %d",
                       int(ev->appDomId));
            services->handleAppDomDelta(uint32_t(ev->appDomId), add);
            break;
        }
        case DbgEv_WMC_LOAD_ASSEMBLY:
        case DbgEv_WMC_UNLOAD_ASSEMBLY:
            if (dbkDebugEnabled) dbkOds("%s", evCodeName(ev->eventCode));
            break;
        case DbgEv_WMC_LOAD_MODULE:
        case DbgEv_WMC_UNLOAD_MODULE:
            if (dbkDebugEnabled) dbkOds("%s", evCodeName(ev->eventCode));
            services->handleModuleDelta(uint32_t(ev->data[0]), uint32_t(ev->appDomId),
                                        ev->eventCode == DbgEv_WMC_LOAD_MODULE);
            break;
        case DbgEv_WMC_CLASS_DELTA:
            services->handleClassDelta(uint32_t(ev->data[0]), uint32_t(ev->appDomId), true, uint32_t(ev->data[1]));
            break;
        case DbgEv_WMC_EXCEPTION: atException(ev); return;
        case DbgEv_WMC_THREAD_LOG_EVENT: logEvent(ev, false); break;
        case DbgEv_WMC_THREAD_MDA_NOTIFY:
            logEvent(ev, true);
            if (thread) thread->changeWhyStopped(DbkTStop_MDA_NOTIFY);
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
            return;
        case DbgEv_WMC_NAME_CHANGE: nameChanged(ev); break;
        case DbgEv_WMC_BROWSER_EXIT:
            if (services->managedProcState() == DbkPState_MAPPED) {
                services->handlerManager()->addHndlr(new WMCProcTerminateHndlr(iProc, services, false));
                services->setProcContinue(ContVal_WAITING, 0);
            }
            return;
        case DbgEv_WMC_BREAK_OP: {
            DbkProcAddr_t at = thread ? thread->currentAddr() : kEmptyWmcAddr;
            if (dbkDebugEnabled) dbkOds(" DbgEv_WMC_BREAK_OP appDomId %d addr %s", int(ev->appDomId), wmcAddrStr(at));
            if (thread) thread->changeWhyStopped(DbkTStop_SYS_BREAK);
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
            return;
        }
        default: return;
    }
    services->setProcContinue(ContVal_CONTINUE, 0);
}

void WMCProcDefaultHndlr::atBreakpoint(DbgEvent* dev) {
    auto* thread = dynamic_cast<WMCThread*>(dev->iThread);
    if (!thread) return;
    DbkProcAddr_t at = thread->currentAddr();
    DbkProcAddr_t conv = at;
    convertManagedAddr(services->defaultEvaluator(), at, &conv);
    if (!wmcEmptyAddr(initBkPt) && (wmcSameAddr(conv, initBkPt) || wmcSameAddr(at, initBkPt))) {
        ContVal_t cv = services->runToFirstSourceAsked() ? ContVal_NO_CONTINUE : ContVal_CONTINUE;
        if (dbkDebugEnabled) dbkOds("EXEC_BKPT  at main  %s cont %s ", wmcAddrStr(initBkPt), contValStr(int(cv)));
        services->setProcContinue(cv, 0);
        services->handlerManager()->unregisterHndlr(DbgEv_EXEC_BKPT, this, nullptr, &initBkPt);
    } else if (!wmcEmptyAddr(ilInterpBkPt) && (wmcSameAddr(conv, ilInterpBkPt) || wmcSameAddr(at, ilInterpBkPt))) {
        if (dbkDebugEnabled) dbkOds("EXEC_BKPT  for IL interpret  %s ", wmcAddrStr(ilInterpBkPt));
        services->interpretIL(thread);
        services->setProcContinue(ContVal_CONTINUE, 0);
    }
}

void WMCProcDefaultHndlr::atException(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    // A call running in the debuggee decides about its own exceptions.
    if (ev->data[0] & WMCExcptInCall) return;
    auto* thread = dynamic_cast<WMCThread*>(ev->iThread);
    IDbkBkPtClntOps* ops = services->exceptionBkPtCallbacks();
    if (!ops || !thread) {
        services->setProcContinue(ContVal_NO_CONTINUE, 0);
        return;
    }
    DbkProcAddr_t at = thread->currentAddr();
    thread->changeWhyStopped(DbkTStop_XEV);
    thread->setXEvInfo(at, (ev->data[0] & WMCExcptUnhandled) != 0);
    DbkShouldStop_t answer = DbkShouldStop_t(1);
    {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("Exception callBacks->whenOccurs()");
        ops->whenOccurs(&at, thread, &answer);
    }
    if (dbkDebugEnabled) dbkOds("exception bkpt addr %s  whenOccurs->%d", wmcAddrStr(at), int(answer));
    services->setProcContinue(answer == 1 ? ContVal_NO_CONTINUE : ContVal_CONTINUE, 0);
}

void WMCProcDefaultHndlr::logEvent(DbgEvent* dev, bool assistant) {
    IThread* thread = dev->iThread;
    WMCPCntrl* pc = services->pcntrlClient();
    uint32_t osTid = thread ? thread->osThreadId() : 0;
    DbkThreadId_t tid = thread ? thread->dbkThreadIdValue() : 0;
    std::unique_ptr<WMCLogReply> reply(pc ? pc->threadGetLogData(services->kernelProcId(), osTid) : nullptr);
    if (!reply || !reply->rc.isOk()) return;
    // The reply's first unnamed word is the record's kind, the second a switch's reason.
    uint32_t kind = reply->word1;
    if (assistant) {
        if (kind == 3) services->logMdaNotify(tid, orEmptyText(reply->switchName), orEmptyText(reply->message));
        return;
    }
    char text[1024];
    if (kind == 1) {
        std::snprintf(text, sizeof text, "level %d, msg=\"%s\", switch=\"%s\"", int(reply->level),
                      orEmptyText(reply->message), orEmptyText(reply->switchName));
    } else if (kind == 2) {
        std::snprintf(text, sizeof text, "level %d, reason %d, switch=\"%s\" parent=\"%s\"", int(reply->level),
                      int(reply->word2), orEmptyText(reply->switchName), orEmptyText(reply->name2));
    } else {
        return;
    }
    services->logOutputString(text, tid);
}

void WMCProcDefaultHndlr::nameChanged(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    WMCEvaluator* eval = services->defaultEvaluator();
    if (WMCAppDom* d = eval ? eval->findAppDom(uint32_t(ev->appDomId)) : nullptr) d->refreshName();
    WMCPCntrl* pc = services->pcntrlClient();
    std::unique_ptr<WMCAppDomReply> reply(pc ? pc->appDomInfo(services->kernelProcId(), uint32_t(ev->appDomId))
                                             : nullptr);
    if (!reply || !reply->rc.isOk()) return;
    char text[1024];
    std::snprintf(text, sizeof text, "Name change for AppDomain %d \"%s\" os thread id %d", int(reply->id),
                  orEmptyText(reply->name), ev->iThread ? int(ev->iThread->osThreadId()) : 0);
    services->logOutputString(text, ev->iThread ? ev->iThread->dbkThreadIdValue() : 0);
}
