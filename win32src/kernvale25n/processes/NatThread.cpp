#include "NatThread.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ApiLock.h"
#include "IEvaluator.h"
#include "ITContext.h"
#include "NatNames.h"
#include "NatProc.h"
#include "NatSession.h"

namespace {

HRESULT natThreadErr(uint32_t code) { return HRESULT(0xE0000000u | code); }

}  // namespace

namespace kvn {

NatThread::NatThread(DbkThreadTy_t ty, NatSession& s, NatProc* proc, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
                     IDbkThreadClntOps* clntOps)
    : IThread(ty, &s, proc, dbkThreadId, osThreadId, clntOps), session(s) {
    callBacks = clntOps;
    if (callBacks) callBacks->AddRef();
    _threadState = DbkTState_RUNNABLE;
    _whySuspended = DbkTSuspend_NOT_SUSPENDED;
    inFuncEval = false;
    _ntfyStopped = false;
    faultStr[0] = '\0';
    callStack.sortOnlyComplete = true;
    callStack.holdsCurrentInstruction = &NatThread::holdsCurrentInstruction;
}

HRESULT DBK_CALL NatThread::threadType(DbkThreadTy_t* t) {
    DBK_API_ENTER(iDbk, "IThread::threadType");
    if (t) *t = _threadTy;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::threadState(DbkTState_t* s) {
    DBK_API_ENTER(iDbk, "IThread::threadState");
    if (s) *s = _threadState;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::whyStoppedMask(int32_t* maskPtr) {
    DBK_API_ENTER(iDbk, "IThread::whyStoppedMask");
    if (maskPtr) {
        if (frozenCount() != 0) {
            *maskPtr = int32_t(DbkTStop_IDE_FROZEN);
            if (dbkDebugEnabled) dbkOds("IDE_FROZEN : mask overriden ");
        } else {
            *maskPtr = int32_t(_stopMask);
            if (dbkDebugEnabled) dbkOds("mask %s", whyStoppedStr(_stopMask));
        }
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::faultString(LPSTR* s) {
    DBK_API_ENTER(iDbk, "IThread::faultString");
    if (s) *s = faultStr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::getContext(IDbkTContext** contextPtr) {
    DBK_API_ENTER(iDbk, "IThread::getContext");
    IDbkTContext* c = iGetContext();
    if (c) c->AddRef();
    if (contextPtr) *contextPtr = c;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::getEvaluator(IDbkEvaluator** evaluatorPtr) {
    DBK_API_ENTER(iDbk, "IThread::getEvaluator");
    IEvaluator* e = getCurrEvaluator();
    if (e) e->AddRef();
    if (evaluatorPtr) *evaluatorPtr = e;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::setEvaluator(IDbkEvaluator* e) {
    DBK_API_ENTER(iDbk, "IThread::setEvaluator");
    setCurrEvaluator(e ? dynamic_cast<IEvaluator*>(e) : nullptr);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) {
    // Checked before the abort test: a header with no room is the caller's request error in any
    // state (a client's size of 0), refused.
    if (!(hdr != 0 && hdrSize > 0)) return natThreadErr(DbkErr_INVALID_REQUEST);
    DBK_API_ENTER(iDbk, "IThread::getCallHeader");
    if (_threadState != DbkTState_STOPPED) {
        hdr[0] = '\0';
        return S_OK;
    }
    // A frame the stack does not have (index 0 among them) is a request with no answer; the
    // buffer is left as it was.
    if (!frameExists(index)) return natThreadErr(DbkErr_INVALID_REQUEST);
    callHeader(index, hdr, int32_t(hdrSize));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::getStackCallSites(IDbkStackCallSites** p) {
    // Not offered by this kernel: the client gets the error, the session goes on.
    if (p) *p = nullptr;
    return natThreadErr(DbkErr_INVALID_REQUEST);
}

HRESULT DBK_CALL NatThread::getInterpThread(IDbkThread** threadPtr) {
    DBK_API_ENTER(iDbk, "IThread::getInterpThread");
    dbkAssert(threadPtr);
    if (!threadPtr) return natThreadErr(DbkErr_INVALID_REQUEST);
    IThread* t = _getInterpThread();
    if (t) t->AddRef();
    *threadPtr = t;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::getInterpHostThread(IDbkThread** threadPtr) {
    DBK_API_ENTER(iDbk, "IThread::getInterpHostThread");
    dbkAssert(threadPtr);
    if (!threadPtr) return natThreadErr(DbkErr_INVALID_REQUEST);
    IThread* t = _getInterpHostThread();
    if (t) t->AddRef();
    *threadPtr = t;
    return S_OK;
    DBK_API_LEAVE
}

void NatThread::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("IThread::DbkRelease");
    IThread::DbkRelease();
}

void NatThread::contextStale() {
    if (auto* c = dynamic_cast<ITContext*>(iGetContext())) c->_context = RContext_NONE;
}

void NatThread::markSuspended(DbkTSuspend_t why) {
    if (dbkDebugEnabled) {
        std::string before = tSuspendStr(int(_whySuspended));
        dbkOds("IThread::markSuspended osId 0x%x %s -> %s", unsigned(_osThreadId), before.c_str(),
               tSuspendStr(int(why)));
    }
    _whySuspended = why;
    if (why == DbkTSuspend_NOT_SUSPENDED) {
        _threadState = DbkTState_RUNNABLE;
        _stopMask = DbkTStop_NOT_STOPPED;
        faultStr[0] = '\0';
        if (_ntfyStopped) {
            if (callBacks && iProc && iProc->callBacks) callBacks->ntfyThread(DbkThreadEv_RUNNABLE);
            _ntfyStopped = false;
        }
    } else if (why == DbkTSuspend_BLOCKED) {
        _threadState = DbkTState_BLOCKED;
        faultStr[0] = '\0';
    } else {
        _threadState = DbkTState_STOPPED;
        _stopMask = why == DbkTSuspend_EVENT_REPORTED ? uint32_t(DbkTStop_UNKNOWN) : uint32_t(DbkTStop_EVENT_SYMPATHY);
    }
    if (auto* interp = dynamic_cast<NatThread*>(_getInterpThread())) interp->markSuspended(why);
}

void NatThread::changeWhyStopped(uint32_t mask) {
    if (frozenCount() != 0) mask = DbkTStop_IDE_FROZEN;
    if (dbkDebugEnabled) {
        std::string before = whyStoppedStr(_stopMask);
        dbkOds("changeWhyStopped (0x%x)%s -> (0x%x)%s", unsigned(_stopMask), before.c_str(), unsigned(mask),
               whyStoppedStr(mask));
    }
    _stopMask = mask;
}

void NatThread::setFaultString(const char* fmt, ...) {
    char tmp[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(tmp, sizeof tmp, fmt, ap);
    va_end(ap);
    // The text is cut at the buffer; one that did not fit is reported after the cut.
    if (n < 0) tmp[0] = '\0';
    if (n >= int(sizeof tmp) - 1) dbkAssertFct("(p-tmp < sizeof(tmp)-1)", __FILE__, __LINE__);
    std::strncpy(faultStr, tmp, sizeof faultStr - 1);
    faultStr[sizeof faultStr - 1] = '\0';
}

uint32_t NatThread::currentAddress() {
    auto* c = dynamic_cast<ITContext*>(iGetContext());
    return c ? uint32_t(c->currAddr()) : 0;
}

CodePos NatThread::currentCodePos() {
    DbkProcAddr_t addr;
    std::memset(&addr, 0, sizeof addr);
    addr.form = DAF_32;
    addr.u.a32.off = currentAddress();
    DbkProcAddr_t lineStart;
    int32_t lineSize = 0;
    CodePos cp{0, 0, 0};
    if (iProc) iProc->findSourceLine(&addr, &lineStart, &lineSize, &cp);
    return cp;
}

}  // namespace kvn
