// Event handlers: the handler base and the process initialisation handler.
#include "EvHndlr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EvHndlrMgr.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

bool isThreadSpecificHndlr(EvHndlrOp_t op) {
#ifdef DBK_WIN64_EVENTS
    switch (op) {
        case EvHndlrOp_WIN64_INSTR_STEP_INTO:
        case EvHndlrOp_WIN64_INSTR_STEP_OVER:
        case EvHndlrOp_WIN64_STEP_THROUGH_BKPT:
        case EvHndlrOp_WIN64_FCALL:
        case EvHndlrOp_WIN64_STMT_STEP:
        case EvHndlrOp_WIN64_RETURN: return true;
        default: return false;
    }
#else
    // A return from a function is driven by a breakpoint that any thread may reach.
    return op == EvHndlrOp_INSTR_STEP || op == EvHndlrOp_STMT_STEP || op == EvHndlrOp_RETURN;
#endif
}

EvHndlr::EvHndlr(IProc* proc, EvHndlrOp_t operation)
    : iProc(proc), op(operation), registeredCalls(true, 4, true, StdAlloc::get()) {}

EvHndlr::~EvHndlr() { registeredCalls.freeAll(true); }

void EvHndlr::printHndlr() {
    if (!dbkDebugEnabled) return;
    IThread* t = inThread();
    dbkOds("0x%x %s %s osTid %d", unsigned(uintptr_t(this)), evHndlrOpName(op), hndlrStateStr(int(state)),
           t ? int(t->osThreadId()) : 0);
}

bool EvHndlr::checkCallArg(DbgEvent*, void*) {
    dbkAssert(!"EvHndlr::checkCallArg");
    return true;
}

DbkRetVal ProcInitEvHndlr::setDeferredHndlr(EvHndlr* h) {
    if (deferredHndlr) return DbkRetVal(DbkErr_ALREADY_RUNNING, false);
    deferredHndlr = h;
    return h->deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
}

void ProcInitEvHndlr::execDeferredHndlr() {
    EvHndlrMgr* mgr = iProc->evHndlrMgr();
    if (!deferredHndlr || !mgr) return;
    // Once handed to the manager the handler is no longer held: a later call must not start it
    // again, and a later hold must be possible.
    EvHndlr* h = deferredHndlr;
    deferredHndlr = nullptr;
    mgr->addHndlr(h);
}
