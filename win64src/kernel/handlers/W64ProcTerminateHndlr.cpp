// The terminate and detach handler.
#include "W64ProcTerminateHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64EvHndlrMgr.h"
#include "W64Proc.h"

namespace w64 {

W64ProcTerminateHndlr::W64ProcTerminateHndlr(W64Proc& p, bool detach)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_PROC_TERMINATE), proc(p), doDetach(detach) {
    doCallBack = true;
}

EvHndlrState_t W64ProcTerminateHndlr::start(DbkRetVal& rv) {
    W64Thread* reporting = proc.reportingThread();
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("W64ProcTerminateHndlr::start() reportingTID %d", reporting ? int(reporting->osThreadId()) : -1);
    if (proc.procState() != DbkPState_MAPPED) {
        // A process that has been mapped and is no longer has ended: it is gone, not running. One
        // not mapped yet, or whose terminate is under way, is refused as running.
        bool gone = proc.procState() == DbkPState_NONE && proc.haveOsProcId();
        rv = DbkRetVal(gone ? DbkErr_PROC_NOT_INITIALIZED : DbkErr_ALREADY_RUNNING, false);
        return EvHndlrState_COMPLETED;
    }
    // The debuggee must not be left with our int3 bytes in its code when it runs on by itself:
    // they are pulled while the process is still mapped, since a terminating process's
    // breakpoints only count as pulled.
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    if (doDetach) mgr.disableAllBkPts();
    // From here on every OS event but the end is continued without reaching a handler.
    proc._procState = DbkPState_TERMINATING;
    mgr.registerHndlr(DbgEv_WIN64_PROC_END, this, nullptr, nullptr, false);
    proc.flushOSEvents(false);
    proc.pCntrl().cmdKillProc(proc._dbkProcId, true, doDetach);
    if (reporting) {
        reporting->setThreadContinuation(false, true);
        proc.setProcContinue(ContVal_CONTINUE, 0);
    }
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

void W64ProcTerminateHndlr::advance(DbgEvent* ev) {
    dbkAssert(ev->eventCode == DbgEv_WIN64_PROC_END);
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
