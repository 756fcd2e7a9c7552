// The steppers and function evaluations a thread owns, and the function breakpoints of a
// debuggee; each draws its id from a counter of the whole server.
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSFuncBkPt.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsRefused.h"
#include "WMCPcntrlSrv.h"

PCSThreadStepper::PCSThreadStepper(PCSThread& thread, bool src) : owner(thread), isSrc(src) {}

PCSThreadStepper::~PCSThreadStepper() {
    pcsRelease(iCorStepper);
    pcsRelease(iCorStepper2);
}

PCSThreadStepper* PCSThread::newStepper(bool isSrc) {
    ICorDebugStepper* s = nullptr;
    if (pcsRefused(iCorThread->CreateStepper(&s), "CreateStepper") || !s) return nullptr;
    auto* st = pcsNew<PCSThreadStepper>(*this, isSrc);
    st->iCorStepper = s;
    bool masked = false;
    if (isSrc) {
        if (SUCCEEDED(s->QueryInterface(IID_ICorDebugStepper2, reinterpret_cast<void**>(&st->iCorStepper2))) &&
            st->iCorStepper2)
            st->iCorStepper2->SetJMC(TRUE);
        else
            st->iCorStepper2 = nullptr;
        s->SetUnmappedStopMask(STOP_NONE);
        masked = !pcsRefused(s->SetInterceptMask(INTERCEPT_NONE), "SetInterceptMask");
    } else {
        masked = !pcsRefused(s->SetUnmappedStopMask(STOP_UNMANAGED_ALL), "SetUnmappedStopMask") &&
                 !pcsRefused(s->SetInterceptMask(INTERCEPT_ALL), "SetInterceptMask");
    }
    // A stepper whose stops the runtime would not take would step where the client did not ask.
    if (!masked) {
        pcsDelete(st);
        return nullptr;
    }
    st->id = pcntrlSrv ? ++pcntrlSrv->lastStepperId : 0;
    steppers.append(st);
    return st;
}

PCSThreadStepper* PCSThread::findStepper(int32_t id) const {
    return pcsFind(steppers, [&](const PCSThreadStepper& s) { return s.id == id; });
}

PCSThreadStepper* PCSThread::findStepperOf(ICorDebugStepper* stepper) const {
    return pcsFind(steppers, [&](const PCSThreadStepper& s) { return s.iCorStepper == stepper; });
}

PCSThreadFEval::PCSThreadFEval(PCSThread& thread, ICorDebugEval* eval)
    : owner(thread), id(pcntrlSrv ? ++pcntrlSrv->lastFEvalId : 0), iCorEval(eval) {}

PCSThreadFEval::~PCSThreadFEval() {
    resumeOthers();
    // The values made in the evaluation go with it.
    for (int32_t valId : valIds) owner.owner.delValI(valId);
    if (iCorEval) {
        HRESULT hr = iCorEval->Abort();
        if (dbkDebugEnabled) dbkOds("feval %d abort hr 0x%x", int(id), unsigned(hr));
    }
    pcsRelease(iCorEval);
}

void PCSThreadFEval::suspendOthersForCall() {
    // The runtime's thread state that keeps a thread from running.
    constexpr int32_t threadSuspend = 1;
    owner.inFCall = true;
    // Refused, the other threads run during the call, as they would without the request.
    if (pcsRefused(owner.owner.icorProc->SetAllThreadsDebugState(threadSuspend, owner.iCorThread),
                   "SetAllThreadsDebugState"))
        return;
    // The other threads run again when this evaluation ends (completes, raises or goes).
    suspendedOthers = true;
}

void PCSThreadFEval::resumeOthers() {
    if (!suspendedOthers) return;
    suspendedOthers = false;
    constexpr int32_t threadRun = 0;
    ICorDebugProcess* proc = owner.owner.icorProc;
    HRESULT hr = proc ? proc->SetAllThreadsDebugState(threadRun, owner.iCorThread) : E_POINTER;
    if (dbkDebugEnabled) dbkOds("feval %d resumes the other threads hr 0x%x", int(id), unsigned(hr));
}

PCSThreadFEval* PCSThread::newFEval() {
    ICorDebugEval* eval = nullptr;
    if (pcsRefused(iCorThread->CreateEval(&eval), "CreateEval") || !eval) return nullptr;
    auto* fe = pcsNew<PCSThreadFEval>(*this, eval);
    fEvals.append(fe);
    return fe;
}

PCSThreadFEval* PCSThread::findFEval(int32_t id) const {
    return pcsFind(fEvals, [&](const PCSThreadFEval& f) { return f.id == id; });
}

PCSThreadFEval* PCSThread::findFEvalOf(ICorDebugEval* eval) const {
    return pcsFind(fEvals, [&](const PCSThreadFEval& f) { return f.iCorEval == eval; });
}

void PCSThread::delFEvals() { fEvals.clear(); }

PCSFuncBkPt::PCSFuncBkPt(PCSProcState& procState, PCSModule* mod, uint32_t tok, int32_t off, bool il,
                         ICorDebugFunctionBreakpoint* bp)
    : owner(procState),
      module(mod),
      id(pcntrlSrv ? ++pcntrlSrv->lastFuncBkPtId : 0),
      offset(off),
      fTok(tok),
      isIL(il),
      iCorFuncBkPt(bp) {}

PCSFuncBkPt::~PCSFuncBkPt() { pcsRelease(iCorFuncBkPt); }
