/*
 * Queues what each process of an event is to do and carries it out in two steps: apply sends the
 * continues to the OS side and puts the stops back, then doStoppedCallBacks takes those stops out
 * and notifies their threads. The queue, the stop count that links the two steps and the waiter
 * count are guarded by one recursive mutex. The two wait functions let another thread block until
 * apply has run, and the functions at the end connect the record to the session's back-end hooks.
 */
#include "ContinueParms.h"

#include "BackEndHooks.h"
#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "NatSession.h"
#include "NatThread.h"
#include "W32EvThread.h"
#include "W32Proc.h"

namespace kvn {

// The event resets itself and starts unsignalled, so one SetEvent ends exactly one wait, even if
// it comes before that wait begins.
ContinueParms::ContinueParms(NatSession& session)
    : iDbk(session), parmsApplied(kvn::CreateEventA(nullptr, false, false, nullptr)) {}

ContinueParms::~ContinueParms() {
    if (parmsApplied) kvn::CloseHandle(parmsApplied);
}

int32_t ContinueParms::nPending() {
    std::lock_guard<std::recursive_mutex> g(cSect);
    return int32_t(pending.size());
}

// Takes no lock itself: set and setNoContinue call it with cSect held. The entry is stored before
// the limit is asserted, so an eleventh one is still in the queue when the assertion fails.
void ContinueParms::pushProcPendingApply(NatProc* proc, ContVal_t contVal, NatThread* thread) {
    if (dbkDebugEnabled)
        dbkOds("pushProcPendingApply proc 0x%x thread 0x%x %s nOnStack %d", unsigned(proc ? proc->osProcId() : 0),
               unsigned(thread ? thread->osThreadId() : 0),
               contVal > ContVal_NOT_SET ? "UNKNOWN_CONTVAL_VAL" : contValStr(int(contVal)), int(pending.size()));
    pending.push_back(Pending{contVal, proc, thread});
    dbkAssert((int32_t(pending.size()) <= MAX_PROCS_PENDING_APPLY));
}

// Takes the oldest entry, so decisions leave in the order they were made. On an empty queue it
// returns false and leaves out untouched. The callers here hold cSect.
bool ContinueParms::popProcPendingApply(Pending& out) {
    if (dbkDebugEnabled) dbkOds("popProcPendingApply %d", int(pending.size()));
    if (pending.empty()) return false;
    out = pending.front();
    pending.erase(pending.begin());
    return true;
}

void ContinueParms::set(ContVal_t contVal, NatProc& proc) {
    std::lock_guard<std::recursive_mutex> g(cSect);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ContinueParms::set");
    pushProcPendingApply(&proc, contVal, nullptr);
}

void ContinueParms::setNoContinue(NatThread& thread) {
    std::lock_guard<std::recursive_mutex> g(cSect);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ContinueParms::setNoContinue callBackThread 0x%x", unsigned(thread.osThreadId()));
    auto* proc = dynamic_cast<NatProc*>(thread.iProc);
    // A stop of a native process clears the thread's exception-repeat state, so nothing recorded
    // there before the stop carries over.
    if (proc && proc->_procType == DbkProcTy_WIN32_NATIVE) thread.exceptRepeat = NatThread::ExceptRepeat{};
    pushProcPendingApply(proc, ContVal_NO_CONTINUE, &thread);
}

// The process is remembered by its OS ids beside the queue, because apply continues it directly
// and needs no NatProc for it.
void ContinueParms::addIgnoredProc(W32EvThread& evThread, uint32_t pid, uint32_t tid) {
    std::lock_guard<std::recursive_mutex> g(cSect);
    if (dbkDebugEnabled) dbkOds("ContinueParms::addIgnoredProc(%d)", int(pid));
    evThread.addIgnoredPid(pid);
    ignoredPid = pid;
    ignoredTid = tid;
    ignoreProcContinue = 1;
}

void ContinueParms::apply(W32EvThread& evThread) {
    std::lock_guard<std::recursive_mutex> g(cSect);
    // The ignored process takes the whole call: queued decisions stay for the next apply and no
    // waiter is signalled.
    if (ignoreProcContinue) {
        const bool rc = natDebugApi().continueDebugEvent(ignoredPid, ignoredTid, kW32DbgContinue);
        evThread.eventContinued(ignoredPid);
        if (dbkDebugEnabled) dbkOds("ContinueParms::apply IgnoreProcContinue -> %d", int(rc));
        ignoreProcContinue = 0;
        return;
    }
    // An empty queue signals nobody, which is why waitOnApplyUnless registers no waiter when
    // nothing is queued.
    if (pending.empty()) return;
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ContinueParms::apply() %d procs", int(pending.size()));
    nStoppedCallBacks = 0;
    // The size is fixed before the loop because entries put back go to the end and would otherwise
    // be popped again without end. With A continue, B stop, C continue, three rounds apply A and
    // C, leave only B queued and set nStoppedCallBacks to 1.
    const size_t n = pending.size();
    for (size_t i = 0; i < n; ++i) {
        Pending p{};
        const bool popRet = popProcPendingApply(p);
        dbkAssert((popRet));
        if (!popRet) break;
        auto* w32 = dynamic_cast<W32Proc*>(p.proc);
        // While the event group is not 2, a W32Proc's entry goes back unchanged; a stop put back
        // here is not counted, so doStoppedCallBacks does not report it yet.
        if (evThread.eventGroup != 2 && w32) {
            pending.push_back(p);
        } else if (p.contVal == ContVal_NO_CONTINUE) {
            if (p.thread) ++nStoppedCallBacks;
            pending.push_back(p);
        } else if (w32) {
            w32->applyContinue(p.contVal);
        }
    }
    if (dbkDebugEnabled) dbkOds("ContinueParms::apply SetEvent");
    // Every signal or wait is a call into the system (under wine a server round trip): the event is
    // set only for a side that waits for it.
    if (applyWaiters > 0) {
        --applyWaiters;
        kvn::SetEvent(parmsApplied);
    }
}

void ContinueParms::countStops() {
    std::lock_guard<std::recursive_mutex> g(cSect);
    nStoppedCallBacks = 0;
    for (const Pending& p : pending)
        if (p.contVal == ContVal_NO_CONTINUE && p.thread) ++nStoppedCallBacks;
}

// The waiter is counted before the mutex is released, so an apply that runs between the unlock and
// the wait still signals, and the event holds that signal. The caller must hold cSect exactly
// once: a second level would remain locked during the wait and block apply on its own thread.
void ContinueParms::WaitOnApply() {
    {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("WaitOnApply: waitfor parmsApplied");
    }
    ++applyWaiters;
    cSect.unlock();
    kvn::WaitForSingleObject(parmsApplied, kNatInfinite);
}

void ContinueParms::waitOnApplyUnless(const std::atomic<bool>& evThreadWaitsForHandled) {
    {
        std::lock_guard<std::recursive_mutex> g(cSect);
        if (pending.empty()) return;
        ++applyWaiters;
    }
    uint32_t r = kNatWaitTimeout;
    // Waits in slices of 20 ms so that a change of the flag is noticed. If the flag is already set
    // there is no wait at all and r keeps its timeout value.
    while (!evThreadWaitsForHandled && (r = kvn::WaitForSingleObject(parmsApplied, 20)) == kNatWaitTimeout) {}
    if (r == kNatWaitObject0) return;
    // Under the mutex apply is either finished with this waiter or has not reached it, so the
    // count tells which of the two cases holds.
    std::lock_guard<std::recursive_mutex> g(cSect);
    if (applyWaiters > 0)
        --applyWaiters;  // apply has not come: nothing is signalled for this wait
    else
        kvn::WaitForSingleObject(parmsApplied, 0);  // apply signalled after the last look: taken here
}

bool ContinueParms::continuesQueued() {
    std::lock_guard<std::recursive_mutex> g(cSect);
    if (ignoreProcContinue) return true;
    for (const Pending& p : pending)
        if (p.contVal != ContVal_NO_CONTINUE) return true;
    return false;
}

bool ContinueParms::stopQueued() {
    std::lock_guard<std::recursive_mutex> g(cSect);
    for (const Pending& p : pending)
        if (p.contVal == ContVal_NO_CONTINUE) return true;
    return false;
}

// Run after apply or countStops, which set how many entries to take; it expects those at the front
// of the queue to be stops. The count is zeroed at once, so a second call without a new count
// reports nothing.
void ContinueParms::doStoppedCallBacks() {
    std::vector<NatThread*> threads;
    {
        std::lock_guard<std::recursive_mutex> g(cSect);
        const int32_t n = nStoppedCallBacks;
        nStoppedCallBacks = 0;
        for (int32_t i = 0; i < n; ++i) {
            Pending p{};
            const bool ret = popProcPendingApply(p);
            dbkAssert((ret));
            if (!ret) break;
            dbkAssert((p.contVal == ContVal_NO_CONTINUE));
            if (p.thread) threads.push_back(p.thread);
        }
    }
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("doStoppedCallBacks() %d callbacks", int(threads.size()));
    // The client is called after cSect is released, so a callback that blocks or leads to new
    // decisions does not hold up other users of the queue. Threads without callbacks are still
    // marked as notified.
    for (NatThread* t : threads) {
        if (t->callBacks) {
            DBK_ENTRY_TRACE(cb);
            if (dbkDebugEnabled) cb.trace("callBack thread ThreadEv_STOP for osTid 0x%x", unsigned(t->osThreadId()));
            t->callBacks->ntfyThread(DbkThreadEv_STOP);
            iDbk.eventInProgress = 0;
        }
        t->_ntfyStopped = true;
    }
}

ContinueParms& continueParmsOf(NatSession& session) {
    if (!session.continueParms) session.continueParms = new ContinueParms(session);
    return *session.continueParms;
}

namespace {

// When the current event thread is missing or is not a W32EvThread, nothing is applied and the
// queue stays as it is; the result is 0 either way.
uint32_t natApplyContinueParms(NatSession& session) {
    if (auto* t = dynamic_cast<W32EvThread*>(session.currEvThread)) continueParmsOf(session).apply(*t);
    return 0;
}
uint32_t natSetContinueParms(NatSession& session, NatProc& proc, uint32_t contVal) {
    continueParmsOf(session).set(ContVal_t(contVal), proc);
    return 0;
}
// The process argument is unused: setNoContinue takes the process from the thread.
uint32_t natSetNoContinueParms(NatSession& session, NatProc&, NatThread& thread) {
    continueParmsOf(session).setNoContinue(thread);
    return 0;
}

}  // namespace

void fillContinueHooks(NatBackEnd& b) {
    b.applyContinues = natApplyContinueParms;
    b.continueProcess = natSetContinueParms;
    b.holdNoContinue = natSetNoContinueParms;
}

}  // namespace kvn
