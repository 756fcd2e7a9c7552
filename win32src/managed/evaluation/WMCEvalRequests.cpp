// The evaluation requests a managed evaluator posts to its evaluator thread and what the thread does
// with them. A request that runs a call in the debuggee is deferred: its requester returns the
// deferred result and the results go to the client when the last call's handler completes.
#include <cstring>
#include <memory>

#include "CLRInspect.h"
#include "ClassInsp.h"
#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ErrCond.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "ProxyInsp.h"
#include "WMCCallVals.h"
#include "WMCEvaluator.h"
#include "WMCFCallHndlr.h"
#include "WMCThread.h"

const char* wmcEvalOpName(uint32_t op) {
    switch (op) {
        case WMCEvalOp_NONE: return "WMCEvalOp_NONE";
        case WMCEvalReq_EXIT: return "WMCEvalOp_EXIT";
        case WMCEvalOp_EVALUATE: return "WMCEvalOp_EVALUATE";
        case WMCEvalOp_MODIFY: return "WMCEvalOp_MODIFY";
        case WMCEvalOp_INSPECT: return "WMCEvalOp_INSPECT";
        case WMCEvalOp_PROPVAL: return "WMCEvalOp_PROPVAL";
        case WMCEvalOp_EVALCOND: return "WMCEvalOp_EVALCOND";
        case WMCEvalOp_REFRESH_INSP: return "WMCEvalOp_REFRESH_INSP";
        default: return "UNKNOWN Op";
    }
}

namespace {

// Copies the text into the buffer: at most size - 1 characters and the terminator; a buffer of
// size 0 is not written.
void wmcCopyToBuf(char* buf, int32_t size, const char* text) {
    if (!buf || size <= 0) return;
    size_t n = std::strlen(text ? text : "");
    if (n > size_t(size) - 1) n = size_t(size) - 1;
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The fields every request starts with, the request code and the preset result.
void wmcResetRequest(WMCEvalArgs& a, DbkRetVal preset) {
    a.opComplete = false;
    a.fCallHndlr = nullptr;
    a.deferredId = 0;
    a.returnCode = -1;
    a.dbkRetVal = preset;
    a.insp = nullptr;
    a.proxyInsp = nullptr;
}

void wmcNewResultBuf(WMCEvalArgs& a, int32_t size) { a.resultBuf.assign(size > 0 ? size_t(size) : 0, '\0'); }

// Posts the request; a thread that has left ends it at once with its preset result.
void wmcPostRequest(WMCEvaluator& e, uint32_t op) {
    e.evalArgs.opComplete = !e.evalThread.post(op) || e.evalThread.operationComplete();
}

}  // namespace

DbkRetVal WMCEvaluator::startEval(const char* expr, uint32_t allowedCalls, int32_t resultSize, int32_t* returnCode) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_FAILED, false));
    evalArgs.expression = expr ? expr : "";
    lastExpr = evalArgs.expression;
    evalArgs.callPerm = allowedCalls;
    wmcNewResultBuf(evalArgs, resultSize);
    evalArgs.canModify = 1;
    wmcPostRequest(*this, WMCEvalOp_EVALUATE);
    if (returnCode) *returnCode = evalArgs.returnCode;
    return evalArgs.dbkRetVal;
}

DbkRetVal WMCEvaluator::startModify(const char* newValue, int32_t resultSize, int32_t* returnCode) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_FAILED, false));
    evalArgs.expression = lastExpr;
    evalArgs.newValue = newValue ? newValue : "";
    evalArgs.callPerm = 0;
    evalArgs.canModify = 0;
    wmcNewResultBuf(evalArgs, resultSize);
    wmcPostRequest(*this, WMCEvalOp_MODIFY);
    if (returnCode) *returnCode = evalArgs.returnCode;
    return evalArgs.dbkRetVal;
}

void WMCEvaluator::startInspect(const char* expr, ProxyInsp* proxy) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_FAILED, false));
    evalArgs.expression = expr ? expr : "";
    evalArgs.callPerm = 1;
    evalArgs.canModify = 1;
    wmcNewResultBuf(evalArgs, 256);
    evalArgs.proxyInsp = proxy;
    wmcPostRequest(*this, WMCEvalOp_INSPECT);
}

DbkRetVal WMCEvaluator::startPropEval(PropVal* prop, ClassInsp* insp, int32_t memberIndex, char* memberName,
                                      char* memberType, uint32_t memberFlags) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_FAILED, false));
    evalArgs.propVal = prop;
    evalArgs.classInsp = insp;
    evalArgs.memberIndex = memberIndex;
    evalArgs.memberName = memberName;
    evalArgs.memberType = memberType;
    evalArgs.memberFlags = memberFlags;
    evalArgs.memberRC = 0;
    evalArgs.memberValue = nullptr;
    evalArgs.expression.clear();
    evalArgs.callPerm = 1;
    evalArgs.canModify = 1;
    wmcNewResultBuf(evalArgs, 256);
    wmcPostRequest(*this, WMCEvalOp_PROPVAL);
    return evalArgs.dbkRetVal;
}

DbkRetVal WMCEvaluator::startEvalCond(const char* expr, int32_t errSize) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_CONDITION_FAILED, false));
    evalArgs.expression = expr ? expr : "";
    evalArgs.callPerm = 0;
    evalArgs.canModify = 0;
    wmcNewResultBuf(evalArgs, errSize);
    evalArgs.condResult = 1;
    wmcPostRequest(*this, WMCEvalOp_EVALCOND);
    return evalArgs.dbkRetVal;
}

DbkRetVal WMCEvaluator::startInspRefresh(CLRInspect* insp) {
    wmcResetRequest(evalArgs, DbkRetVal(DbkErr_EVAL_FAILED, false));
    evalArgs.insp = insp;
    wmcPostRequest(*this, WMCEvalOp_REFRESH_INSP);
    return evalArgs.dbkRetVal;
}

namespace {

// EVALUATE and MODIFY: the inspector the evaluation made gives the result text and goes.
void wmcResultFromInsp(WMCEvalArgs& a, const char* traceText) {
    if (!a.insp) return;
    a.insp->valRefresh();
    a.insp->toStr(a.resultBuf.data(), a.resultSize());
    if (dbkDebugEnabled) dbkOds(traceText, a.resultText());
    a.insp->delInsp();
    a.insp = nullptr;
}

void wmcPropValOp(WMCEvalArgs& a) {
    dbkAssert(a.propVal);
    if (!a.propVal) return;
    std::unique_ptr<SingleVal> copy(a.propVal->clone());
    if (dbkDebugEnabled) dbkOds("evalThreadMain WMCEvalOp_PROPVAL %s", a.memberName ? a.memberName : "");
    copy->getValue();
    const char* text = copy->valErrStr[0] ? copy->valErrStr : copy->valueStr(512, true);
    wmcCopyToBuf(a.resultBuf.data(), a.resultSize(), text);
    a.returnCode = 0;
    a.memberRC = 0;
    a.memberValue = a.classInsp ? a.classInsp->pooled(a.resultText()) : nullptr;
    if (dbkDebugEnabled) dbkOds("WMCEvalOp_PROPVAL->%s rc %d", a.resultText(), int(a.returnCode));
}

void wmcRefreshOp(WMCEvalArgs& a) {
    dbkAssert(a.insp);
    if (!a.insp) return;
    a.insp->valRefresh();
    if (!a.fCallHndlr) {
        char scratch[1024];
        a.insp->toStr(scratch, int32_t(sizeof scratch));
        if (dbkDebugEnabled) dbkOds("WMCEvalOp_REFRESH_INSP");
        a.dbkRetVal = DbkRetVal();
    } else if (dbkDebugEnabled) {
        dbkOds("WMCEvalOp_REFRESH_INSP deferred by fcall");
    }
}

// The completion of a deferred request that ended by an exception: the request's failure, with
// no result record.
void wmcFailDeferred(ErrCond& cond, uint32_t op) {
    DbkErr_t code = DbkErr_EVAL_FAILED;
    if (op == WMCEvalOp_EVALCOND) code = DbkErr_EVAL_CONDITION_FAILED;
    if (op == WMCEvalOp_MODIFY) code = DbkErr_MODIFY_FAILED;
    cond.errInfoTy = DbkErrInfoTy_NONE;
    cond.errVal = DbkRet_ERR;
    cond.errCode = code;
}

}  // namespace

void WMCEvaluator::runEvalOp(uint32_t op) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::evalThreadMain handle %s", wmcEvalOpName(op));
    IDbk* session = _ourProc ? _ourProc->iDbk : nullptr;
    // Kernel entries made on this thread while it serves the request take no API lock: the
    // requester holds it and waits.
    if (session) session->evalThreadId = os_threadid();
    ExprEng* eng = exprEng();
    assertRaiseOn();
    evalThreadOp = op;
    try {
        _isBusy = true;
        switch (op) {
            case WMCEvalOp_EVALUATE:
                if (eng) eng->doEval(WMCEvalOp_EVALUATE);
                wmcResultFromInsp(evalArgs, "Op_EVALUATE->%s");
                break;
            case WMCEvalOp_MODIFY:
                if (eng) eng->doEval(WMCEvalOp_MODIFY);
                wmcResultFromInsp(evalArgs, "Op_MODIFY->%s");
                break;
            case WMCEvalOp_INSPECT:
                if (eng) eng->doEval(WMCEvalOp_EVALUATE);
                break;
            case WMCEvalOp_PROPVAL: wmcPropValOp(evalArgs); break;
            case WMCEvalOp_EVALCOND: {
                DBK_ENTRY_TRACE(scope);
                if (dbkDebugEnabled) scope.trace("ExprEng::doEvalCond(%s)", evalArgs.expression.c_str());
                evalArgs.condResult = 1;
                if (!evalArgs.resultBuf.empty()) evalArgs.resultBuf[0] = '\0';
                if (eng) eng->doEval(WMCEvalOp_EVALCOND);
                break;
            }
            case WMCEvalOp_REFRESH_INSP: wmcRefreshOp(evalArgs); break;
            default: dbkAssert(!"unexpected eval operation");
        }
        if (dbkDebugEnabled) dbkOds("WMCEvalThreadMain: op complete: cleaning up");
        if (evalArgs.fCallHndlr) {
            // The busy flag stays set until the client has taken the deferred result.
            finishDeferredOp(evalArgs.fCallHndlr->deferredErrCond);
            evalArgs.fCallHndlr->deferredErrCond.noteEvalBusy(this);
        } else {
            _isBusy = false;
        }
    } catch (...) {
        if (dbkDebugEnabled) dbkOds("EXCEPTION raised");
        // A request that was deferred still ends with the client's completion: it must say that
        // the request failed, not that it is still deferred.
        if (evalArgs.fCallHndlr) wmcFailDeferred(evalArgs.fCallHndlr->deferredErrCond, op);
        _isBusy = false;
    }
    assertRaiseOff();
    if (eng) eng->reset();
    evalThreadOp = WMCEvalOp_NONE;
    if (session) session->evalThreadId = 0;
}
