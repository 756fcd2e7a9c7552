// A call in the debuggee made by the evaluator thread: the first call of a request defers the
// request to its requester, every call waits for its handler to see it end, and the finished
// request's results go into the last handler's deferred error condition for the client.
#include "CLRInspect.h"
#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ErrCond.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "ProxyInsp.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCFCallHndlr.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

bool WMCEvaluator::runsCalls() {
    WMCProcServices* ps = primary()->services;
    return ps && ps->handlerManager() && os_threadid() == evalThread.threadId();
}

bool WMCEvaluator::execCall(ExprEng* eng, bool clearFEval) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("WMCEvaluator::execCall");
        dbkOds("WMCEvaluatorCS::execCall()");
    }
    WMCProcServices* ps = primary()->services;
    if (!eng || !eng->thread || !runsCalls()) return false;
    if (evalThread.aborted()) os_raiseException("evaluation aborted");
    auto* h = new WMCFCallHndlr(_ourProc, ps, eng->thread, eng);
    eng->byException = 0;
    DbkRetVal rc = ps->handlerManager()->addHndlr(h);
    dbkAssert(rc.isDeferred());
    if (evalArgs.deferredId == 0) {
        evalArgs.dbkRetVal = rc;
        evalArgs.deferredId = rc.isDeferred() ? int32_t(uint32_t(rc.hr()) & 0xFFFFu) : 0;
    }
    evalArgs.fCallHndlr = h;
    // The requester wakes, finds the request not complete and returns the deferred result.
    evalThread.signalDoneOrDeferred(false);
    evalThread.waitCallEnded();
    // Another evaluator's request may have run meanwhile: this thread is the callback thread again.
    if (IDbk* session = _ourProc ? _ourProc->iDbk : nullptr) session->evalThreadId = os_threadid();
    if (eng->callAborted || evalThread.aborted()) os_raiseException("evaluation aborted");
    if (clearFEval) {
        if (dbkDebugEnabled) dbkOds(" fEval %d cleared", int(eng->fEvalId));
        eng->fEvalId = 0;
    }
    return true;
}

void WMCEvaluator::finishDeferredOp(ErrCond& cond) {
    WMCEvalArgs& a = evalArgs;
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::finishDeferredOp(deferred api %d)", int(a.deferredId));
    cond.errNum = a.deferredId;
    cond.errVal = 0;
    cond.errCode = 0;
    ExprEng* eng = exprEng();
    if (eng && eng->haveCurrScope && eng->thread) eng->thread->changeWhyStopped(DbkTStop_FCALL_RETURN);
    switch (evalThreadOp) {
        case WMCEvalOp_EVALUATE: {
            cond.errInfoTy = DbkErrInfoTy_EVAL_RESULT;
            EvalResultInfo_t& r = cond.errInfo.evalResultInfo;
            r.returnCode = a.returnCode;
            r.exprStr = a.expression.data();
            r.resultStr = a.resultBuf.empty() ? nullptr : a.resultBuf.data();
            if (dbkDebugEnabled) dbkOds("eval result %s", a.resultText());
            r.canModify = a.canModify;
            r.address = DbkProcAddr_t{};
            r.address.form = DAF_WMCIL;
            r.resultSize = a.resultSize();
            break;
        }
        case WMCEvalOp_MODIFY: {
            cond.errInfoTy = DbkErrInfoTy_MODIFY_RESULT;
            ModifyResultInfo_t& r = cond.errInfo.modifyResultInfo;
            r.returnCode = a.returnCode;
            r.exprStr = a.expression.data();
            r.resultStr = a.resultBuf.empty() ? nullptr : a.resultBuf.data();
            if (dbkDebugEnabled) dbkOds("modify result %s", a.resultText());
            break;
        }
        case WMCEvalOp_INSPECT:
            cond.errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
            cond.errInfo.inspectResultInfo.insp = a.proxyInsp;
            if (a.proxyInsp) {
                a.proxyInsp->setInsp(a.insp);
            } else if (a.insp) {
                // The client let the pending proxy go: nobody takes the inspector.
                if (dbkDebugEnabled) dbkOds("finishDeferredOp: proxy released while pending");
                a.insp->DbkRelease();
                a.insp = nullptr;
            }
            break;
        case WMCEvalOp_PROPVAL: {
            cond.errInfoTy = DbkErrInfoTy_INSPECT_PROPERTY_RESULT;
            InspectGetPropertyInfo_t& r = cond.errInfo.inspectGetPropertyInfo;
            r.memberRC = a.memberRC;
            r.memberIndex = a.memberIndex;
            r.memberName = a.memberName;
            r.memberType = a.memberType;
            r.memberValue = a.memberValue;
            r.memberFlags = a.memberFlags;
            if (dbkDebugEnabled)
                dbkOds("propVal deferred result %s %s %s %d", a.memberName ? a.memberName : "",
                       a.memberType ? a.memberType : "", a.memberValue ? a.memberValue : "", int(a.memberIndex));
            break;
        }
        case WMCEvalOp_EVALCOND: {
            cond.errInfoTy = DbkErrInfoTy_EVAL_CONDITION_RESULT;
            EvalConditionResultInfo_t& r = cond.errInfo.evalConditionResultInfo;
            r.returnCode = a.condResult;
            r.exprStr = a.expression.data();
            r.errStr = a.resultBuf.empty() ? nullptr : a.resultBuf.data();
            if (dbkDebugEnabled)
                dbkOds("evalCond deferred expr %s -> %d err %s", a.expression.c_str(), int(a.condResult),
                       a.resultText());
            break;
        }
        case WMCEvalOp_REFRESH_INSP:
            cond.errInfoTy = DbkErrInfoTy_INSPECT_RESULT;
            cond.errInfo.inspectResultInfo.insp =
                a.insp && a.insp->proxy ? a.insp->proxy : static_cast<IDbkInspect*>(a.insp);
            a.insp = nullptr;
            break;
        default: dbkAssert(!"unrecognized deferred op");
    }
}
