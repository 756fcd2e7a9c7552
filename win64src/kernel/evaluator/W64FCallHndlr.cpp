// The function-call handler.
#include "W64FCallHndlr.h"

#include "DbkTrace.h"
#include "Eval32Hndlr.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

namespace {

void* addrDatum(uint64_t addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }

}  // namespace

W64FCallHndlr::W64FCallHndlr(W64Proc& p, IThread& t, uint64_t callSite, uint64_t catchAt, Eval32Hndlr* waiting)
    : W64EvHndlr(&p, EvHndlrOp_WIN64_FCALL),
      lproc(p),
      thread(t),
      callSiteAddr(callSite),
      catchAddr(catchAt),
      waitingHndlr(waiting) {
    doDelete = true;
    doCallBack = false;
}

EvHndlrState_t W64FCallHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    dbkAssert(!lproc.fCallPending());
    lproc.fCallPending(true);
    lproc.fCallAborted(false);
    W64EvHndlrMgr& mgr = lproc.getEvHndlrMgr();
    mgr.registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, addrDatum(callSiteAddr), false);
    if (catchAddr) mgr.registerHndlr(DbgEv_EXEC_BKPT, this, nullptr, addrDatum(catchAddr), false);
    if (waitingHndlr) mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, waitingHndlr, nullptr, this, false);
    EvHndlr* run = procHandlerMakers().newProcRunHndlr(lproc, false, false);
    DbkRetVal runRv = run ? mgr.addHndlr(run) : DbkRetVal(DbkErr_INVALID_REQUEST, false);
    if (runRv.isDeferred()) {
        runHndlr = run;
        mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
    }
    if (!runRv.isOk() && !runRv.isDeferred()) {
        if (dbkDebugEnabled) scope.trace("run hndlr failed to start, aborting function call");
        callComplete(CT_ABORT);
        rv = runRv;
        return EvHndlrState_COMPLETED;
    }
    state = EvHndlrState_ACTIVE;
    return EvHndlrState_ACTIVE;
}

void W64FCallHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT: {
            const uint64_t at = ev->data.execBkPt.addr;
            if (at == callSiteAddr) {
                thread.changeWhyStopped(DbkTStop_FCALL_RETURN);
                callComplete(CT_NORMAL);
            } else if (catchAddr && at == catchAddr) {
                thread.changeWhyStopped(DbkTStop_FCALL_RETURN);
                callComplete(CT_EXCEPT);
            } else {
                dbkAssert(!"W64FCallHndlr: breakpoint at an unexpected address");
                callComplete(CT_ABORT);
            }
            break;
        }
        case DbgEv_HNDLR_COMPLETION: {
            EvHndlr* done = ev->data.completedHndlr.hndlr;
            dbkAssert(done == runHndlr);
            if (done && done->state == EvHndlrState_CANCELLED) callComplete(CT_ABORT);
            runHndlr = nullptr;
            break;
        }
        default: dbkAssert(!"W64FCallHndlr: unexpected event"); break;
    }
}

void W64FCallHndlr::cancel() { callComplete(CT_ABORT); }

void W64FCallHndlr::callComplete(CompleteType how) {
    bool aborted = true;
    switch (how) {
        case CT_NORMAL: aborted = false; break;
        case CT_EXCEPT:
        case CT_ABORT: break;
        default: dbkAssert(!"W64FCallHndlr::callComplete: unknown completion"); break;
    }
    auto* t = dynamic_cast<W64Thread*>(&thread);
    RegState* regs = t ? t->contextRegs() : nullptr;
    if (regs) {
        // The function-call wrapper reads RCX as the call's outcome; a raising callee has no
        // result in RAX and RDX.
        regs->r64.rcx = how == CT_EXCEPT ? 0xFFFFFFFFull : 0;
        if (how == CT_EXCEPT) {
            regs->r64.rax = 0;
            regs->r64.rdx = 0;
        }
    }
    if (waitingHndlr) waitingHndlr->_callFailed = aborted;
    lproc.fCallAborted(aborted);
    lproc.fCallPending(false);
    lproc.setProcContinue(ContVal_WAITING, 0);
    if (dbkDebugEnabled)
        dbkOds("callComplete - aborted %d rcx %p rax %p rdx %p", int(aborted),
               reinterpret_cast<void*>(uintptr_t(regs ? regs->r64.rcx : 0)),
               reinterpret_cast<void*>(uintptr_t(regs ? regs->r64.rax : 0)),
               reinterpret_cast<void*>(uintptr_t(regs ? regs->r64.rdx : 0)));
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
