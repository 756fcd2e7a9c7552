// The evaluator thread's side of a request and the API thread's hand-over: filling the request,
// performing its operation on the evaluator thread, and completing it so that the thread the
// evaluator worked in is as it was before any function call.
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "ITContext.h"
#include "IThread.h"
#include "NatEval32.h"
#include "NatThread.h"
#include "ThreadNameForDebugger.h"
#include "W32TContext.h"

namespace kvn {

void NatEval32::fillRequest(EvalOp_t op, const char* text, uint32_t resultCap, uint32_t typeCap) {
    args.owner = this;
    args.op = op;
    args.busy = 1;
    args.done = false;
    args.callAddr = 0;
    args.nStartFuncCall = 0;
    args.ncallFuncs = 0;
    size_t len = text ? std::strlen(text) : 0;
    expBuf.grow(uint32_t(len + 1));
    if (text)
        std::memcpy(expBuf.data(), text, len + 1);
    else
        expBuf.data()[0] = '\0';
    resultBuf.grow(resultCap);
    typeStrBuf.grow(typeCap);
    resultBuf.data()[0] = '\0';
    typeStrBuf.data()[0] = '\0';
}

void NatEval32::fillInspectRequest(EvalOp_t op, const char* text) {
    fillRequest(op, text, 0, 0);
    args.inspector = nullptr;
}

bool NatEval32::runRequest() {
    kvn::SetEvent(evalPending);
    kvn::WaitForSingleObject(evalDone, kNatInfinite);
    kvn::ResetEvent(evalDone);
    return args.done;
}

void NatEval32::performRequest() {
    DbEval32* ev = compEval(nullptr);
    if (!ev) return;
    switch (args.op) {
        case EvalOp_EVALUATE: {
            dbeval32::ADDRESS addr = 0;
            int canModify = 0, size = 0;
            args.evalResult =
                ev->evaluate(expBuf.data(), resultBuf.data(), resultBuf.capacity(), &canModify, args.sideEffectsAllowed,
                             args.pos, args.options, &addr, &size, typeStrBuf.data(), typeStrBuf.capacity());
            args.canModify = canModify;
            args.resultSize = size;
            args.resultAddr = uint32_t(addr);
            break;
        }
        case EvalOp_MODIFY: args.evalResult = ev->modify(expBuf.data(), resultBuf.data(), resultBuf.capacity()); break;
        case EvalOp_EVAL_CONDITION:
            args.evalResult = ev->evalCondition(expBuf.data(), resultBuf.data(), resultBuf.capacity());
            break;
        case EvalOp_INSPECT: args.evalResult = ev->inspect(expBuf.data(), args.block, args.pos, args.frame); break;
        case EvalOp_INSPECT_LOCALS: args.evalResult = ev->inspectLocals(args.block, args.pos, args.frame); break;
        case EvalOp_SUB_INSPECT:
            args.evalResult = ev->subInspect(args.parentBlock, args.block, args.memMeth, unsigned(args.index));
            break;
        case EvalOp_INSPECT_REFRESH: args.evalResult = ev->refreshInspector(args.block); break;
        case EvalOp_INSPECT_GET_MEMBER: {
            dbeval32::ADDRESS addr = 0;
            unsigned flags = 0;
            args.evalResult = ev->getInspectorMember(args.block, unsigned(args.memberIndex), &args.itemName,
                                                     &args.itemType, &args.itemValue, &addr, &flags);
            args.itemAddr = uint32_t(addr);
            args.itemFlags = flags;
            break;
        }
        case EvalOp_INSPECT_GET_PROPERTY: {
            unsigned flags = 0;
            args.evalResult = ev->getInspectorProperty(args.block, unsigned(args.memberIndex), &args.itemName,
                                                       &args.itemType, &args.itemValue, &flags);
            args.itemFlags = flags;
            break;
        }
        case EvalOp_INSPECT_CHANGE_PROPERTY:
            args.evalResult = ev->changePropertyValue(args.block, unsigned(args.memberIndex), expBuf.data());
            break;
        case EvalOp_INSPECT_CHANGE_VALUE:
            args.evalResult = ev->changeInspectValue(args.block, unsigned(args.memberIndex), expBuf.data());
            break;
        default: dbkAssertFct("invalid evaluate operation", __FILE__, __LINE__); break;
    }
}

void NatEval32::saveThreadForCall() {
    auto* t = dynamic_cast<NatThread*>(_evalThread);
    if (!t) return;
    if (auto* ctx = dynamic_cast<W32TContext*>(t->iGetContext())) ctx->saveRunState(true);
    savedRun = {true, t->_threadState, t->_whySuspended, t->_stopMask};
    t->_stopMask = DbkTStop_AT_BP;
}

void NatEval32::restoreThreadAfterCall() {
    auto* t = dynamic_cast<NatThread*>(_evalThread);
    if (!t || !savedRun.saved) return;
    if (auto* ctx = dynamic_cast<W32TContext*>(t->iGetContext())) ctx->saveRunState(false);
    // A function call that returned leaves its mark; the thread keeps it.
    uint32_t kept = t->_stopMask & DbkTStop_FCALL_RETURN;
    t->_threadState = savedRun.state;
    t->_whySuspended = savedRun.why;
    t->_stopMask = savedRun.mask | kept;
    savedRun = SavedRunState{};
}

void NatEval32::completeRequest() {
    args.done = true;
    restoreThreadAfterCall();
    if (args.nStartFuncCall == 0) args.busy = 0;
    if (dbkDebugEnabled) dbkOds("Eval32::evThreadMain eval <%s> completed", expBuf.data());
    kvn::SetEvent(evalDone);
}

void NatEval32::evThreadMain() {
    if (kvn::IsDebuggerPresent()) setThreadNameForDebugger("DBK Evaluator Thread");
    while (stayAlive) {
        kvn::WaitForSingleObject(evalPending, kNatInfinite);
        kvn::ResetEvent(evalPending);
        if (!stayAlive) break;
        try {
            performRequest();
        } catch (...) {
            // The waiting side is released all the same, with whatever the evaluator left.
            try {
                dbkAssertFct("unhandled exception in Eval32::evThreadMain", __FILE__, __LINE__);
            } catch (...) {}
        }
        completeRequest();
    }
}

}  // namespace kvn
