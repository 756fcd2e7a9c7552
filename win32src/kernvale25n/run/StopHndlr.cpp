/*
 * Stops a running process in one of two ways and reports the stop to the client. The start method
 * turns away an unmapped process or a second stop, then either asks the system for a break-in
 * thread or enters itself in the run coordinator's waiting list. Both ways end in the advance
 * method, which takes the entry out again, completes the command and reports the stop on the
 * event's thread. The waiting flag is what tells advance and cancel that an entry is still held.
 */
#include "StopHndlr.h"

#include "DbgEvent.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// What GetLastError says when a binding has no such function.
constexpr uint32_t kStopProcNotFound = 127;

}  // namespace

StopHndlr::StopHndlr(W32Proc* proc) : EvHndlr(EvHndlrOp_STOP, proc, true) { mask = DbgEvent::REDUCE; }

EvHndlrState_t StopHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (proc._procState != DbkPState_MAPPED) {
        *ret = hndlrRefusedStart(DbkErr_PROC_NOT_INITIALIZED);
        return EvHndlrState_COMPLETED;
    }
    // The handler itself does not count as a stop under way; another stop in the list refuses this
    // one whatever its state.
    for (EvHndlr* h = proc.evHndlrs->firstHndlr(); h; h = h->next) {
        if (h != this && h->op == EvHndlrOp_STOP) {
            *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
            return EvHndlrState_COMPLETED;
        }
    }
    if (proc.session.multiProcOk) {
        NatDebugApi& api = natDebugApi();
        const bool ok = api.debugBreakProcess(NatHandle(uintptr_t(proc.procCreateInfo.hProcess)));
        // The error is read straight after the failed call, before tracing can make a system call
        // that overwrites it.
        const uint32_t osErr = ok ? 0 : api.lastError();
        if (dbkDebugEnabled) {
            if (!ok && osErr == kStopProcNotFound)
                dbkOds("DebugBreakProcessFunction dynapi failed");
            else
                dbkOds("DebugBreakProcessFunction RC %d", int(ok));
        }
        if (ok) {
            // The break-in thread's creation stops the process; nobody is called back.
            *ret = DbkRetVal();
            return EvHndlrState_ACTIVE;
        }
        // No break-in thread will come: answering OK would leave the client waiting for a stop.
        *ret = DbkRetVal(proc.session.setOSErrCode(DbkErr_INVALID_REQUEST, int32_t(osErr)));
        return EvHndlrState_COMPLETED;
    }
    RunHndlr* run = runHndlrOf(proc);
    if (!run) {
        *ret = hndlrRefusedStart(DbkErr_PROC_NOT_INITIALIZED);
        return EvHndlrState_COMPLETED;
    }
    *ret = run->addWaitingHndlr(RunWaitKind_ANY_STOPPED, this, nullptr);
    waiting = true;
    if (ret->hr() == 0) return EvHndlrState_COMPLETED;
    if (proc._procType == DbkProcTy_WIN32_NATIVE) {
        // A thread blocked waiting for a window message executes nothing and so cannot fault; a
        // posted message makes it run.
        IListIter<IThread> it(proc.threads);
        while (IThread* t = it.next()) postNullMessageToThreadWindows(t->osThreadId());
    }
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

int StopHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("StopHndlr::advance(%s)", reduceValStr(v));
    if (v != ReduceVal_THREAD_CREATE && v != ReduceVal_ANY_STOPPED) hndlrUnexpectedTransition("StopHndlr", v);
    // The entry goes before the handler completes, so the coordinator keeps no pointer to a
    // finished handler, and a later cancel finds nothing to undo.
    if (waiting) {
        if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
        waiting = false;
    }
    hndlrComplete(*this, 0);
    hndlrReportStop(*this, ev.threadOf(), DbkTStop_STEP_DONE);
    return kEvHandled;
}

void StopHndlr::cancel() {
    if (!waiting) return;
    if (RunHndlr* run = runHndlrOf(*static_cast<W32Proc*>(iProc))) run->delWaitingHndlr(this);
    waiting = false;
}

}  // namespace kvn
