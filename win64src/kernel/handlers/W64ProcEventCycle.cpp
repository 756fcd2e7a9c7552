// The event cycle and continuation of a Win64 process.
#include "W64ProcEventCycle.h"

#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "TraceNames.h"
#include "W64EvHndlrMgr.h"

namespace w64 {

namespace {

W64ProcThread* asProcThread(IThread* t) { return dynamic_cast<W64ProcThread*>(t); }

}  // namespace

W64ProcThread* W64ProcEventCycle::adoptThread(uint32_t osTid) {
    W64ProcThread* t = newThread(osTid);
    if (t) eventProc()->addThread(t->eventThread());
    return t;
}

void W64ProcEventCycle::handleOsEvent(W64OSEvent* ev) {
    IProc* proc = eventProc();
    dbkAssert(ev && ev->procType == DbkProcTy_WIN64_NATIVE);
    if (!ev || ev->procType != DbkProcTy_WIN64_NATIVE) return;
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Proc::handleOsEvent dbkId %d", int(ev->dbkProcId));

    uint32_t osTid = ev->dbgEv.dwThreadId;
    if (!_haveOsProcId) {
        _osProcId = ev->dbgEv.dwProcessId;
        if (dbkDebugEnabled) dbkOds("_osProcId %d ", int(_osProcId));
        _reportingThread = adoptThread(osTid);
    } else {
        _reportingThread = asProcThread(proc->findThreadByOsId(osTid));
        if (!_reportingThread) {
            // Normally a thread creation; a thread the process missed is taken on all the same,
            // so that its event has a thread to report it (the server does likewise).
            if (dbkDebugEnabled && ev->dbgEv.dwDebugEventCode != CREATE_THREAD_DEBUG_EVENT)
                dbkOds("adopting unknown thread %d (%s)", int(osTid), dbgEvName(ev->dbgEv.dwDebugEventCode));
            _reportingThread = adoptThread(osTid);
        }
    }
    dbkAssert(_reportingThread);
    if (!_reportingThread) return;

    if (ev->haveRegs) {
        _reportingThread->loadContext(ev->regs);
        RegState* regs = _reportingThread->contextRegs();
        if (dbkDebugEnabled) {
            dbkOds("setting reportingThread context isValid %d", int(regs != nullptr));
            dbkOds("setting reportingThread context rip %p isValid %d",
                   reinterpret_cast<void*>(regs ? regs->r64.rip : 0), int(regs != nullptr));
        }
    }

    IListIter<IThread> it(proc->threads);
    while (IThread* t = it.next())
        if (W64ProcThread* pt = asProcThread(t)) pt->markStopped(ev);
    if (_aloneTid != 0 && osTid != uint32_t(_aloneTid)) {
        // Another thread's event came while one thread steps alone: that thread has not stopped
        // its step, and it goes on with it.
        if (W64ProcThread* alone = asProcThread(proc->findThreadByOsId(uint32_t(_aloneTid))))
            alone->setThreadContinuation(true, true);
    }

    W64EvHndlrMgr& mgr = w64EvHndlrMgr();
    proc->_handlingEvents = true;
    mgr.mapOSEvent(ev);
    mgr.dispatchEvents();
    applyStopOrContinue();
    proc->_handlingEvents = false;
    while (!mgr.pendingEvents.isEmpty()) mgr.dispatchEvents();

    releaseEndedThreads();
}

void W64ProcEventCycle::releaseEndedThreads() {
    if (_reportingThread && _reportingThread->eventThread()->threadState() == DbkTState_NONE) {
        // The thread has ended while it reported: this was the process's last hold on it.
        IThread* gone = _reportingThread->eventThread();
        _reportingThread = nullptr;
        gone->DbkRelease();
    }
}

void W64ProcEventCycle::setProcContinue(ContVal_t contVal, int32_t waitForTid) {
    if (dbkDebugEnabled)
        dbkOds("W64Proc::setProcContinue(%s->%s, %d->%d)", contValStr(_contVal), contValStr(contVal), int(_waitForTid),
               int(waitForTid));
    if (_contVal == ContVal_NO_CONTINUE && contVal == ContVal_CONTINUE) return;
    if (_waitForTid == 0) _waitForTid = waitForTid;
    if (_contVal == ContVal_CONTINUE && contVal == ContVal_WAITING) return;
    _contVal = contVal;
}

void W64ProcEventCycle::continueThreads() {
    IProc* proc = eventProc();
    flushBeforeContinue();
    IListIter<IThread> it(proc->threads);
    while (IThread* t = it.next()) {
        // An event of another thread that came while one thread steps alone is continued with
        // its own continuation (its registers and disposition) beside that thread's.
        bool reporter = _reporterBesideAlone && _reportingThread && _reportingThread->eventThread() == t;
        if (_waitForTid != 0 && t->osThreadId() != uint32_t(_waitForTid) && !reporter) continue;
        W64ProcThread* pt = asProcThread(t);
        if (!pt) continue;
        uint32_t stoppedFor = t->_stopMask;
        t->changeWhyStopped(DbkTStop_NOT_STOPPED);
        t->threadState(DbkTState_RUNNABLE);
        if (t->callBacks) {
            if (dbkDebugEnabled) dbkOds("ntfyThread (DbkThreadEv_RUNNABLE) callback");
            t->callBacks->ntfyThread(DbkThreadEv_RUNNABLE);
        }
        if ((stoppedFor & DbkTStop_1STCHANCE) && proc->iProcOpts.onResumeSetHandled)
            proc->iProcOpts.onResumeSetHandled = 0;
        pt->applyContParm();
    }
    if (_reportingThread) _reportingThread->clearLastEvReported();
    _reportingThread = nullptr;
}

void W64ProcEventCycle::applyStopOrContinue() {
    IProc* proc = eventProc();
    if (dbkDebugEnabled) dbkOds("applyStopOrContinue %s waitForTid %d", contValStr(_contVal), int(_waitForTid));
    if (proc->procState() == DbkPState_NONE) return;
    dbkAssert(_contVal != ContVal_NOT_SET);

    ProcEventState state = ProcEvent_NONE;
    switch (_contVal) {
        case ContVal_WAITING:
            if (_waitForTid != 0) {
                continueThreads();
                state = ProcEvent_ONE_TID;
            } else {
                state = ProcEvent_ANY;
            }
            break;
        case ContVal_NO_CONTINUE: {
            processStopping();
            IListIter<IThread> it(proc->threads);
            while (IThread* t = it.next()) {
                if (!t->callBacks) continue;
                if (dbkDebugEnabled) dbkOds("ntfyThread (DbkThreadEv_STOPPED) callback");
                t->callBacks->ntfyThread(DbkThreadEv_STOP);
            }
            if (_reportingThread) {
                // The next run must first step the thread over the breakpoint it stands on.
                RegState* regs = _reportingThread->contextRegs();
                if (regs && w64EvHndlrMgr().findBkPt(BkPtAddr(regs->r64.rip))) {
                    if (dbkDebugEnabled)
                        dbkOds("anticipating breakpoint at %p prev %p", reinterpret_cast<void*>(regs->r64.rip),
                               reinterpret_cast<void*>(_reportingThread->execBkPtAddr()));
                    _reportingThread->setExecBkPtAddr(regs->r64.rip);
                }
                w64EvHndlrMgr().markThreadHndlrsComplete(_reportingThread->eventThread());
            }
            state = ProcEvent_NONE;
            break;
        }
        case ContVal_CONTINUE:
            // While one thread steps alone, the event of another goes on without releasing the rest.
            if (_waitForTid == 0 && _aloneTid != 0 && _reportingThread &&
                _reportingThread->eventThread()->osThreadId() != uint32_t(_aloneTid) &&
                proc->findThreadByOsId(uint32_t(_aloneTid))) {
                _waitForTid = _aloneTid;
                _reporterBesideAlone = true;
            }
            continueThreads();
            _reporterBesideAlone = false;
            state = _waitForTid == 0 ? ProcEvent_ANY : ProcEvent_ONE_TID;
            break;
        default:
            dbkAssert(!"W64Proc::applyStopOrContinue: unexpected continuation");
            state = ProcEvent_NONE;
            break;
    }
    _aloneTid = state == ProcEvent_ONE_TID ? _waitForTid : 0;
    sendProcEventState(state, _waitForTid);
    _waitForTid = 0;
    _contVal = ContVal_NOT_SET;
}

}  // namespace w64
