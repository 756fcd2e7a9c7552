// The Win64 thread: state, continuation, fault text, OS information, step entries, evaluation
// and the run state around evaluator function calls.
#include "W64Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ApiLock.h"
#include "DbkOs.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "ExceptionNames.h"
#include "IDisasm.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "TraceNames.h"
#include "W64EvalHost.h"
#include "W64InstrStepIntoHndlr.h"
#include "W64InstrStepOverHndlr.h"
#include "W64OSEvent.h"
#include "W64PCntrl.h"
#include "W64Proc.h"
#include "W64ReturnHndlr.h"
#include "W64StmtStepHndlr.h"
#include "W64TContext.h"
#include "W64ThreadOwner.h"

namespace w64 {

namespace {

HRESULT errorResult(DbkErr_t code) { return HRESULT(DbkRetVal(code, false).hr()); }

void copyCut(char* buf, uint32_t size, const char* text) {
    if (!buf || size == 0) return;
    std::snprintf(buf, size, "%s", text);
}

// Without this variable set the XMM record is saved with the run state as well.
bool noXmmSave() {
    static const bool set = [] {
        std::string value;
        return os_getenvAll("VESSIK_NO_XMM_SAVE", value);
    }();
    return set;
}

// An instruction step of a stopped thread: its handler joins the process's handlers, and the
// process goes on as the handler chose. Without a process that runs handlers the step is refused.
template <class Hndlr>
HRESULT startInstrStep(W64Thread& t) {
    if (t.threadState() != DbkTState_STOPPED || t.owner().isThreadAlreadyRunning(t.osThreadId()))
        return errorResult(DbkErr_ALREADY_RUNNING);
    auto* proc = dynamic_cast<W64Proc*>(&t.owner().iProc());
    if (!proc) return errorResult(DbkErr_INVALID_REQUEST);
    DbkRetVal rv = proc->getEvHndlrMgr().addHndlr(new Hndlr(*proc, t, true));
    if (rv.isOk() || rv.isDeferred()) proc->applyStopOrContinue();
    return HRESULT(rv.hr());
}

// Module ranges: bit 0 marks code.
constexpr uint32_t kCodeRange = 1;

}  // namespace

W64Thread::W64Thread(IDbk& session, W64ThreadOwner& proc, DbkThreadId_t dbkThreadId, DWORD osThreadId,
                     IDbkThreadClntOps* clntOps)
    : IThread(DbkThreadTy_NATIVE, &session, &proc.iProc(), dbkThreadId, osThreadId, clntOps), _owner(proc) {
    if (clntOps) {
        clntOps->AddRef();
        callBacks = clntOps;
    }
    _continueWithSingleStep = false;
    _continueWithExcptHandled = true;
    context = new W64TContext(this);
    _execBkPtAddr = 0;
    freezeCount = 0;
    savedRunState.saved = false;
    haveStackStart = false;
    stackStart = 0;
    clearLastEvReported();
}

W64Thread::~W64Thread() {
    if (context) context->Release();
}

bool W64Thread::isReporting() { return _owner.reportingThread() == this; }

IDbkTContext* W64Thread::iGetContext() { return static_cast<IDbkTContextIA64*>(context); }

RegState* W64Thread::contextRegs() { return context->get(RContext_GP) ? &context->_regs : nullptr; }

HRESULT DBK_CALL W64Thread::threadType(DbkThreadTy_t* threadTyPtr) {
    DBK_API_ENTER(iDbk, "W64Thread::threadType");
    if (threadTyPtr) *threadTyPtr = DbkThreadTy_NATIVE;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::threadState(DbkTState_t* threadStatePtr) {
    DBK_API_ENTER(iDbk, "W64Thread::threadState");
    if (threadStatePtr) *threadStatePtr = _threadState;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::faultString(LPSTR* str) {
    DBK_API_ENTER(iDbk, "W64Threadt::faultString()");
    // One buffer for every thread: the text lives until the next call.
    static char buf[1024];
    uint32_t code = uint32_t(_owner.currExcptRecord().ExceptionCode);
    std::snprintf(buf, sizeof buf, "%80x %s", code, exceptionName(code));
    if (str) *str = buf;
    return S_OK;
    DBK_API_LEAVE
}

DbkRetVal W64Thread::threadOsInfo(DbkThreadOsInfo& info) {
    if (iProc->procState() != DbkPState_MAPPED || _threadState == DbkTState_NONE)
        return DbkRetVal(DbkErr_PROC_NOT_INITIALIZED, false);
    // The exception this thread stopped on itself, not the process's last one: at an inserted
    // breakpoint or a step that is the stop's own, and a thread stopped for another's event has none.
    EXCEPTION_RECORD x{};
    if (lastEvReported.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) x = lastEvReported.u.Exception.ExceptionRecord;
    info.threadTy = ThreadOsInfoTy_WIN64;
    info.threadId = _osThreadId;
    DbkThreadOsInfoWin64& w = info.os.win64;
    w.exceptionCode = uint32_t(x.ExceptionCode);
    w.exceptionAddress = DbkProcAddr64(uint64_t(reinterpret_cast<uintptr_t>(x.ExceptionAddress)));
    w.numberParameters = uint32_t(x.NumberParameters);
    const uint32_t n = w.numberParameters < 15 ? w.numberParameters : 15;
    for (uint32_t i = 0; i < n; ++i) w.exceptionInformation[i] = uint64_t(x.ExceptionInformation[i]);
    return DbkRetVal();
}

HRESULT DBK_CALL W64Thread::threadOsInfo(DbkThreadOsInfo* info) {
    dbkAssert(info);
    if (!info) return errorResult(DbkErr_INVALID_REQUEST);
    return HRESULT(threadOsInfo(*info).hr());
}

// Runs and stops are the process's: a single Win64 thread cannot be frozen or thawed.
HRESULT DBK_CALL W64Thread::run() { return errorResult(DbkErr_THREAD_INVALID_FREEZE_THAW); }

HRESULT DBK_CALL W64Thread::stop() { return errorResult(DbkErr_THREAD_INVALID_FREEZE_THAW); }

HRESULT W64Thread::stmtStepEntry(bool stepInto, BOOL useRunTo1stSource) {
    if (_threadState != DbkTState_STOPPED || _owner.isThreadAlreadyRunning(_osThreadId))
        return errorResult(DbkErr_ALREADY_RUNNING);
    auto* proc = dynamic_cast<W64Proc*>(&_owner.iProc());
    if (!proc) return errorResult(DbkErr_INVALID_REQUEST);
    DbkRetVal rv = proc->getEvHndlrMgr().addHndlr(new W64StmtStepHndlr(*this, stepInto, useRunTo1stSource != 0));
    if (rv.isOk() || rv.isDeferred()) proc->applyStopOrContinue();
    return HRESULT(rv.hr());
}

HRESULT DBK_CALL W64Thread::stmtStep(BOOL useRunTo1stSource) {
    DBK_API_ENTER(iDbk, "W64Thread::StmtStep");
    return stmtStepEntry(true, useRunTo1stSource);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::stmtStepOver(BOOL useRunTo1stSource) {
    DBK_API_ENTER(iDbk, "W64Thread::StmtStepOver");
    return stmtStepEntry(false, useRunTo1stSource);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::instrStep() {
    DBK_API_ENTER(iDbk, "W64Thread::instrStep");
    return startInstrStep<W64InstrStepIntoHndlr>(*this);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::instrStepOver() {
    DBK_API_ENTER(iDbk, "W64Thread::instrStepOver");
    if (dbkDebugEnabled) dbkOds("instrStepOver osTId 0x%x ", unsigned(_osThreadId));
    return startInstrStep<W64InstrStepOverHndlr>(*this);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::returnFromFunction() {
    DBK_API_ENTER(iDbk, "W64Thread::returnFromFunction");
    if (_threadState != DbkTState_STOPPED || _owner.isThreadAlreadyRunning(_osThreadId))
        return errorResult(DbkErr_ALREADY_RUNNING);
    auto* proc = dynamic_cast<W64Proc*>(iProc);
    if (!proc) return errorResult(DbkErr_INVALID_REQUEST);
    DbkRetVal rv = proc->getEvHndlrMgr().addHndlr(new W64ReturnHndlr(*proc, *this));
    // A return that ended at once leaves the process as it stands.
    if (rv.isDeferred()) proc->applyStopOrContinue();
    return HRESULT(rv.hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::getDisasm(IDbkDisasm** disasmPtr) {
    // The cursor is made on first request: it reads the registers of this thread's context.
    if (!disasm) disasm = new IDisasm(_owner.disasmProcess(), this);
    return IThread::getDisasm(disasmPtr);
}

HRESULT DBK_CALL W64Thread::getEvaluator(IDbkEvaluator** evaluatorPtr) {
    DBK_API_ENTER(iDbk, "W64Thread::getEvaluator");
    dbkAssert(evaluatorPtr);
    IEvaluator* e = getCurrEvaluator();
    if (e) e->AddRef();
    if (evaluatorPtr) *evaluatorPtr = e ? static_cast<IDbkEvaluator*>(e) : nullptr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::setEvaluator(IDbkEvaluator* evaluator) {
    DBK_API_ENTER(iDbk, "W64Thread::setEvaluator");
    if (!evaluator) {
        setCurrEvaluator(nullptr);
        return S_OK;
    }
    auto* e = dynamic_cast<IEvaluator*>(evaluator);
    dbkAssert(e);
    if (e) setCurrEvaluator(e);
    return S_OK;
    DBK_API_LEAVE
}

IEvaluator* W64Thread::getCurrEvaluator() {
    if (currEval) return currEval;
    IEvaluator* e = iProc->evaluatorAtAddr(DbkProcAddr64(context->currAddr()));
    if (!e || e->_evalTy == DbkEval_ASM) {
        if (IEvaluator* initial = iProc->findEvaluator(iProc->_initEvalTy)) e = initial;
    }
    setCurrEvaluator(e);
    return e;
}

HRESULT DBK_CALL W64Thread::evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                     int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr,
                                     DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr,
                                     uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    DBK_API_ENTER(iDbk, "W64Thread::evaluate");
    if (dbkDebugEnabled)
        dbkOds("W64Thread::evaluate(%s) at (%d,%d,%x) in osThreadId 0x%x", expStr ? expStr : "", int(sp.file_index),
               int(sp.line_no), unsigned(sp.symtab_no), unsigned(_osThreadId));
    _lastEval = nullptr;
    if (expStr && std::strcmp(expStr, "MmbQvcaidG") == 0) {
        if (dbkDebugEnabled) dbkOds("XX ignoring \"MmbQvcaidG\" evaluation");
        if (evaluatorResultVal) *evaluatorResultVal = -1;
        return errorResult(DbkErr_EVAL_FAILED);
    }
    // The evaluator without debug information has no host and cannot evaluate.
    auto hostOf = [](IEvaluator* e) { return e ? dynamic_cast<W64EvalHost*>(e) : nullptr; };
    IEvaluator* chosen = nullptr;
    if (sp.line_no != 0) {
        IEvaluator* e = iProc->importCodePos(sp);
        if (hostOf(e)) chosen = e;
    }
    if (!chosen) {
        IEvaluator* e = getCurrEvaluator();
        if (hostOf(e)) chosen = e;
    }
    if (!chosen) {
        IEvaluator* e = iProc->findEvaluator(iProc->_initEvalTy);
        if (hostOf(e)) chosen = e;
    }
    _lastEval = chosen;
    W64EvalHost* host = hostOf(chosen);
    if (!host) {
        if (dbkDebugEnabled) dbkOds(0x4000, "unable to find an evaluator");
        if (evaluatorResultVal) *evaluatorResultVal = -1;
        if (resultStrSize != 0) copyCut(resultStr, resultStrSize, "???");
        return errorResult(DbkErr_EVAL_FAILED);
    }
    if (host->fCallWrapperAddr() == 0) {
        host->setEvalThread(this);
        host->setOstrelFCallWrapper();
    }
    return HRESULT(host->doEvaluate(this, expStr, resultStr, resultStrSize, canModify, sideEffectsAllowed, sp,
                                    optionsStr, resultAddr, resultSize, typeStr, typeStrSize, evaluatorResultVal)
                       .hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) {
    DBK_API_ENTER(iDbk, "W64Thread::modify");
    // Without an evaluation before it, or after one that found no evaluator (its library may be
    // missing on this machine), there is nothing to change: the answer is the evaluation's own.
    if (!_lastEval) {
        if (evaluatorResult) *evaluatorResult = -1;
        if (resultStrSize != 0) copyCut(resultStr, resultStrSize, "???");
        return errorResult(DbkErr_EVAL_FAILED);
    }
    return _lastEval->modify(this, valueStr, resultStr, resultStrSize, evaluatorResult);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) {
    DBK_API_ENTER(iDbk, "W64Thread::evalCondition");
    IEvaluator* e = getCurrEvaluator();
    if (!e) return errorResult(DbkErr_EVAL_CONDITION_FAILED);
    return e->evalCondition(this, expStr, errStr, errSize, result);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Thread::getStackCallSites(IDbkStackCallSites** p) {
    if (p) *p = nullptr;
    return dbkNotOffered();
}

HRESULT DBK_CALL W64Thread::getInterpThread(IDbkThread** threadPtr) {
    if (threadPtr) *threadPtr = nullptr;
    return S_OK;
}

HRESULT DBK_CALL W64Thread::getInterpHostThread(IDbkThread** threadPtr) {
    if (threadPtr) *threadPtr = nullptr;
    return S_OK;
}

void W64Thread::setThreadContinuation(bool singleStep, bool excptHandled) {
    if (dbkDebugEnabled)
        dbkOds("setThreadContinuation osTid %d ss %d->%d xxHandled %d->%d", int(_osThreadId),
               int(_continueWithSingleStep), int(singleStep), int(_continueWithExcptHandled), int(excptHandled));
    _continueWithSingleStep = singleStep;
    _continueWithExcptHandled = excptHandled;
}

void W64Thread::adjustIpForAddrBreak() { context->adjustIpForAddrBreak(); }

void W64Thread::loadContext(const CONTEXT& regs) {
    CONTEXT rec;
    std::memcpy(&rec, &regs, sizeof rec);
    context->packRegs(true, rec);
    context->setIsValid(true);
}

void W64Thread::markStopped(W64OSEvent* ev) {
    threadState(DbkTState_STOPPED);
    if (isReporting()) {
        setThreadContinuation(false, true);
        changeWhyStopped(DbkTStop_UNKNOWN);
        // An event without registers leaves the context to be fetched when asked for: taking the
        // empty record would write zeros into the thread at the continue.
        if (ev && ev->haveRegs) loadContext(ev->regs);
    } else {
        setThreadContinuation(false, false);
        changeWhyStopped(DbkTStop_EVENT_SYMPATHY);
    }
    setCurrEvaluator(nullptr);
}

void W64Thread::applyContParm() {
    const bool reporting = isReporting();
    const int32_t disp = _continueWithExcptHandled ? kDispContinue : kDispNotHandled;
    const OSContType kind = _continueWithSingleStep ? OSCont_SINGLE_STEP : OSCont_CONT;
    const bool valid = context->isValid();
    if (dbkDebugEnabled)
        dbkOds("W64Thread::applyContParm(tId %d) cont %s xxHndld %d isVal %d frozen %d isReporting %d",
               int(_osThreadId), osContStr(kind), int(_continueWithExcptHandled), int(valid), int(isFrozen()),
               int(reporting));
    if (isFrozen()) return;
    CONTEXT rec;
    std::memset(&rec, 0, sizeof rec);
    if (valid) context->packRegs(false, rec);
    context->set();
    _owner.pCntrl().cmdSetThreadContParm(_osThreadId, kind, disp, reporting, rec, valid && reporting);
    context->setIsValid(false);
    _execBkPtAddr = 0;
    _continueWithSingleStep = false;
    _continueWithExcptHandled = true;
}

void W64Thread::saveRunState(bool doSave) {
    const bool noXmm = noXmmSave();
    if (doSave == savedRunState.saved) return;
    context->get(noXmm ? RContext_FULL : RContext_SAVE);
    if (doSave) {
        savedRunState.regs = context->_regs;
        savedRunState.execBkPtAddr = _execBkPtAddr;
        savedRunState.freezeCount = freezeCount;
        savedRunState.stopMask = _stopMask;
        _execBkPtAddr = 0;
        freezeCount = 0;
        if (!noXmm) savedRunState.xregs = context->_xregs;
    } else {
        context->_regs = savedRunState.regs;
        _execBkPtAddr = savedRunState.execBkPtAddr;
        freezeCount = savedRunState.freezeCount;
        // A thread that came back from a function call says so until it runs again.
        if (!(_stopMask & DbkTStop_FCALL_RETURN)) changeWhyStopped(savedRunState.stopMask);
        if (!noXmm) context->_xregs = savedRunState.xregs;
    }
    savedRunState.saved = doSave;
    if (dbkDebugEnabled) dbkOds("saveRunState %s", doSave ? "true" : "false");
}

int W64Thread::scanStack(int, StackCallSiteHandler, void*) {
    if (dbkDebugEnabled)
        dbkOds("W64Thread::scanStack tId %p haveStart %d", reinterpret_cast<void*>(uintptr_t(_osThreadId)),
               int(haveStackStart));
    // Nothing records a Win64 thread's stack start, and without it there is no end to scan to.
    return 0;
}

bool W64Thread::isCallRetAddr(uint64_t addr, uint64_t val) {
    uint32_t flags = 0;
    if (!_owner.findModuleRange(val, flags) || !(flags & kCodeRange)) return false;
    uint8_t b[5] = {};
    int32_t n = 0;
    _owner.disasmProcess().getMem(val - 5, 5, b, &n);
    bool isRet = false;
    if (n == 5) {
        if (b[0] == 0xE8) {
            int32_t disp = 0;
            std::memcpy(&disp, b + 1, 4);
            uint64_t target = val + uint64_t(int64_t(disp));
            uint32_t targetFlags = 0;
            isRet = _owner.findModuleRange(target, targetFlags);
            if (dbkDebugEnabled)
                dbkOds("callTarg %p %s\n", reinterpret_cast<void*>(uintptr_t(target)), isRet ? "true" : "false");
        } else if (b[3] == 0xFF) {
            switch (b[4]) {
                case 0xD0:
                case 0xD1:
                case 0xD2:
                case 0xD3:
                case 0xD6:
                case 0xD7: isRet = true; break;
                default: break;
            }
        }
    }
    if (dbkDebugEnabled)
        dbkOds("isCallRetAddr  %p( %p ) (%s) %p %d ", reinterpret_cast<void*>(uintptr_t(addr)),
               reinterpret_cast<void*>(uintptr_t(val)), isRet ? "true" : "false",
               reinterpret_cast<void*>(uintptr_t(val - 5)), int(n));
    return isRet;
}

}  // namespace w64
