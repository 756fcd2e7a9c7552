// The process init handler.
#include "W64ProcInitHndlr.h"

#include "DbkTrace.h"
#include "IDbk.h"
#include "W64Proc.h"
#include "W64TContext.h"

namespace w64 {

W64ProcInitHndlr::W64ProcInitHndlr(W64Proc& p, W64Thread* t)
    : ProcInitEvHndlr(&p, EvHndlrOp_WIN64_PROC_INIT), proc(p), thread(t) {}

EvHndlrState_t W64ProcInitHndlr::start(DbkRetVal&) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64ProcInitHndlr::start()");
    RegState* regs = thread ? thread->contextRegs() : nullptr;
    dbkAssert(regs);
    proc._procState = DbkPState_MAPPED;
    proc.procStartAddr = regs ? regs->r64.rip : 0;
    if (dbkDebugEnabled) scope.trace(" procStartAddr 0x%x", unsigned(proc.procStartAddr));
    proc.getEvHndlrMgr().procInitHndlr = nullptr;
    proc.handleProcInit(thread);
    state = EvHndlrState_COMPLETED;
    return EvHndlrState_COMPLETED;
}

bool W64ProcInitHndlr::addHndlr(EvHndlr* h, DbkRetVal& rv) {
    if (h == this || !h->doCallBack) return false;
    switch (h->op) {
        case EvHndlrOp_WIN64_PROC_TERMINATE:
        case EvHndlrOp_WIN64_EXEC_BKPT:
        case EvHndlrOp_WIN64_ADDR_BREAK:
        case EvHndlrOp_WIN64_EVAL32_CALL:
        case EvHndlrOp_WIN64_HW_BKPT: return false;
        default: break;
    }
    setDeferredHndlr(h);
    rv = h->deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    proc.setProcContinue(ContVal_CONTINUE, 0);
    return true;
}

}  // namespace w64
