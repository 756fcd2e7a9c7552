// A stopped thread's evaluations: evaluate, modify and evalCondition hand their request to the
// evaluator's own thread and wait; a request that made the evaluator call a function in the
// debuggee answers DEFERRED and completes later.
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "NatEval32.h"
#include "NatProc.h"
#include "NatSession.h"
#include "NatThread.h"

namespace kvn {

namespace {

HRESULT natEvalError(DbkErr_t code) { return HRESULT(DbkRetVal(code, false).hr()); }

void natEvalAddress(DbkProcAddr_t* addr, uint32_t off) {
    if (!addr) return;
    std::memset(addr, 0, sizeof *addr);
    addr->form = DAF_32;
    addr->u.a32.off = off;
}

}  // namespace

NatEval32* NatThread::requestEvaluator(CodePos* pos) {
    IEvaluator* e = getCurrEvaluator();
    if (pos && (pos->file_index != 0 || pos->line_no != 0) && iProc)
        if (IEvaluator* owner = iProc->importCodePos(*pos)) e = owner;
    return dynamic_cast<NatEval32*>(e);
}

HRESULT NatThread::finishRequest(NatEval32& ev) {
    ev.compEval(nullptr);
    ev.setEvalThread(this);
    if (ev.runRequest()) return S_OK;
    // The evaluator waits inside a function call: the handler runs it and completes the request.
    ev.runFuncCallHandler();
    return HRESULT(ev.args.deferredRet.hr());
}

HRESULT DBK_CALL NatThread::evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                     int32_t sideEffectsAllowed, CodePos pos, LPSTR optionsStr,
                                     DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr,
                                     uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    DBK_API_ENTER(iDbk, "W32Thread::evaluates");
    if (dbkDebugEnabled) {
        dbkOds("W32Thread::evaluate(%s) at (%d,%d,%d) in osThreadId 0x%x", expStr ? expStr : "", int(pos.file_index),
               int(pos.line_no), int(pos.symtab_no), unsigned(_osThreadId));
        for (size_t i = 0; expStr && expStr[i]; ++i)
            dbkOds("XX [%d] 0x%x", int(i), unsigned(static_cast<unsigned char>(expStr[i])));
    }
    NatEval32* ev = requestEvaluator(&pos);
    bool running = iProc && iProc->procState() != DbkPState_NONE;
    // No evaluator (none loaded, or the client's code position names none): traced, answered below.
    if (!ev && dbkDebugEnabled) dbkOds("primary evaluator failed to load");
    if (ev && ev->args.busy) {
        if (dbkDebugEnabled) dbkOds("nested evaluation error");
        return natEvalError(DbkErr_NESTED_EVALUATION);
    }
    if (!ev || !running) {
        // Without an evaluator the request has nowhere to go; it answers as with no debuggee.
        if (dbkDebugEnabled && ev) dbkOds("Eval while no process");
        copyCut(resultStr, resultStrSize, "????");
        if (canModify) *canModify = 0;
        natEvalAddress(resultAddr, 0);
        if (resultSize) *resultSize = 0;
        if (evaluatorResultVal) *evaluatorResultVal = 0;
        return natEvalError(DbkErr_EVAL_FAILED);
    }
    ev->fillRequest(EvalOp_EVALUATE, expStr, resultStrSize, typeStrSize);
    ev->args.sideEffectsAllowed = sideEffectsAllowed;
    ev->args.pos = pos;
    ev->args.options = optionsStr;
    HRESULT hr = finishRequest(*ev);
    if (!ev->args.done) return hr;
    if (evaluatorResultVal) *evaluatorResultVal = ev->args.evalResult;
    natEvalAddress(resultAddr, ev->args.resultAddr);
    if (resultSize) *resultSize = ev->args.resultSize;
    if (canModify) *canModify = ev->args.canModify;
    copyCut(resultStr, resultStrSize, ev->resultBuf.data());
    copyCut(typeStr, typeStrSize, ev->typeStrBuf.data());
    return hr;
    DBK_API_LEAVE
}

HRESULT NatThread::textRequest(EvalOp_t op, LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                               int32_t* evaluatorResultVal) {
    NatEval32* ev = requestEvaluator(nullptr);
    if (!ev) {
        if (dbkDebugEnabled) dbkOds(" ERROR: appropriate evaluator not available");
        return natEvalError(DbkErr_EVAL_FAILED);
    }
    if (ev->args.busy) {
        if (dbkDebugEnabled)
            dbkOds(op == EvalOp_MODIFY ? "nested evaluation/modify error" : "nested eval/evalCondition error");
        return natEvalError(DbkErr_NESTED_EVALUATION);
    }
    ev->fillRequest(op, expStr, resultStrSize, 0);
    HRESULT hr = finishRequest(*ev);
    if (!ev->args.done) return hr;
    if (evaluatorResultVal) *evaluatorResultVal = ev->args.evalResult;
    copyCut(resultStr, resultStrSize, ev->resultBuf.data());
    return hr;
}

HRESULT DBK_CALL NatThread::modify(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResultVal) {
    DBK_API_ENTER(iDbk, "W32Thread::modify");
    return textRequest(EvalOp_MODIFY, expStr, resultStr, resultStrSize, evaluatorResultVal);
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::evalCondition(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize,
                                          int32_t* evaluatorResultVal) {
    DBK_API_ENTER(iDbk, "W32Thread::evalCondition");
    return textRequest(EvalOp_EVAL_CONDITION, expStr, resultStr, resultStrSize, evaluatorResultVal);
    DBK_API_LEAVE
}

}  // namespace kvn
