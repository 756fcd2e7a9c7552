/*
 * Carries out a command that lets the process run, either freely or until a thread reaches source
 * code. start() refuses or finishes at once when there is nothing to run; otherwise it registers
 * with the run coordinator and stays active. The coordinator's outcome arrives in advance(), which
 * completes the command, and cancel() ends it early.
 */
#include "RunCmdHndlr.h"

#include "DbgEvent.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "NatSession.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace kvn {

RunCmdHndlr::RunCmdHndlr(W32Proc* proc, bool toSourceArg)
    : EvHndlr(EvHndlrOp_RUN_CMD, proc, true), toSource(toSourceArg) {
    mask = DbgEvent::REDUCE;
}

EvHndlrState_t RunCmdHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    // One run command may be pending per process; completed ones still in the list don't count.
    for (EvHndlr* h = proc.evHndlrs->firstHndlr(); h; h = h->next) {
        if (h == this || h->op != EvHndlrOp_RUN_CMD || h->state == EvHndlrState_COMPLETED) continue;
        if (dbkDebugEnabled) dbkOds("ERROR: RunCmdHndlr::start() with pending run");
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    // Both flags start true and each thread can only disprove them. One running and two frozen
    // threads clear both, so the run goes ahead. With no threads both stay true, and the earlier
    // allRunning test refuses the command.
    bool allRunning = true, allFrozen = true;
    IListIter<IThread> it(proc.threads);
    while (IThread* t = it.next()) {
        if (t->_threadState != DbkTState_STOPPED) {
            // A thread whose interpreter stopped counts as stopped, and ends the classification.
            IThread* interp = t->_getInterpThread();
            if (interp && (interp->_threadState == DbkTState_STOPPED || interp->_threadState == DbkTState_BLOCKED)) {
                allRunning = allFrozen = false;
                break;
            }
            allFrozen = false;
            continue;
        }
        allRunning = false;
        if ((t->_stopMask & DbkTStop_IDE_FROZEN) == 0) allFrozen = false;
    }
    if (allRunning) {
        if (dbkDebugEnabled) dbkOds("ERROR: RunCmdHndlr::start() all threads running");
        *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
        return EvHndlrState_COMPLETED;
    }
    // Each thread is stopped and frozen, so there is nothing to let run, and the command succeeds
    // without waiting.
    if (allFrozen) {
        *ret = DbkRetVal();
        return EvHndlrState_COMPLETED;
    }
    RunHndlr* run = runHndlrOf(proc);
    if (!run) {
        *ret = hndlrRefusedStart(DbkErr_PROC_NOT_INITIALIZED);
        return EvHndlrState_COMPLETED;
    }
    *ret = run->addWaitingHndlr(toSource ? RunWaitKind_ANY_AT_SOURCE : RunWaitKind_ALL_RUN, this, nullptr);
    // A result of 0 means that the command is already finished, so no completion callback is set
    // up.
    if (ret->hr() == 0) return EvHndlrState_COMPLETED;
    // The client matches the completion with the number the command answered.
    doCallBack = 1;
    deferredErrCond.errNum = run->deferredErrCond.errNum;
    deferredErrCond.setDeferred(proc.session.deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

// Whatever the event, the command ends here and leaves the coordinator's waiting list; only a
// found statement or a protection error also stops the thread.
int RunCmdHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    NatThread* t = ev.threadOf();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RunCmdHndlr::advance(%s)", reduceValStr(v));
    bool stop = false;
    switch (v) {
        case ReduceVal_STMT_FOUND:
            hndlrComplete(*this, 0);
            stop = true;
            break;
        case ReduceVal_PROTECT_ERR:
            hndlrComplete(*this, DbkErr_INCONSISTENT_IMAGE_LIST);
            stop = true;
            break;
        case ReduceVal_ALL_RUNNING: hndlrComplete(*this, 0); break;
        case ReduceVal_THREAD_EXIT: hndlrComplete(*this, DbkErr_STEP_CANCELED); break;
        default: hndlrUnexpectedTransition("RunCmdHndlr", v); break;
    }
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    state = EvHndlrState_COMPLETED;
    // Reported last, when the handler is completed and no longer waiting.
    if (stop) hndlrReportStop(*this, t, DbkTStop_STEP_DONE);
    return kEvHandled;
}

void RunCmdHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("RunCmdHndlr::cancel()");
    hndlrComplete(*this, DbkErr_STEP_CANCELED);
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
}

}  // namespace kvn
