#include "FCallHndlr.h"

#include "AddrBreakHndlr.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "Kernel32Calls.h"
#include "NatErrCond.h"
#include "NatEval32.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32LifeHooks.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

FCallHndlr::FCallHndlr(W32Proc* proc, uint32_t retAddrArg, NatEval32* evalArg)
    : EvHndlr(EvHndlrOp_FCALL, proc, true), retAddr(retAddrArg), eval(evalArg) {
    mask = DbgEvent::REDUCE;
    callThread = dynamic_cast<W32Thread*>(eval->evalThread());
    retAbh = proc->evHndlrs->addAddrBreakHndlr(retAddr, addrBreakCallBack, this, callThread, true);
}

FCallHndlr::~FCallHndlr() {
    if (dbkDebugEnabled) dbkOds("FCallHndlr::~FCallHndlr()");
    if (eval->args.done) eval->args.busy = 0;
}

W32Proc& FCallHndlr::proc() { return *static_cast<W32Proc*>(iProc); }

NatThread* FCallHndlr::inThread() { return dynamic_cast<NatThread*>(eval->evalThread()); }

EvHndlrState_t FCallHndlr::start(DbkRetVal* ret) {
    *ret = hndlrDeferredStart(*this, true);
    return EvHndlrState_ACTIVE;
}

bool FCallHndlr::runFunc() {
    auto* t = dynamic_cast<W32Thread*>(eval->evalThread());
    if (!t || !t->context) return false;
    RegState* regs = nullptr;
    t->context->regs(&regs);
    regs32& r = regs->r32;
    r.eip = eval->args.callAddr;
    if (dbkDebugEnabled)
        dbkOds(
            "FCallHndlr::runFunc():  calling-> eip 0x%x ebx(to call) 0x%x esi(nDword) 0x%x edi(startArgs) 0x%x "
            "ebp(ret) 0x%x",
            unsigned(r.eip), unsigned(r.ebx), unsigned(r.esi), unsigned(r.edi), unsigned(r.ebp));
    t->inFuncEval = true;
    if (RunHndlr* run = runHndlrOf(proc())) run->addWaitingHndlr(RunWaitKind_ALL_RUN, this, nullptr);
    return t->context->set();
}

int FCallHndlr::addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread) {
    auto* self = static_cast<FCallHndlr*>(context);
    if (dbkDebugEnabled)
        dbkOds("FCallHndlr::addrBreakCallBack procId 0x%x threadId 0x%x at 0x%x", unsigned(proc ? proc->osProcId() : 0),
               unsigned(thread ? thread->osThreadId() : 0), unsigned(addr));
    AddrBreakHndlr* abh = self->proc().evHndlrs->findAddrBreakHndlr(addr, 0);
    if (!abh) dbkAssertFct("(abh)", __FILE__, __LINE__);
    if (!thread || !thread->inFuncEval) dbkAssertFct("( iThread->inFuncEval )", __FILE__, __LINE__);
    if (thread) thread->inFuncEval = false;
    if (abh) abh->setReduceParm(self, ReduceVal_AT_BKPT);
    return 1;
}

int FCallHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("FCallHndlr::advance(%s)", reduceValStr(v));
    eval->compEval(nullptr);
    switch (v) {
        case ReduceVal_AT_BKPT: break;
        case ReduceVal_ALL_RUNNING: return kEvHandled;
        case ReduceVal_THREAD_EXIT:
            if (ev.threadOf() != callThread) return kEvHandled;
            eval->args.callAborted = true;
            break;
        default: hndlrUnexpectedTransition("FCallHndlr", v); return kEvHandled;
    }
    EvalArgs& a = eval->args;
    a.callAddr = 0;
    if (NatThread* t = ev.threadOf()) t->changeWhyStopped(DbkTStop_FCALL_RETURN);
    kvn::SetEvent(eval->evalPending);
    kvn::WaitForSingleObject(eval->evalDone, kNatInfinite);
    if (dbkDebugEnabled) dbkOds("FCallHndlr::advance() wake up on FCallHndlr::advance");
    kvn::ResetEvent(eval->evalDone);
    if (!a.done) {
        // The evaluator asked for its next call: it runs at once, nobody hears of a stop.
        if (auto* next = dynamic_cast<FCallHndlr*>(eval->fcallHndlr)) next->runFunc();
        return kEvHandled;
    }
    removeReturnBreak();
    fillCompletion();
    eval->fcallHndlr = nullptr;
    if (iProc->fcallEval == eval) iProc->fcallEval = nullptr;
    if (auto* t = dynamic_cast<NatThread*>(eval->evalThread())) t->setCurrEvaluator(eval);
    state = EvHndlrState_COMPLETED;
    iProc->resumeFromEvent(ContVal_NO_CONTINUE, ev.threadOf());
    return kEvHandled;
}

void FCallHndlr::cancel() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("FCallHndlr::cancel()");
    endAborted(DbkErr_STEP_CANCELED);
}

void FCallHndlr::procGone() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("FCallHndlr::procGone()");
    // Nothing returns to a call in a process that has ended: the evaluation ends with an error
    // rather than waiting for it.
    endAborted(DbkErr_EVAL_FAILED);
}

void FCallHndlr::endAborted(uint32_t err) {
    EvalArgs& a = eval->args;
    // The evaluator thread waits in its call: it is woken with the call aborted, and again for
    // every call it asks for after that, until its request is over.
    bool waiting = a.callAddr != 0;
    while (waiting) {
        a.callAddr = 0;
        a.callAborted = true;
        kvn::SetEvent(eval->evalPending);
        kvn::WaitForSingleObject(eval->evalDone, kNatInfinite);
        if (dbkDebugEnabled)
            dbkOds(" FCallHndlr::cancel() woke up on evalDoneOrDeferred expr %s result %s", eval->expBuf.data(),
                   eval->resultBuf.data());
        kvn::ResetEvent(eval->evalDone);
        waiting = !a.done;
    }
    if (a.done) fillCompletion();
    removeReturnBreak();
    setErr(deferredErrCond, err);
    eval->fcallHndlr = nullptr;
    if (iProc->fcallEval == eval) iProc->fcallEval = nullptr;
    if (auto* t = dynamic_cast<NatThread*>(eval->evalThread())) t->setCurrEvaluator(eval);
    state = EvHndlrState_COMPLETED;
}

void FCallHndlr::removeReturnBreak() {
    if (!retAbh) return;
    proc().evHndlrs->delAddrBreakHndlr(retAddr, addrBreakCallBack, this, callThread);
    retAbh = nullptr;
}

void FCallHndlr::fillCompletion() {
    EvalArgs& a = eval->args;
    ErrCond& ec = deferredErrCond;
    switch (a.op) {
        case EvalOp_EVALUATE:
            setEvalResult(ec, a.evalResult, eval->expBuf.data(), eval->resultBuf.data(), a.canModify, a.resultAddr,
                          a.resultSize, eval->typeStrBuf.data());
            break;
        case EvalOp_MODIFY: setModifyResult(ec, a.evalResult, eval->expBuf.data(), eval->resultBuf.data()); break;
        case EvalOp_EVAL_CONDITION:
            setConditionResult(ec, a.evalResult, eval->expBuf.data(), eval->resultBuf.data());
            break;
        case EvalOp_INSPECT_LOCALS: break;
        case EvalOp_INSPECT:
        case EvalOp_SUB_INSPECT:
        case EvalOp_INSPECT_REFRESH: setInspectResult(ec, a.inspector); break;
        case EvalOp_INSPECT_GET_MEMBER: {
            InspectGetMemberInfo_t m{};
            m.memberRC = a.evalResult;
            m.memberIndex = a.memberIndex;
            m.memberName = a.itemName;
            m.memberType = a.itemType;
            m.memberValue = a.itemValue;
            m.memberAddr.form = DAF_32;
            m.memberAddr.u.a32.off = a.itemAddr;
            m.memberFlags = a.itemFlags;
            setMemberResult(ec, m);
            break;
        }
        case EvalOp_INSPECT_GET_PROPERTY: {
            InspectGetPropertyInfo_t p{};
            p.memberRC = a.evalResult;
            p.memberIndex = a.memberIndex;
            p.memberName = a.itemName;
            p.memberType = a.itemType;
            p.memberValue = a.itemValue;
            p.memberFlags = a.itemFlags;
            setPropertyResult(ec, p);
            break;
        }
        case EvalOp_INSPECT_CHANGE_PROPERTY: setPropertyChangeResult(ec, a.evalResult); break;
        case EvalOp_INSPECT_CHANGE_VALUE: setValueChangeResult(ec, a.evalResult); break;
        default: break;
    }
}

bool fCallHndlrRunning(W32Proc& proc) { return proc.fcallEval != nullptr; }

namespace {

void fCallHndlrProcGone(W32Proc&, IEvaluator* fCallEval) {
    auto* eval = dynamic_cast<NatEval32*>(fCallEval);
    if (auto* h = eval ? dynamic_cast<FCallHndlr*>(eval->fcallHndlr) : nullptr) h->procGone();
}

}  // namespace

void fillFCallLifeHook(W32LifeHooks& hooks) { hooks.fCallProcGone = fCallHndlrProcGone; }

void fCallHndlrAbort(W32Proc& proc, DbgEvent& ev, W32Thread& thread) {
    auto* eval = dynamic_cast<NatEval32*>(proc.fcallEval);
    auto* h = eval ? dynamic_cast<FCallHndlr*>(eval->fcallHndlr) : nullptr;
    if (!h) return;
    if (dbkDebugEnabled) dbkOds("FCallHndlr: function call aborted in osThreadId 0x%x", unsigned(thread.osThreadId()));
    eval->args.callAborted = true;
    thread.inFuncEval = false;
    ev.reduce(nullptr, h, ReduceVal_AT_BKPT, &proc, &thread);
}

}  // namespace kvn
