#include "WMCThread.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCInstrStepHndlr.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCReturnFromFuncHndlr.h"
#include "WMCStmtStepHndlr.h"
#include "WMCTContext.h"
#include "dbeval32.h"

namespace {

constexpr HRESULT threadInvalidRequest = HRESULT(0xE0000009u);
constexpr HRESULT threadAlreadyRunning = HRESULT(0xE0000003u);
constexpr HRESULT threadProcNotInitialized = HRESULT(0xE0000005u);
constexpr HRESULT threadEvalFailed = HRESULT(0xE000000Bu);

}  // namespace

WMCThread::WMCThread(IProc* proc, WMCProcServices* procServices, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
                     IDbkThreadClntOps* clntOps)
    : IThread(DbkThreadTy_WMC, proc ? proc->iDbk : nullptr, proc, dbkThreadId, osThreadId, clntOps),
      services(procServices),
      context(nullptr) {
    currEval = services->defaultEvaluator();
    context = new WMCTContext(this);
    disasm = services->newThreadDisasm(this);
}

WMCThread::~WMCThread() {
    if (context) context->Release();
}

void WMCThread::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("WMCThread::DbkRelease");
    if (context) {
        WMCTContext* c = context;
        context = nullptr;
        c->DbkRelease();
    }
    IThread::DbkRelease();
}

IDbkTContext* WMCThread::iGetContext() {
    return _threadState == DbkTState_NONE || !context ? nullptr : static_cast<IDbkTContext*>(context);
}

HRESULT DBK_CALL WMCThread::threadType(DbkThreadTy_t* threadTyPtr) {
    DBK_API_ENTER(iDbk, "WMCThread::threadType")
    if (threadTyPtr) *threadTyPtr = DbkThreadTy_WMC;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::threadState(DbkTState_t* threadStatePtr) {
    DBK_API_ENTER(iDbk, "WMCThread::threadState")
    if (threadStatePtr) *threadStatePtr = _threadState;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::faultString(LPSTR*) {
    DBK_API_ENTER(iDbk, "WMCThread::faultString")
    return threadInvalidRequest;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::threadOsInfo(DbkThreadOsInfo* info) {
    if (services->managedProcState() != DbkPState_MAPPED || _threadState == DbkTState_NONE)
        return threadProcNotInitialized;
    if (info) {
        info->threadTy = ThreadOsInfoTy_WMC;
        info->threadId = _osThreadId;
    }
    return S_OK;
}

// A managed thread runs and stops only with its process. The request is refused rather than
// reported as an assertion (which would end the session) and answered as done.
HRESULT DBK_CALL WMCThread::run() {
    if (dbkDebugEnabled) dbkOds("WMCThread::run: a managed thread runs with its process only");
    return threadInvalidRequest;
}

HRESULT DBK_CALL WMCThread::stop() {
    if (dbkDebugEnabled) dbkOds("WMCThread::stop: a managed thread stops with its process only");
    return threadInvalidRequest;
}

HRESULT WMCThread::startStep(StepKind kind) {
    if (_threadState != DbkTState_STOPPED) return threadAlreadyRunning;
    EvHndlr* h = nullptr;
    switch (kind) {
        case StepKind::stmtInto: h = new WMCStmtStepHndlr(iProc, services, this, true); break;
        case StepKind::stmtOver: h = new WMCStmtStepHndlr(iProc, services, this, false); break;
        case StepKind::instrInto: h = new WMCInstrStepHndlr(iProc, services, this, true, true, false); break;
        case StepKind::instrOver: h = new WMCInstrStepHndlr(iProc, services, this, true, false, false); break;
        case StepKind::returnFromFunc: h = new WMCReturnFromFuncHndlr(iProc, services, this); break;
    }
    DbkRetVal rv = services->handlerManager()->addHndlr(h);
    if (rv.isOk() || rv.isDeferred()) services->applyStopOrContinue();
    return HRESULT(rv.hr());
}

HRESULT DBK_CALL WMCThread::stmtStep(BOOL) {
    DBK_API_ENTER(iDbk, "WMCThread::stmtStep")
    return startStep(StepKind::stmtInto);
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::stmtStepOver(BOOL) {
    DBK_API_ENTER(iDbk, "WMCThread::stmtStepOver")
    return startStep(StepKind::stmtOver);
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::instrStep() {
    DBK_API_ENTER(iDbk, "WMCThread::instrStep")
    return startStep(StepKind::instrInto);
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::instrStepOver() {
    DBK_API_ENTER(iDbk, "WMCThread::instrStep")
    return startStep(StepKind::instrOver);
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::returnFromFunction() {
    DBK_API_ENTER(iDbk, "WMCThread::retunFromFunction")
    return startStep(StepKind::returnFromFunc);
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::getEvaluator(IDbkEvaluator** evalPtr) {
    DBK_API_ENTER(iDbk, "WMCThread::getEvaluator")
    dbkAssert(evalPtr);
    if (!evalPtr) return S_OK;
    *evalPtr = nullptr;
    if (currEval) {
        currEval->AddRef();
        *evalPtr = static_cast<IDbkEvaluator*>(currEval);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::setEvaluator(IDbkEvaluator*) {
    DBK_API_ENTER(iDbk, "WMCThread::setEvaluator")
    return threadInvalidRequest;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::evaluate(LPSTR expStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                     int32_t sideEffectsAllowed, CodePos sp, LPSTR optionsStr,
                                     DbkProcAddr_t* resultAddr, int32_t* resultSize, LPSTR typeStr,
                                     uint32_t typeStrSize, int32_t* evaluatorResultVal) {
    DBK_API_ENTER(iDbk, "WMCThread::evaluate")
    IEvaluator* cur = currEval;
    if (dbkDebugEnabled)
        dbkOds("WMCThread::evaluate(%s) at (%d,%d,%d) in osTId 0x%x eval %s", expStr ? expStr : "", int(sp.file_index),
               int(sp.line_no), int(sp.symtab_no), unsigned(_osThreadId), cur ? evalTypeStr(int(cur->_evalTy)) : "");
    if (resultStr && resultStrSize) resultStr[0] = '\0';
    if (canModify) *canModify = 0;
    DbkProcAddr_t empty{};
    empty.form = DAF_WMCIL;
    if (resultAddr) *resultAddr = empty;
    if (resultSize) *resultSize = 0;
    if (evaluatorResultVal) *evaluatorResultVal = -1;

    WMCEvaluator* cs = services->defaultEvaluator();
    WMCEvaluator* ostrel = services->ostrelEvaluator();
    bool busyCs = cur && cur == cs && cur->isBusy();
    bool isOstrel = cur && cur == ostrel;
    if (!busyCs && !isOstrel) {
        if (dbeval32::DbEval32* ev = services->constantEvaluator()) {
            if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator(%s)", expStr ? expStr : "");
            dbeval32::ADDRESS address = 0;
            int modifiable = 0, size = 0;
            int rc = ev->evaluate(expStr, resultStr, resultStrSize, &modifiable, sideEffectsAllowed, sp, optionsStr,
                                  &address, &size, typeStr, typeStrSize);
            ev->resetEvalInit();
            if (!evaluatorResultVal) {
                // The constant evaluator's answer stands, as the session's own evaluate gives it.
                if (canModify) *canModify = modifiable;
                if (resultSize) *resultSize = size;
                if (resultAddr) {
                    std::memset(resultAddr, 0, sizeof *resultAddr);
                    resultAddr->form = DAF_32;
                    std::memcpy(resultAddr->u.raw, &address, sizeof address);
                }
                if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator -> %d", rc);
                return S_OK;
            }
            // A caller that wants the evaluator's result value gets the managed evaluator's.
            if (resultStr && resultStrSize) resultStr[0] = '\0';
        }
    }
    if (cur && (cur == cs || cur == ostrel)) {
        if (cur == cs && resultAddr) *resultAddr = empty;
        auto* managed = static_cast<WMCEvaluator*>(cur);
        int32_t size = resultStrSize > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(resultStrSize);
        return HRESULT(managed
                           ->evaluate(this, expStr, resultStr, size, canModify, uint32_t(sideEffectsAllowed), sp,
                                      optionsStr, evaluatorResultVal)
                           .hr());
    }
    return threadEvalFailed;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::modify(LPSTR valueStr, LPSTR resultStr, uint32_t resultStrSize, int32_t* evaluatorResult) {
    DBK_API_ENTER(iDbk, "W32Thread::modify")
    if (dbkDebugEnabled)
        dbkOds("WMCThread::modify(%s) in osThreadId 0x%x", valueStr ? valueStr : "", unsigned(_osThreadId));
    auto* managed = dynamic_cast<WMCEvaluator*>(currEval);
    if (!managed) return threadEvalFailed;
    int32_t size = resultStrSize > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(resultStrSize);
    return HRESULT(managed->modify(this, static_cast<const char*>(valueStr), resultStr, size, evaluatorResult).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::evalCondition(LPSTR expStr, LPSTR errStr, uint32_t errSize, int32_t* result) {
    DBK_API_ENTER(iDbk, "WMCThread::evalConditon")
    if (dbkDebugEnabled)
        dbkOds("WMCThread::evalCondition(%s) in osThreadId 0x%x", expStr ? expStr : "", unsigned(_osThreadId));
    auto* managed = dynamic_cast<WMCEvaluator*>(currEval);
    if (!managed) return threadEvalFailed;
    int32_t size = errSize > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(errSize);
    return HRESULT(managed->evalCondition(this, static_cast<const char*>(expStr), errStr, size, result).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::getInterpThread(IDbkThread** threadPtr) {
    DBK_API_ENTER(iDbk, "W32Thread::getInterpThread")
    if (threadPtr) *threadPtr = nullptr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCThread::getInterpHostThread(IDbkThread** threadPtr) {
    DBK_API_ENTER(iDbk, "W32Thread::getInterpHostThread")
    if (threadPtr) *threadPtr = nullptr;
    return S_OK;
    DBK_API_LEAVE
}

void WMCThread::prepareToResume() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCThread::prepareToResume()");
    threadState(DbkTState_RUNNABLE);
    if (context) context->setValid(false);
    excptPending = false;
}

int32_t WMCThread::getStepper(bool source) {
    uint8_t kind = source ? 1 : 0;
    for (ThreadStepper& s : steppers) {
        if (!s.inUse && s.kind == kind) {
            s.inUse = true;
            if (dbkDebugEnabled) dbkOds("WMCThread::getStepper() ->%d", int(s.id));
            return s.id;
        }
    }
    WMCGenericReply* reply =
        services->pcntrlClient()->threadCreateStepper(services->kernelProcId(), _osThreadId, source);
    int32_t id = reply && reply->rc.isOk() ? int32_t(reply->val1) : 0;
    delete reply;
    if (id) steppers.push_back(ThreadStepper{id, true, kind});
    // A refused or empty answer makes no stepper: the step that asked fails.
    if (dbkDebugEnabled) dbkOds("WMCThread::getStepper() ->%d", int(id));
    return id;
}

void WMCThread::releaseStepper(int32_t id) {
    for (ThreadStepper& s : steppers) {
        if (s.id == id) {
            s.inUse = false;
            return;
        }
    }
    dbkAssert(!"ip");
}

DbkProcAddr_t WMCThread::currentAddr() { return context ? context->managedAddr() : kEmptyWmcAddr; }
