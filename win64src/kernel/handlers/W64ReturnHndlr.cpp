// The return-from-function handler.
#include "W64ReturnHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"
#include "W64Proc.h"

namespace w64 {

namespace {

// How far above the stack start the scan for return addresses may look.
constexpr int stackScanSize = 0x100000;

}  // namespace

W64ReturnHndlr::W64ReturnHndlr(W64Proc& p, W64Thread& t) : W64EvHndlr(&p, EvHndlrOp_WIN64_RETURN), thread(t), proc(p) {}

IThread* W64ReturnHndlr::inThread() { return &thread; }

bool W64ReturnHndlr::callSiteHandler(void* clientData, uint64_t slotAddr, uint64_t retAddr) {
    auto* self = static_cast<W64ReturnHndlr*>(clientData);
    if (self->proc.getEvHndlrMgr().registerHndlr(DbgEv_EXEC_BKPT, self, &self->thread,
                                                 reinterpret_cast<void*>(uintptr_t(retAddr)), false)) {
        // The innermost slot reported is taken for the caller's frame: once the return address
        // there has been popped, the stack pointer stands just above it.
        if (!self->planted) self->stackAddr = slotAddr + 8;
        self->planted = true;
    }
    return true;
}

EvHndlrState_t W64ReturnHndlr::start(DbkRetVal& rv) {
    DBK_ENTRY_TRACE(scope);
    state = EvHndlrState_COMPLETED;
    rv = DbkRetVal();
    thread.callStack.clear();
    const int32_t callCount = thread.callStack.getCallCount();
    bool active = false;
    if (callCount == 0) {
        thread.scanStack(stackScanSize, callSiteHandler, this);
        active = planted;
    } else if (callCount == 1) {
        // The outermost frame: there is no caller to stop in, only another stop ends the run.
        if (dbkDebugEnabled) scope.trace("callCount (1)");
        active = true;
    } else {
        const StackItem& caller = thread.callStack.item(1);
        const uint64_t retAddr = caller.retAddr.u.a64.off;
        stackAddr = caller.frameAddr;
        if (dbkDebugEnabled) scope.trace("stack 0x%08x ret 0x%08x", unsigned(stackAddr), unsigned(retAddr));
        if (stackAddr && retAddr) {
            if (!proc.getEvHndlrMgr().registerHndlr(DbgEv_EXEC_BKPT, this, &thread,
                                                    reinterpret_cast<void*>(uintptr_t(retAddr)), false)) {
                // Nothing could be planted at the return address: no run could end here.
                rv = DbkRetVal(DbkErr_INVALID_REQUEST, false);
                return EvHndlrState_COMPLETED;
            }
            active = true;
        }
    }
    if (!active) return EvHndlrState_COMPLETED;
    if (!waitOnRun()) {
        proc.getEvHndlrMgr().unregisterAllCalls(this);
        rv = DbkRetVal(DbkErr_INVALID_REQUEST, false);
        return EvHndlrState_COMPLETED;
    }
    doCallBack = true;
    proc.setProcContinue(ContVal_CONTINUE, 0);
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    state = EvHndlrState_ACTIVE;
    return EvHndlrState_ACTIVE;
}

bool W64ReturnHndlr::waitOnRun() {
    W64EvHndlrMgr& mgr = proc.getEvHndlrMgr();
    EvHndlr* run = procHandlerMakers().newProcRunHndlr(proc, false, false);
    if (!run) {
        dbkAssert(!"DBK not implemented: W64ProcRunHndlr");
        return false;
    }
    DbkRetVal rv = mgr.addHndlr(run);
    dbkAssert(rv.isOk() || rv.isDeferred());
    if (rv.isDeferred()) {
        pendingRunHndlr = run;
        mgr.registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, run, false);
    } else {
        pendingRunHndlr = nullptr;
    }
    return rv.isOk() || rv.isDeferred();
}

void W64ReturnHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT: {
            RegState* regs = thread.contextRegs();
            if (regs && regs->r64.rsp == stackAddr) {
                proc.setProcContinue(ContVal_NO_CONTINUE, 0);
                state = EvHndlrState_COMPLETED;
                break;
            }
            // A deeper activation of the caller came back here first: the int3 stays for ours.
            waitOnRun();
            break;
        }
        case DbgEv_HNDLR_COMPLETION: {
            EvHndlr* done = ev->data.completedHndlr.hndlr;
            dbkAssert(done == pendingRunHndlr);
            pendingRunHndlr = nullptr;
            if (done && done->state == EvHndlrState_CANCELLED) state = EvHndlrState_COMPLETED;
            break;
        }
        default: dbkAssert(!"W64ReturnHndlr: unexpected event"); break;
    }
}

void W64ReturnHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("W64ReturnHndlr::cancel()");
    state = EvHndlrState_COMPLETED;
}

}  // namespace w64
