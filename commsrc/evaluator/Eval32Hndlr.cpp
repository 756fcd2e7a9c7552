#include "Eval32Hndlr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EvHndlrMgr.h"
#include "Eval32.h"
#include "IDbk.h"
#include "IProc.h"

Eval32Hndlr::Eval32Hndlr(Eval32& e, EvalOp_t o)
#ifdef DBK_WIN64_EVENTS
    : EvHndlr(e._ourProc, EvHndlrOp_WIN64_EVAL32_CALL),
#else
    : EvHndlr(e._ourProc, EvHndlrOp_EVAL32_CALL),
#endif
      eval(e),
      evalOp(o) {
    deferredErrCond.errInfoTy = DbkErrInfoTy_NONE;
}

Eval32Hndlr::~Eval32Hndlr() = default;

bool Eval32Hndlr::checkCallArg(DbgEvent* ev, void* datum) { return eval.completionMatches(ev, datum); }

void Eval32Hndlr::cancel() { state = EvHndlrState_COMPLETED; }

void Eval32Hndlr::printHndlr() {
    if (dbkDebugEnabled) dbkOds("Eval32Hndlr::printHndlr - eval %s", evalTypeStr(int(eval._evalTy)));
    EvHndlr::printHndlr();
}

void Eval32Hndlr::registerFCall(bool listen) {
    EvHndlrMgr* mgr = iProc ? iProc->evHndlrMgr() : nullptr;
    EvHndlr* fcall = _fCallHndlr;
    _fCallHndlr = nullptr;
    if (!mgr || !fcall) return;
    if (listen && !eval.fCallHndlrRegistersWaiting())
        mgr->registerHndlr(DbgEv_HNDLR_COMPLETION, this, nullptr, nullptr, false);
    mgr->addHndlr(fcall);
    if (!iProc->_handlingEvents) eval.applyStopOrContinue();
}

EvHndlrState_t Eval32Hndlr::start(DbkRetVal& ret) {
    eval.evalOp(evalOp);
    if (!eval._deferred) return EvHndlrState_COMPLETED;
    registerFCall(true);
    eval.AddRef();
    // The evaluation thread already set the kind of result; numbering the call keeps it.
    uint32_t kind = deferredErrCond.errInfoTy;
    ret = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    deferredErrCond.errInfoTy = kind;
    doCallBack = true;
    return EvHndlrState_ACTIVE;
}

void Eval32Hndlr::advance(DbgEvent*) {
    dbkAssert(eval._evHndlr == this);
    if (_callFailed) {
        deferredErrCond.errVal = DbkRet_ERR;
        deferredErrCond.errCode = DbkErr_EVAL_FAILED;
    } else {
        deferredErrCond.errVal = DbkRet_OK;
    }
    eval.evalPendingSem.signal();
    eval.evalDoneOrDeferredSem.waitFor();
    if (eval._deferred) {
        registerFCall(false);
        return;
    }
    if (dbkDebugEnabled) dbkOds("Ev32Hndlr: deferred op complete: cleaning up");
    dbkAssert(deferredErrCond.errInfoTy != DbkErrInfoTy_NONE);
    eval._evHndlr = nullptr;
    eval.Release();
    if (iProc && iProc->_handlingEvents) eval.setProcNoContinue();
    state = EvHndlrState_COMPLETED;
}
