// The evaluation requests a managed evaluator posts to its evaluator thread and what the thread does
// with them. A condition is served so far; it runs no call in the debuggee, so it always completes.
#include <cstring>
#include <exception>

#include "DbkAssert.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "WMCEvaluator.h"
#include "WMCProcServices.h"
#include "WMCVal.h"

namespace {

constexpr unsigned evalIllegalCondRes = 2058;  // "illegal type for conditional expression"
constexpr unsigned evalNoValueRes = 2059;      // "could not evaluate expression"
constexpr unsigned evalBusyRes = 2061;         // "evaluator busy"

// Copies the text into the buffer: at most size - 1 characters and the terminator; a buffer of
// size 0 is not written.
void copyToBuf(char* buf, int32_t size, const char* text) {
    if (!buf || size <= 0) return;
    size_t n = std::strlen(text);
    if (n > size_t(size) - 1) n = size_t(size) - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
}

}  // namespace

DbkRetVal WMCEvaluator::startEvalCond(const char* expr, int32_t errSize) {
    evalArgs.expression = expr ? expr : "";
    evalArgs.callPerm = 0;
    evalArgs.canModify = 0;
    evalArgs.resultBuf.assign(errSize > 0 ? size_t(errSize) : 0, '\0');
    evalArgs.condResult = 1;
    evalArgs.opComplete = false;
    evalArgs.returnCode = -1;
    evalArgs.dbkRetVal = DbkRetVal(DbkErr_EVAL_CONDITION_FAILED, false);
    // Without a thread the request ends at once with its preset result.
    evalArgs.opComplete = !evalThread.post(WMCEvalOp_EVALCOND) || evalThread.operationComplete();
    return evalArgs.dbkRetVal;
}

void WMCEvaluator::runEvalOp(uint32_t op) {
    if (dbkDebugEnabled)
        dbkOds("WMCEvaluator::evalThreadMain handle %s",
               op == WMCEvalOp_EVALCOND ? "WMCEvalOp_EVALCOND" : "UNKNOWN Op");
    IDbk* session = _ourProc ? _ourProc->iDbk : nullptr;
    // Kernel entries made on this thread while it serves the request take no API lock: the
    // requester holds it and waits.
    if (session) session->evalThreadId = os_threadid();
    ExprEng* eng = exprEng();
    assertRaiseOn();
    try {
        _isBusy = true;
        if (op == WMCEvalOp_EVALCOND)
            evalCondOp(eng);
        else
            dbkAssert(!"unexpected eval operation");
        if (dbkDebugEnabled) dbkOds("WMCEvalThreadMain: op complete: cleaning up");
    } catch (...) {
        if (dbkDebugEnabled) dbkOds("EXCEPTION raised");
    }
    _isBusy = false;
    assertRaiseOff();
    if (eng) eng->reset();
    if (session) session->evalThreadId = 0;
}

void WMCEvaluator::evalCondOp(ExprEng* eng) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("ExprEng::doEvalCond(%s)", evalArgs.expression.c_str());
    evalArgs.condResult = 1;
    if (!evalArgs.resultBuf.empty()) evalArgs.resultBuf[0] = '\0';
    if (!eng) return;
    // The engine keeps the first error of an evaluation past its reset (inspectors show it); a new
    // evaluation starts without one.
    eng->errText[0] = '\0';
    if (dbkDebugEnabled)
        dbkOds("ExprEng(%s)::doEval(%s), optStr \"%s\"", eng->name, evalArgs.expression.c_str(),
               eng->optStr ? eng->optStr : "<>");
    WMCVal* val = eng->mkVal();
    if (!val) {
        eng->setErr(kernelResString(evalNoValueRes));
    } else {
        evalArgs.returnCode = 0;
        const uint8_t* sig = val->typeSig();
        uint8_t ty = sig && val->typeSigLen() > 0 ? sig[0] : uint8_t(ELEMENT_TYPE_END);
        auto* single = dynamic_cast<SingleVal*>(val);
        if (val->valErrStr[0]) {
            eng->setErr(val->valErrStr);
        } else if (ty == ELEMENT_TYPE_CLASS || ty == ELEMENT_TYPE_VALUETYPE || ty == ELEMENT_TYPE_OBJECT ||
                   ty == ELEMENT_TYPE_SZARRAY || ty == ELEMENT_TYPE_ARRAY) {
            evalArgs.condResult = val->haveValue() ? -1 : 0;
        } else if (single && single->elementVal) {
            evalArgs.condResult = single->elementVal->isZero() ? 0 : -1;
        } else if (ty == ELEMENT_TYPE_END || ty == ELEMENT_TYPE_VOID) {
            evalArgs.condResult = 0;
        } else {
            eng->setErr(kernelResString(evalIllegalCondRes));
        }
        delete val;
    }
    if (eng->errText[0]) {
        copyToBuf(evalArgs.resultBuf.data(), int32_t(evalArgs.resultBuf.size()), eng->errText);
        evalArgs.returnCode = -1;
    }
    evalArgs.dbkRetVal = evalArgs.returnCode != 0 ? DbkRetVal(DbkErr_EVAL_FAILED, false) : DbkRetVal();
    if (dbkDebugEnabled)
        dbkOds("ExprEng::doEval(%s)->0x%x", evalArgs.expression.c_str(), unsigned(evalArgs.dbkRetVal.hr()));
}

DbkRetVal WMCEvaluator::evalCondition(WMCThread* thread, const char* expr, char* buf, int32_t len, int32_t* result) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCEvaluator::evalCondition");
    DbkRetVal rc(DbkErr_EVAL_CONDITION_FAILED, false);
    int32_t cond = 1;
    ExprEng* eng = exprEng();
    if (_isBusy) {
        copyToBuf(buf, len, kernelResString(evalBusyRes));
    } else if (expr && *expr && eng) {
        CodePos cp{0, 0, 0};
        if (_ourProc) _ourProc->importCodePos(cp);
        eng->setCurrScope(cp, thread, 1, "");
        if (eng->haveCurrScope) {
            rc = startEvalCond(expr, len);
            if (evalArgs.opComplete) {
                if (dbkDebugEnabled)
                    dbkOds("eval condition expr %s-> %d, err %s", expr, int(evalArgs.condResult),
                           evalArgs.resultText());
                copyToBuf(buf, len, evalArgs.resultText());
                cond = evalArgs.condResult;
            } else {
                dbkAssert(rc.isDeferred());
                if (services) services->applyStopOrContinue();
            }
        }
    }
    if (result) *result = cond;
    return rc;
}
