// The Win64 process's control entries: each starts the handler that does the work and applies the
// continuation when the process may go on at once.
#include "DbkTrace.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64ProcEventCycle.h"

namespace w64 {

namespace {

DbkRetVal controlNotAvailable() { return DbkRetVal(DbkErr_INVALID_REQUEST, false); }

bool goesOn(const DbkRetVal& rv) { return rv.isOk() || rv.isDeferred(); }

}  // namespace

DbkRetVal W64ProcEventCycle::procStop() {
    EvHndlr* h = procHandlerMakers().newProcStopHndlr(*this, true);
    if (!h) return controlNotAvailable();
    DbkRetVal rv = w64EvHndlrMgr().addHndlr(h);
    // Done at once: the process is not running yet, or the server could not break in. The
    // handler stays valid until the next dispatch deletes it.
    if (h->state == EvHndlrState_COMPLETED) return DbkRetVal(DbkErr_PROC_STOPPED, false);
    return rv;
}

DbkRetVal W64ProcEventCycle::procRun() {
    EvHndlr* h = procHandlerMakers().newProcRunHndlr(*this, true, false);
    if (!h) return controlNotAvailable();
    DbkRetVal rv = w64EvHndlrMgr().addHndlr(h);
    if (goesOn(rv)) applyStopOrContinue();
    return rv;
}

DbkRetVal W64ProcEventCycle::procRunToFirstSource() {
    EvHndlr* h = procHandlerMakers().newProcRunToSrcHndlr(*this, nullptr);
    if (!h) return controlNotAvailable();
    DbkRetVal rv = w64EvHndlrMgr().addHndlr(h);
    if (rv.isDeferred()) applyStopOrContinue();
    return rv;
}

DbkRetVal W64ProcEventCycle::procTerminate(bool doDetach) {
    EvHndlr* h = procHandlerMakers().newProcTerminateHndlr(*this, doDetach);
    if (!h) return controlNotAvailable();
    DbkRetVal rv = w64EvHndlrMgr().addHndlr(h);
    // A running process (no reporting thread) goes on by itself; a stopped one is let go here.
    if (_reportingThread && goesOn(rv)) applyStopOrContinue();
    return rv;
}

}  // namespace w64
