/*
 * Carries one native thread through its stops: it suspends and resumes it at the OS, freezes and
 * thaws it for the client, and moves its register context in and out around each stop. Two
 * independent holds meet here, the freeze kept in runState and the suspension recorded in
 * _whySuspended, and each takes its own OS suspend count. suspend notes the reason and the earlier
 * count, and resume reads both back to decide whether to queue a continue for the debug event,
 * drop a count, or do both. markSuspended must see each change of state, because it reads and
 * writes back the registers.
 */
#include "W32Thread.h"

#include <string>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "NatNames.h"
#include "NatProc.h"
#include "NatSession.h"
#include "W32TContext.h"

namespace {

HRESULT w32ThreadFreezeThawRefused() { return HRESULT(DbkRetVal(DbkErr_THREAD_INVALID_FREEZE_THAW, false).hr()); }

}  // namespace

namespace kvn {

// Optional hook, null until someone sets it; resume calls it last, whatever the reason for the
// suspension was.
void (*W32Thread::checkWMHooks)(W32Thread& thread) = nullptr;

// Answers true only when the state really changed. A thread that is not stopped, a second freeze
// and a thaw without a freeze all give false, which run and stop turn into the refusal code.
bool ThreadRunState::toggleIdeFrozen(bool freeze) {
    if (dbkDebugEnabled) dbkOds("ThreadRunState::toggleIdeFrozen( %d ) ideFrozen %d", int(freeze), int(ideFrozen));
    if (thread.threadState() != DbkTState_STOPPED) return false;
    if (freeze && !ideFrozen) {
        ideFrozen = true;
        thread.changeWhyStopped(DbkTStop_IDE_FROZEN);
        // The OS answers the suspend count from before the call. It is kept so that the thaw can
        // check that suspends and resumes balanced in between.
        freezeSuspendCount = natDebugApi().suspendThread(thread.threadHandle);
        if (dbkDebugEnabled) dbkOds("ThreadRunState::toggleIdeFrozen freezeSuspendCount %d", int(freezeSuspendCount));
        return true;
    }
    if (!freeze && ideFrozen) {
        ideFrozen = false;
        thread.changeWhyStopped(DbkTStop_RES_FAULT);
        const uint32_t n = natDebugApi().resumeThread(thread.threadHandle);
        if (dbkDebugEnabled)
            dbkOds("ThreadRunState::toggleIdeFrozen resumeCount %d freezeCount %d", int(n), int(freezeSuspendCount));
        // resumeThread also answers the count before its call: a freeze that found 0 leaves 1, so
        // the thaw gets 1 and 1 - 1 matches the stored 0.
        if (n - 1 != freezeSuspendCount) dbkAssertFct("suspCount-1 == freezeSuspendCount", __FILE__, __LINE__);
        return true;
    }
    return false;
}

W32Thread::W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, const W32CreateThreadInfo& info,
                     uint32_t osThreadId, IDbkThreadClntOps* callBacks)
    : NatThread(DbkThreadTy_NATIVE, session, proc, dbkThreadId, osThreadId, callBacks),
      haveThreadInfo(true),
      reportedHandle(info.hThread),
      threadLocalBase(info.lpThreadLocalBase),
      startAddress(info.lpStartAddress),
      threadHandle(reinterpret_cast<NatHandle>(uintptr_t(info.hThread))) {}

// For a thread known only by its handle, without a creation event to take the start address and
// thread-local base from. Inside the parentheses threadHandle is the parameter, outside them the
// member.
W32Thread::W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, NatHandle threadHandle,
                     uint32_t osThreadId, IDbkThreadClntOps* callBacks)
    : NatThread(DbkThreadTy_NATIVE, session, proc, dbkThreadId, osThreadId, callBacks), threadHandle(threadHandle) {}

IDbkTContext* W32Thread::iGetContext() { return context; }

HRESULT DBK_CALL W32Thread::threadOsInfo(DbkThreadOsInfo*) {
    DBK_API_ENTER(&session, "W32Thread::threadOsInfo")
    return HRESULT(natNotImplemented("W32Thread::threadOsInfo"));
    DBK_API_LEAVE
}

// Only thaws a thread that stop froze; it does not continue the process. The thread runs again
// once no other suspend count or pending debug event holds it.
HRESULT DBK_CALL W32Thread::run() {
    DBK_API_ENTER(&session, "W32Thread::run")
    return runState.toggleIdeFrozen(false) ? S_OK : w32ThreadFreezeThawRefused();
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::stop() {
    DBK_API_ENTER(&session, "W32Thread::stop")
    return runState.toggleIdeFrozen(true) ? S_OK : w32ThreadFreezeThawRefused();
    DBK_API_LEAVE
}

// The frozen test comes first, so every step command on a frozen thread gets the same refusal as a
// wrong freeze or thaw.
HRESULT W32Thread::stepEntry(const char* handlerName) {
    if (runState.ideFrozen) return w32ThreadFreezeThawRefused();
    // The stepping handlers are not built yet: say so rather than report a step that never comes.
    std::string text = std::string("DBK not implemented: ") + handlerName;
    dbkAssertFct(text.c_str(), __FILE__, __LINE__);
    return HRESULT(natNotImplemented(handlerName));
}

HRESULT DBK_CALL W32Thread::stmtStep(BOOL runToFirstSource) {
    DBK_API_ENTER(&session, "W32Thread::stmtStep")
    if (dbkDebugEnabled) dbkOds("stmtStep osTId 0x%x runto1stsource %d ", unsigned(_osThreadId), int(runToFirstSource));
    return stepEntry("StmtStepHndlr");
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::stmtStepOver(BOOL runToFirstSource) {
    DBK_API_ENTER(&session, "W32Thread::stmtStepOver")
    if (dbkDebugEnabled)
        dbkOds("stmtStepOver osTId 0x%x runto1stsource %d ", unsigned(_osThreadId), int(runToFirstSource));
    return stepEntry("StmtStepHndlr");
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::instrStep() {
    DBK_API_ENTER(&session, "W32Thread::instrStep")
    if (dbkDebugEnabled) dbkOds("instrStep osTId 0x%x ", unsigned(_osThreadId));
    return stepEntry("InstrStepIntoHndlr");
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::instrStepOver() {
    DBK_API_ENTER(&session, "W32Thread::instrStepOver")
    if (dbkDebugEnabled) dbkOds("instrStepOver osTId 0x%x ", unsigned(_osThreadId));
    return stepEntry("InstrStepOverHndlr");
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Thread::returnFromFunction() {
    DBK_API_ENTER(&session, "W32Thread::returnFromFunction")
    if (dbkDebugEnabled) dbkOds("returnFromFunction osTId 0x%x ", unsigned(_osThreadId));
    return stepEntry("ReturnFromFunctionHndlr");
    DBK_API_LEAVE
}

void W32Thread::suspend() {
    const DbkTSuspend_t before = _whySuspended;
    if (dbkDebugEnabled)
        dbkOds("W32Thread::suspend(1) dbkTId %d osTid 0x%x whySusp %d->%d prevSuspCount %d inApp %d ideFreze %d",
               int(_dbkThreadId), unsigned(_osThreadId), int(before), int(before), int(runState.prevSuspCount),
               int(runState.inApp), int(runState.ideFrozen));
    // The freeze already holds an OS count, so only the reason is recorded. A second count would
    // never be dropped, since resume leaves a frozen thread's count alone.
    if (runState.ideFrozen) {
        if (dbkDebugEnabled) dbkOds("W32Thread::suspend(1) suspending frozen thread");
        setWhySuspended(DbkTSuspend_SUSPENDED);
        return;
    }
    runState.inApp = false;
    runState.prevSuspCount = natDebugApi().suspendThread(threadHandle);
    // SuspendThread reports failure as 0xFFFFFFFF. As an unsigned value that is also above zero,
    // so it must be ruled out before the test for a thread that was already suspended.
    const bool failed = runState.prevSuspCount == 0xFFFFFFFFu;
    if (failed) {
        if (dbkDebugEnabled) dbkOds("ERROR! W32Thread::suspend SuspendThread failed");
    } else if (runState.prevSuspCount > 0) {
        runState.inApp = true;
        if (dbkDebugEnabled) dbkOds("W32Thread::suspending a suspended Thread");
    }
    // After a failure no count was added, so the old reason stays. Otherwise the combined values
    // remember that an event holds the thread as well as the count, and resume needs to know both.
    if (!failed) {
        if (before == DbkTSuspend_EVENT_SYMPATHY)
            setWhySuspended(DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED);
        else if (before == DbkTSuspend_EVENT_REPORTED)
            setWhySuspended(DbkTSuspend_EVREPORTED_AND_SUSPENDED);
        else
            setWhySuspended(DbkTSuspend_SUSPENDED);
    }
    if (dbkDebugEnabled)
        dbkOds("W32Thread::suspend(2) dbkTId %d osTid 0x%x whySusp %d->%d prevSuspCount %d", int(_dbkThreadId),
               unsigned(_osThreadId), int(before), int(_whySuspended), int(runState.prevSuspCount));
}

void W32Thread::resume() {
    // Taken before markSuspended records NOT_SUSPENDED, because the switch below works on the old
    // reason.
    const DbkTSuspend_t why = _whySuspended;
    if (dbkDebugEnabled)
        dbkOds("W32Thread::resume() dbkTId %d osId 0x%x whySusp %d prevSuspCount %d inApp %d ideFrozen %d",
               int(_dbkThreadId), unsigned(_osThreadId), int(why), int(runState.prevSuspCount), int(runState.inApp),
               int(runState.ideFrozen));
    const bool firstChance = (_stopMask & DbkTStop_1STCHANCE) != 0;
    // Writes changed registers back while the thread is still held; after the resumeThread calls
    // below it could already be running with the old ones.
    markSuspended(DbkTSuspend_NOT_SUSPENDED);
    auto* proc = dynamic_cast<NatProc*>(iProc);
    ContVal_t contVal = ContVal_CONTINUE;
    // A first-chance exception goes back to the debuggee unless the client asked, once, for it to
    // count as handled.
    if (firstChance && proc && !proc->takeOnResumeSetHandled(TRUE)) contVal = ContVal_EXCPT_CONTINUE;
    const auto queueContinue = [&] {
        if (proc) continueParmsOf(session).set(contVal, *proc);
    };
    switch (why) {
        case DbkTSuspend_EVENT_REPORTED: queueContinue(); break;
        // The thread was held only by another thread's event, so it has neither a continue of its
        // own to queue nor a count to drop.
        case DbkTSuspend_EVENT_SYMPATHY: break;
        case DbkTSuspend_EVREPORTED_AND_SUSPENDED:
            // Queued even for a frozen thread: the event has to be continued for the rest of the
            // process to run, while the freeze's own count still holds this thread.
            queueContinue();
            if (runState.ideFrozen) {
                if (dbkDebugEnabled) dbkOds("W32Thread::resume EVREPORTED attempt to resume frozen thread");
                // markSuspended has just cleared the reason, so it is set again; a later resume
                // then takes the plain suspended case and does not queue the same event twice.
                setWhySuspended(DbkTSuspend_SUSPENDED);
            } else {
                const uint32_t n = natDebugApi().resumeThread(threadHandle);
                // If the program had suspended the thread once itself, suspend stored 1 and
                // resumeThread now answers 2, so 2 - 1 matches. The thread then stays suspended by
                // the program's own count.
                if (n - 1 != runState.prevSuspCount) {
                    if (dbkDebugEnabled)
                        dbkOds("W32Thread::run EvReportedAndSuspended : Resume()->%d, prev %d", int(n),
                               int(runState.prevSuspCount));
                    dbkAssertFct("(!\"W32ThreadResume::unexpected suspend count\")", __FILE__, __LINE__);
                }
            }
            break;
        case DbkTSuspend_SUSPENDED:
        case DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED:
            if (runState.ideFrozen) {
                if (dbkDebugEnabled) dbkOds("W32Thread::resume EVSYMP attempt to resume frozen thread");
                setWhySuspended(DbkTSuspend_SUSPENDED);
            } else {
                const uint32_t n = natDebugApi().resumeThread(threadHandle);
                // A count that does not match is only traced here, whereas the reported-event case
                // above also asserts.
                if (n - 1 != runState.prevSuspCount && dbkDebugEnabled)
                    dbkOds("ERROR W32Thread::run Suspended : Resume()->%d, prev %d", int(n),
                           int(runState.prevSuspCount));
            }
            break;
        default:
            if (dbkDebugEnabled) dbkOds("ERROR W32ThreadResume::unexpected suspend state %d", int(why));
            break;
    }
    if (checkWMHooks) checkWMHooks(*this);
}

// Keeps the registers in step with the state. On a stop the context is read before the base class
// records the reason; on release the reason is cleared first and then the working copy is written
// back, which also marks it unread so that the next stop reads afresh. A thread without a context
// changes only its state.
void W32Thread::markSuspended(DbkTSuspend_t why) {
    if (dbkDebugEnabled) dbkOds("W32Thread::markSuspended(%s) osId 0x%x", tSuspendStr(int(why)), unsigned(_osThreadId));
    if (why == DbkTSuspend_NOT_SUSPENDED) {
        NatThread::markSuspended(why);
        if (context) context->set();
    } else {
        if (context) context->get();
        NatThread::markSuspended(why);
    }
}

}  // namespace kvn
