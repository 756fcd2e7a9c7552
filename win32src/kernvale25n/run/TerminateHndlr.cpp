#include "TerminateHndlr.h"

#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "NatDebugApi.h"
#include "NatErrCond.h"
#include "NatSession.h"
#include "SynchWndProc.h"
#include "W32EvThread.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

constexpr uint32_t kTerminateExitCode = 99;
constexpr uint32_t kStillActive = 259;

// Whether the process has ended by itself: a stopped thread resumed for the terminate may have run
// the program to its end before it, and the exit event still comes.
bool terminateHndlrEndedAlready(NatDebugApi& api, NatHandle hProcess) {
    uint32_t code = kStillActive;
    return api.getExitCodeProcess(hProcess, &code) && code != kStillActive;
}

}  // namespace

TerminateHndlr::TerminateHndlr(W32Proc* proc, bool restartArg)
    : EvHndlr(EvHndlrOp_TERMINATE, proc, true), restart(restartArg) {
    mask = DbgEvent::WIN32_EV;
}

EvHndlrState_t TerminateHndlr::start(DbkRetVal* ret) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (proc._procState != DbkPState_MAPPED) {
        *ret = hndlrRefusedStart(DbkErr_PROC_NOT_INITIALIZED);
        return EvHndlrState_COMPLETED;
    }
    if (restart && !proc.canRestart()) {
        *ret = hndlrRefusedStart(DbkErr_PROC_RESTART_NO_PATH);
        return EvHndlrState_COMPLETED;
    }
    for (EvHndlr* h = proc.evHndlrs->firstHndlr(); h; h = h->next) {
        if (h != this && h->op == EvHndlrOp_TERMINATE && h->state != EvHndlrState_COMPLETED) {
            *ret = hndlrRefusedStart(DbkErr_ALREADY_RUNNING);
            return EvHndlrState_COMPLETED;
        }
    }
    const NatHandle hProcess = NatHandle(uintptr_t(proc.procCreateInfo.hProcess));
    const uint32_t threadSeenBefore = proc.threadSeen;
    proc.terminatePending = 1;
    proc.threadSeen = 0;
    const bool isNt = proc.session.multiProcOk;
    bool anyStopped = false;
    IListIter<IThread> it(proc.threads);
    while (IThread* th = it.next()) {
        auto* t = dynamic_cast<W32Thread*>(th);
        if (!t || t->_threadState != DbkTState_STOPPED) continue;
        anyStopped = true;
        if (!isNt) {
            const uint32_t exitThread = proc.exitThreadAddress();
            if (dbkDebugEnabled)
                dbkOds("setting tOsId 0x%x to ExitThread addr 0x%x", unsigned(t->osThreadId()), unsigned(exitThread));
            RegState* regs = nullptr;
            if (t->context) t->context->regs(&regs);
            if (regs && exitThread) regs->r32.eip = exitThread;
        }
        t->resume();
    }
    if (!anyStopped || isNt) {
        NatDebugApi& api = natDebugApi();
        if (!api.terminateProcess(hProcess, kTerminateExitCode)) {
            const uint32_t osErr = api.lastError();
            if (dbkDebugEnabled) dbkOds("TerminateHndlr TerminateProcess -> %d", int(osErr));
            if (terminateHndlrEndedAlready(api, hProcess)) {
                *ret = hndlrDeferredStart(*this, true);
                return EvHndlrState_ACTIVE;
            }
            // The process runs on as a debuggee: its exceptions must reach the exception routine
            // again, or its breakpoints and faults would be passed over as if it were ending.
            proc.terminatePending = 0;
            proc.threadSeen = threadSeenBefore;
            *ret = DbkRetVal(proc.session.setOSErrCode(DbkErr_PROC_TERMINATE_ERROR, int32_t(osErr)));
            return EvHndlrState_COMPLETED;
        }
        if (dbkDebugEnabled) dbkOds("TerminateProcess OK handle 0x%x", unsigned(uintptr_t(hProcess)));
    }
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

int TerminateHndlr::advance(DbgEvent& ev) {
    auto& proc = *static_cast<W32Proc*>(iProc);
    if (ev.group == DbgEvent::WIN32_EV && ev.code == kW32ExitProcessEvent && ev.procOf() == &proc) {
        if (!restart) {
            hndlrComplete(*this, 0);
        } else {
            // The program starts again once this exit has been handled, from the window's turn: the
            // session goes on with it (no assertion ends it for the restart's sake).
            if (dbkDebugEnabled) dbkOds("TerminateHndlr::advance() restarting %s", proc._createPath);
            auto* advance = new DbgEvent;
            advance->setAdvance(this, 0, &proc, nullptr);
            proc.restartPending = true;
            if (!postAdvance(proc.session, advance))
                dbkAssertFct("(!\"TerminateHndlr::advance() PostMessage failed\")", __FILE__, __LINE__);
            mask = DbgEvent::ADVANCE;
        }
        if (dbkDebugEnabled) dbkOds("TerminateHndlr::advance() completed");
        return kEvNotHandled;
    }
    if (ev.group == DbgEvent::ADVANCE && ev.handler == this) {
        proc.restartPending = false;
        if (proc.startAgain() == 0)
            hndlrComplete(*this, 0);
        else
            setOSErrCode(deferredErrCond, DbkErr_PROC_CREATE_ERROR, int32_t(proc.createErr));
        state = EvHndlrState_COMPLETED;
        return kEvHandled;
    }
    return kEvNotHandled;
}

}  // namespace kvn
