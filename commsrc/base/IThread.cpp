#include "IThread.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkNames.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IInspect.h"
#include "IProc.h"

IThread::IThread(DbkThreadTy_t ty, IDbk* session, IProc* proc, DbkThreadId_t dbkThreadId, uint32_t osThreadId,
                 IDbkThreadClntOps*)
    : _threadTy(ty), _dbkThreadId(dbkThreadId), _osThreadId(osThreadId), iDbk(session), iProc(proc), callStack(*this) {}

IThread::~IThread() {
    // Inspectors the client still holds outlive the thread; they must not reach back to it.
    while (IInspect* insp = inspectors.first()) {
        inspectors.unlink(insp);
        insp->_ourThread = nullptr;
    }
}

void* IThread::qi(REFIID iid) { return IsEqualIID(iid, IID_IDbkThread) ? static_cast<IDbkThread*>(this) : nullptr; }

void IThread::threadState(DbkTState_t newState) {
    if (dbkDebugEnabled)
        dbkOds("thread dbkId %d %s -> %s", int(_dbkThreadId), threadStateStr(int(_threadState)),
               threadStateStr(int(newState)));
    _threadState = newState;
}

void IThread::changeWhyStopped(uint32_t mask) {
    _stopMask = mask;
    if (dbkDebugEnabled) dbkOds("changeWhyStopped -> %s", whyStoppedStr(mask));
}

HRESULT DBK_CALL IThread::dbkThreadId(DbkThreadId_t* threadIdPtr) {
    DBK_API_ENTER(iDbk, "IThread::dbkThreadId");
    if (threadIdPtr) *threadIdPtr = _dbkThreadId;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::whyStoppedMask(int32_t* maskPtr) {
    DBK_API_ENTER(iDbk, "IThread::whyStoppedMask");
    if (maskPtr) *maskPtr = int32_t(_stopMask);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::ourProc(IDbkProc** procPtr) {
    DBK_API_ENTER(iDbk, "IThread::ourProc");
    if (iProc) iProc->AddRef();
    if (procPtr) *procPtr = iProc;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::getContext(IDbkTContext** contextPtr) {
    DBK_API_ENTER(iDbk, "IThread::getContext");
    IDbkTContext* c = iGetContext();
    if (contextPtr) *contextPtr = c;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::getDisasm(IDbkDisasm** disasmPtr) {
    DBK_API_ENTER(iDbk, "IThread::getDisasm");
    if (disasm) disasm->AddRef();
    if (disasmPtr) *disasmPtr = disasm;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::getCallCount(int32_t* callCountPtr) {
    DBK_API_ENTER(iDbk, "IThread::getCallCount");
    int32_t n = _threadState == DbkTState_STOPPED ? stackCallCount() : 0;
    if (callCountPtr) *callCountPtr = n;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::getCallHeader(uint32_t index, LPSTR hdr, uint32_t hdrSize) {
    // A header needs room to go to: without it the request is refused, and the session goes on.
    if (!hdr || hdrSize == 0) return dbkNotOffered();
    DBK_API_ENTER(iDbk, "IThread::getCallHeader");
    if (_threadState != DbkTState_STOPPED) {
        hdr[0] = '\0';
        return S_OK;
    }
    // A frame the stack does not have (index 0 among them) is a request with no answer; the
    // buffer is left as it was.
    if (!stackCallHeader(index, hdr, int32_t(hdrSize))) return dbkNotOffered();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::getCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo,
                                     DbkProcAddr_t* addr, CodePos* codePosPtr) {
    DBK_API_ENTER(iDbk, "IThread::getCallPos");
    if (addr) {
        std::memset(addr, 0, sizeof *addr);
        addr->form = DAF_32;
    }
    if (_threadState != DbkTState_STOPPED) {
        if (codePosPtr) *codePosPtr = CodePos{0xFFFFFFFAu, 0, 0};
        return HRESULT(DbkRetVal(DbkErr_ALREADY_RUNNING, false).hr());
    }
    if (!stackCallPos(index, funcStart, funcEnd, frameNo, addr, codePosPtr)) return dbkNotOffered();
    return S_OK;
    DBK_API_LEAVE
}

int32_t IThread::stackCallCount() {
    callStack.clear();
    return callStack.getCallCount();
}

bool IThread::stackCallPos(uint32_t index, CodePos* funcStart, CodePos* funcEnd, int32_t* frameNo, DbkProcAddr_t* addr,
                           CodePos* codePos) {
    // A client may ask for a frame before it has counted them: the stack is collected then.
    if (!callStack.collected) callStack.getCallCount();
    return callStack.getCallPos(index, funcStart, funcEnd, frameNo, addr, codePos);
}

bool IThread::stackCallHeader(uint32_t index, char* hdr, int32_t hdrSize) {
    if (!callStack.collected) callStack.getCallCount();
    if (!callStack.hasFrame(index)) return false;
    callStack.getCallHeader(index, hdr, hdrSize);
    return true;
}

HRESULT DBK_CALL IThread::getStackCallSites(IDbkStackCallSites** p) {
    if (p) *p = nullptr;
    return dbkNotOffered();
}

HRESULT IThread::makeInsp(bool locals, LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) {
    CodePos pos = sp ? *sp : CodePos{0, 0, 0};
    IEvaluator* e = iProc ? iProc->importCodePos(pos) : nullptr;
    if (!e) e = getCurrEvaluator();
    IInspect* insp = nullptr;
    if (e) insp = locals ? e->newInspLocals(this, pos, frameNo) : e->newInsp(this, expr, pos, frameNo);
    if (insp) insp->AddRef();
    if (inspPtr) *inspPtr = insp;
    return S_OK;
}

HRESULT DBK_CALL IThread::newInsp(LPSTR expr, CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) {
    DBK_API_ENTER(iDbk, "IThread::newInsp");
    return makeInsp(false, expr, sp, frameNo, inspPtr);
    DBK_API_LEAVE
}

HRESULT DBK_CALL IThread::newInspLocals(CodePos* sp, int32_t frameNo, IDbkInspect** inspPtr) {
    DBK_API_ENTER(iDbk, "IThread::newInspLocals");
    return makeInsp(true, nullptr, sp, frameNo, inspPtr);
    DBK_API_LEAVE
}

void IThread::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IThread::DbkRelease()");
    if (disasm) {
        IDbkDisasm* d = disasm;
        disasm = nullptr;
        ReleaseDbkIntf(d);
    }
    while (IInspect* insp = inspectors.first()) {
        insp->AddRef();
        insp->DbkRelease();  // unlinks it from this thread
    }
    if (callBacks) {
        IDbkThreadClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    DbkCom::DbkRelease();
}
