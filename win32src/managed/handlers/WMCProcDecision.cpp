#include "WMCProcDecision.h"

#include <memory>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "PCntrlCodes.h"
#include "WMCAppDom.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCOSEvent.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

WMCProcDecision::WMCProcDecision(IProc* p, WMCProcServices* svc, WMCEvHndlrMgr* m) : proc(p), services(svc), mgr(m) {}

WMCProcDecision::~WMCProcDecision() {
    for (PendingStepper& s : pendingSteppers)
        if (s.thread) --s.thread->waitingForThreadInstrStep;
}

int32_t WMCProcDecision::handleOsEvent(const WMCOSEvent& ev) {
    if (dbkDebugEnabled) dbkOds("\nWMCProc::handleOsEvent (%s)%d", wmcOsEvStr(int(ev.kind)), int(ev.kind));
    services->setValueSerial(0);
    eventThread = mgr->queueOsEvent(ev);
    if (WMCEvaluator* eval = services->defaultEvaluator()) eval->setCurrAppDom(int32_t(ev.appDomId));
    IListIter<IThread> it(proc->threads);
    while (IThread* t = it.next()) {
        t->threadState(DbkTState_STOPPED);
        t->changeWhyStopped(!eventThread || t == eventThread ? DbkTStop_UNKNOWN : DbkTStop_EVENT_SYMPATHY);
    }
    mgr->dispatchEvents();
    return applyStopOrContinue();
}

void WMCProcDecision::setProcContinue(ContVal_t v, int32_t stepper) {
    if (dbkDebugEnabled) dbkOds("WMCProc::setProcContinue(%s->%s)", contValStr(int(contVal)), contValStr(int(v)));
    if (contVal == ContVal_CONTINUE && v == ContVal_NO_CONTINUE) {
        if (dbkDebugEnabled) dbkOds("XX WARNING : ignoring no_continue because continue set earlier");
        return;
    }
    if (contVal == ContVal_NO_CONTINUE && v == ContVal_CONTINUE) {
        if (dbkDebugEnabled) dbkOds("WARNING : ignoring continue because no_continue set earlier");
        return;
    }
    contVal = v;
    stepperId = stepper;
}

int32_t WMCProcDecision::applyStopOrContinue() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("applyStopOrContinue");
    DbkPState_t state = services->managedProcState();
    if (state == DbkPState_NONE || state == DbkPState_TERMINATING) return 0;
    continueFailed = false;
    if (contVal == ContVal_NOT_SET) {
        // No handler decided (an event kind without an internal event, say): the process stays
        // stopped as it is, without a notice, until a request decides.
        if (dbkDebugEnabled) dbkOds("applyStopOrContinue: no decision, process stays stopped");
        return 0;
    }
    if (contVal == ContVal_WAITING) {
        setProcContinue(ContVal_NOT_SET, 0);
        return 0;
    }
    IListIter<IThread> it(proc->threads);
    while (IThread* t = it.next()) {
        if (!t->callBacks) continue;
        if (contVal == ContVal_NO_CONTINUE) {
            if (dbkDebugEnabled) dbkOds("ntfyThread (DbkThreadEv_STOPPED) callback");
            t->callBacks->ntfyThread(DbkThreadEv_STOP);
        } else if (contVal == ContVal_CONTINUE) {
            t->changeWhyStopped(DbkTStop_NOT_STOPPED);
            t->threadState(DbkTState_RUNNABLE);
            if (dbkDebugEnabled) dbkOds("ntfyThread (DbkThreadEv_RUNNABLED) callback");
            t->callBacks->ntfyThread(DbkThreadEv_RUNNABLE);
        }
    }
    if (contVal == ContVal_CONTINUE) {
        IListIter<IThread> all(proc->threads);
        while (IThread* t = all.next())
            if (auto* mt = dynamic_cast<WMCThread*>(t)) mt->prepareToResume();
        WMCPCntrl* pc = services->pcntrlClient();
        uint32_t pid = services->kernelProcId();
        if (stepperId) {
            PendingStepper* ps = findPendingStepper(stepperId);
            if (!ps) {
                // Nothing to issue: the stepper is gone, so the process simply goes on.
                if (dbkDebugEnabled) dbkOds("no pending stepper %d: continuing", int(stepperId));
                stepperId = 0;
            } else {
                if (dbkDebugEnabled)
                    dbkOds("stepping osTid %d stepperId %d stepInto %d rng %d-%d", int(ps->thread->osThreadId()),
                           int(ps->id), int(ps->stepInto), int(ps->ilLow), int(ps->ilHigh));
                std::unique_ptr<WMCGenericReply> reply(pc->threadInstrStep(pid, ps->thread->osThreadId(),
                                                                           uint32_t(ps->id), ps->stepInto,
                                                                           uint32_t(ps->ilLow), uint32_t(ps->ilHigh)));
                if (!reply || !reply->rc.isOk()) {
                    continueFailed = true;
                    WMCEvaluator* eval = services->defaultEvaluator();
                    uint32_t domId = eval && eval->currAppDom ? eval->currAppDom->id : 0;
                    uintptr_t wp = uintptr_t(uint32_t(ps->id) | 0x60000u);
                    uint32_t lp =
                        packOsEvLParam(WMCOsEv_THREAD_INSTR_STEP_COMPLETED, pid, domId, ps->thread->dbkThreadIdValue());
                    if (dbkDebugEnabled)
                        dbkOds(" post instr step failed msg %d dbkPId %d appDomId %d  dbkTId %d clntdata %p lp %p",
                               int(WMC_OS_EVENT_MSG), int(pid), int(domId), int(ps->thread->dbkThreadIdValue()),
                               reinterpret_cast<void*>(wp), reinterpret_cast<void*>(uintptr_t(lp)));
                    if (postOsEvent) postOsEvent(wp, lp);
                }
                stepperId = 0;
                contVal = ContVal_NOT_SET;
                return 0;
            }
        }
        std::unique_ptr<WMCGenericReply> reply(pc->doContinue(pid, false));
        if (!reply || !reply->rc.isOk()) {
            continueFailed = true;
            if (dbkDebugEnabled) dbkOds("CONTINUE ERROR: forcing terminate because continue failed");
            std::unique_ptr<WMCGenericReply> term(pc->procTerminate(pid));
        }
    }
    contVal = ContVal_NOT_SET;
    stepperId = 0;
    return 0;
}

void WMCProcDecision::addPendingStepper(int32_t id, WMCThread* thread, bool stepInto, int32_t ilLow, int32_t ilHigh) {
    pendingSteppers.push_back(PendingStepper{id, thread, stepInto, ilLow, ilHigh});
    ++thread->waitingForThreadInstrStep;
}

void WMCProcDecision::clearPendingStepper(int32_t id) {
    if (dbkDebugEnabled) dbkOds("WMCProc::clearPendingStepper %d", int(id));
    for (auto it = pendingSteppers.begin(); it != pendingSteppers.end(); ++it) {
        if (it->id != id) continue;
        --it->thread->waitingForThreadInstrStep;
        dbkAssert(it->thread->waitingForThreadInstrStep >= 0);
        pendingSteppers.erase(it);
        return;
    }
}

WMCProcDecision::PendingStepper* WMCProcDecision::findPendingStepper(int32_t id) {
    for (PendingStepper& s : pendingSteppers)
        if (s.id == id) return &s;
    return nullptr;
}
