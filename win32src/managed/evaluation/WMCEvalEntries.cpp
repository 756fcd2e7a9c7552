// The evaluator's entries that run an expression on its thread: evaluate, modify and a breakpoint
// condition. Each sets the engine's scope on the client's thread, posts the request and, when a
// call in the debuggee deferred it, lets the process run the call.
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ExprEng.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "WMCEvaluator.h"
#include "WMCProcServices.h"

namespace {

constexpr unsigned evalEntryBusyRes = 2061;  // "evaluator busy"

// At most size - 1 characters and the terminator; a buffer of size 0 is not written.
void evalEntryCopy(char* buf, int32_t size, const char* text) {
    if (!buf || size <= 0) return;
    size_t n = std::strlen(text ? text : "");
    if (n > size_t(size) - 1) n = size_t(size) - 1;
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

}  // namespace

DbkRetVal WMCEvaluator::evaluate(WMCThread* thread, const char* expr, char* buf, int32_t size, int32_t* canModify,
                                 uint32_t allowedCalls, CodePos cp, const char* optStr, int32_t* returnCode) {
    if (dbkDebugEnabled)
        dbkOds("%s::evaluate %s optStr %s allow %s ", identString(), expr ? expr : "", optStr ? optStr : "",
               exprEngCallPermName(allowedCalls));
    int32_t rcOut = -1, modOut = 0;
    DbkRetVal rc(DbkErr_EVAL_FAILED, false);
    assertRaiseOn();
    try {
        ExprEng* eng = exprEng();
        if (_isBusy) {
            evalEntryCopy(buf, size, "..");
        } else {
            evalEntryCopy(buf, size, "??");
            if ((cp.symtab_no & 0x80000000u) && _ourProc) _ourProc->importCodePos(cp);
            if (eng) {
                eng->setCurrScope(cp, thread, 1, optStr);
                eng->callPerm = allowedCalls;
            }
            if (eng && eng->haveCurrScope) {
                rc = startEval(expr, allowedCalls, size, nullptr);
                if (evalArgs.opComplete) {
                    evalEntryCopy(buf, size, evalArgs.resultText());
                    if (dbkDebugEnabled) dbkOds("::evaluate->%s", evalArgs.resultText());
                    rcOut = evalArgs.returnCode;
                    modOut = evalArgs.canModify;
                } else {
                    dbkAssert(rc.isDeferred());
                    if (services) services->applyStopOrContinue();
                }
            }
        }
    } catch (...) {
        if (dbkDebugEnabled) dbkOds("EXCEPTION raised");
    }
    assertRaiseOff();
    if (returnCode) *returnCode = rcOut;
    if (canModify) *canModify = modOut;
    return rc;
}

namespace {

// What a condition and a modification share: the thread's own scope, the request, and the
// request's text and value when it completed.
struct EvalEntryKind {
    const char* scopeText;
    const char* doneTrace;
    DbkRetVal failed;
    int32_t failedValue;
    bool isModify;
};

DbkRetVal evalEntryRun(WMCEvaluator& e, const EvalEntryKind& k, WMCThread* thread, const char* expr, char* buf,
                       int32_t len, int32_t* result) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("%s", k.scopeText);
    DbkRetVal rc = k.failed;
    int32_t value = k.failedValue;
    ExprEng* eng = e.exprEng();
    if (e._isBusy) {
        evalEntryCopy(buf, len, kernelResString(evalEntryBusyRes));
    } else if (expr && *expr && eng) {
        CodePos cp{0, 0, 0};
        if (e._ourProc) e._ourProc->importCodePos(cp);
        eng->setCurrScope(cp, thread, 1, "");
        if (eng->haveCurrScope) {
            rc = k.isModify ? e.startModify(expr, len, nullptr) : e.startEvalCond(expr, len);
            if (e.evalArgs.opComplete) {
                value = k.isModify ? e.evalArgs.returnCode : e.evalArgs.condResult;
                if (dbkDebugEnabled) dbkOds(k.doneTrace, expr, int(value), e.evalArgs.resultText());
                evalEntryCopy(buf, len, e.evalArgs.resultText());
            } else {
                dbkAssert(rc.isDeferred());
                if (e.services) e.services->applyStopOrContinue();
            }
        }
    }
    if (result) *result = value;
    return rc;
}

}  // namespace

DbkRetVal WMCEvaluator::evalCondition(WMCThread* thread, const char* expr, char* buf, int32_t len, int32_t* result) {
    static const EvalEntryKind cond{"WMCEvaluator::evalCondition", "eval condition expr %s-> %d, err %s",
                                    DbkRetVal(DbkErr_EVAL_CONDITION_FAILED, false), 1, false};
    return evalEntryRun(*this, cond, thread, expr, buf, len, result);
}

DbkRetVal WMCEvaluator::modify(WMCThread* thread, const char* expr, char* buf, int32_t len, int32_t* result) {
    static const EvalEntryKind mod{"WMCEvaluator::modify", "modify expr %s-> %d, result %s",
                                   DbkRetVal(DbkErr_MODIFY_FAILED, false), -1, true};
    return evalEntryRun(*this, mod, thread, expr, buf, len, result);
}

HRESULT DBK_CALL WMCEvaluator::modify(IDbkThread* thread, LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize,
                                      int32_t* evaluatorResult) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "WMCEvaluator::modify");
    auto* wmcThread = dynamic_cast<WMCThread*>(thread);
    int32_t size = resultStrSize > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(resultStrSize);
    if (!wmcThread) {
        if (evaluatorResult) *evaluatorResult = -1;
        evalEntryCopy(resultStr, size, "");
        return dbkNotOffered();
    }
    return HRESULT(modify(wmcThread, static_cast<const char*>(valueStr), resultStr, size, evaluatorResult).hr());
    DBK_API_LEAVE
}
