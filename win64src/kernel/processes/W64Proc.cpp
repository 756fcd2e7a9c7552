// The Win64 process: creation and attaching, the client entries, the threads' and the event
// machinery's view of the process, and the process's part of thread and process ends.
#include "W64Proc.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "IBrevkern64.h"
#include "IDisasm.h"
#include "IEvaluator.h"
#include "W64DisasmAt.h"
#include "W64ExecBkPtPlatform.h"
#include "W64TContext.h"
#include "W64ProcInit.h"
#include "W64ProcRunToSrcHndlr.h"

namespace w64 {

namespace {

HRESULT hrOf(const DbkRetVal& rv) { return HRESULT(rv.hr()); }

// What an entry answers while the machinery it needs is not part of this kernel.
HRESULT notAvailable() { return hrOf(DbkRetVal(DbkErr_INVALID_REQUEST, false)); }

}  // namespace

W64Proc::W64Proc(IDbk& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, W64PCntrl* pCntrl)
    : IProc(&session, dbkProcId, callBacks),
      ProcBreakpoints(this),
      _pCntrl(pCntrl),
      evHndlrMgrObj(*this),
      logEvMgr(this, [this] { return uint32_t(evCounter()); }),
      memProtMgr(*this) {
    _procType = DbkProcTy_WIN64_NATIVE;
    _contVal = ContVal_NOT_SET;
    _waitForTid = 0;
    _reportingThread = nullptr;
    std::memset(&_currExcptRecord, 0, sizeof _currExcptRecord);
    memCache = new MemCache(memCachePageSize, memCacheMaxRqst, memCacheMaxPages, *this);
    setExecBkPtPlatform(&w64ExecBkPtPlatform());
}

W64Proc::~W64Proc() {
    discardImages();
    delete memCache;
    for (IThread* t : endedThreads) t->DbkRelease();
}

DbkRetVal W64Proc::init(const char* path, const char* args, DbkEnvBlock*, const char* cwd, const char* launcherPath,
                        DbkProcId_t dbkProcId) {
    return initCreate(*this, _pCntrl, path, args, cwd, launcherPath, dbkProcId);
}

DbkRetVal W64Proc::init(int32_t pid, DbkProcId_t dbkProcId, W64Proc*) {
    return initAttach(*this, _pCntrl, pid, dbkProcId);
}

// ---- client entries

HRESULT DBK_CALL W64Proc::procOsInfo(uint32_t* procHandle, uint32_t* osProcIdPtr, DbkProcAddr_t* baseAddr) {
    DBK_API_ENTER(iDbk, "W64Proc::procOsInfo");
    if (procHandle) *procHandle = 0;
    if (osProcIdPtr) *osProcIdPtr = _osProcId;
    if (baseAddr) *baseAddr = DbkProcAddr64(procStartAddr);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::stop() {
    DBK_API_ENTER(iDbk, "W64Proc::stop");
    return hrOf(procStop());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::run() {
    DBK_API_ENTER(iDbk, "W64Proc::run");
    return hrOf(procRun());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::runToFirstSource() {
    DBK_API_ENTER(iDbk, "W64Proc::runToFirstSource");
    return hrOf(procRunToFirstSource());
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::terminate(BOOL) {
    DBK_API_ENTER(iDbk, "W64Proc::terminate");
    return hrOf(procTerminate(false));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::detach() {
    DBK_API_ENTER(iDbk, "W64Proc::detach");
    return hrOf(procTerminate(true));
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::reStart(LPSTR) {
    DBK_API_ENTER(iDbk, "W64Proc::reStart");
    return dbkNotOffered();
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::setOpt(DbkOption* opt) {
    DBK_API_ENTER(iDbk, "W64Proc::setOpt");
    return IProc::setOpt(opt);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W64Proc::disasmAt(const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType, LPSTR buf,
                                   int32_t bufSz, BOOL useSyms) {
    if (!disasm) createDisasm();
    auto* cursor = dynamic_cast<IDisasm*>(disasm);
    if (!cursor) return notAvailable();
    return w64DisasmAtApi(*cursor, addr, instrSize, instrType, buf, bufSz, useSyms);
}

HRESULT DBK_CALL W64Proc::setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** bkPtPtr) {
    DBK_API_ENTER(iDbk, "W64Proc::setOrbEvBkPt");
    if (bkPtPtr) *bkPtPtr = nullptr;
    return dbkNotOffered();
    DBK_API_LEAVE
}

void W64Proc::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64Proc::DbkRelease()");
    // The exception-event breakpoint belongs to its client; the process only forgets it.
    _xEvBkPt = nullptr;
    delete memCache;
    memCache = nullptr;
    IProc::DbkRelease();
}

// ---- the shared base's back-end operations

IThread* W64Proc::findThreadByOsId(uint32_t osTid) {
    IListIter<IThread> it(threads);
    IThread* found = nullptr;
    while (IThread* t = it.next()) {
        if (t->osThreadId() == osTid) {
            found = t;
            break;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("W64Proc::findThreadByOsId( 0x%x) -> dbkTid %d", unsigned(osTid),
               found ? int(found->dbkThreadIdValue()) : -1);
    return found;
}

IDbkDisasm* W64Proc::newDisasm() { return new IDisasm(*this); }

void W64Proc::logThreadEvent(DbkEvTy_t ev, IThread* t) {
    if (ev == DbkEv_THREAD_START)
        logEvMgr.threadStartEv(t->osThreadId());
    else if (ev == DbkEv_THREAD_EXIT)
        logEvMgr.threadExitEv(t->osThreadId());
}

bool W64Proc::verifyHLBkPt(void*) {
    DBK_STUB_ASSERT("DBK not implemented: W64Proc::verifyHLBkPt");
    return false;
}

bool W64Proc::unVerifyHLBkPt(void*) {
    DBK_STUB_ASSERT("DBK not implemented: W64Proc::unVerifyHLBkPt");
    return false;
}

int32_t W64Proc::getHLEvCounter() {
    DBK_STUB_ASSERT("DBK not implemented: W64Proc::getHLEvCounter");
    return 0;
}

void W64Proc::setHLEvCounter(int32_t) { DBK_STUB_ASSERT("DBK not implemented: W64Proc::setHLEvCounter"); }

DbkRetVal W64Proc::doInit() {
    DBK_STUB_ASSERT("DBK not implemented: W64Proc::doInit");
    return DbkRetVal();
}

// ---- the event machinery's side

IAddrBkPt* W64Proc::checkDbgRegs(W64EventThread& thread) {
    auto* t = dynamic_cast<W64Thread*>(thread.eventThread());
    return t ? dbgRegsMgr.checkContext(t->tcontext()) : nullptr;
}

void W64Proc::addThread(IThread* t) {
    IProc::addThread(t);
    // A thread born while data watches are set watches them too.
    if (auto* w = dynamic_cast<W64Thread*>(t))
        dbgRegsMgr.apply(w->tcontext(), int(w->dbkThreadIdValue()), w->osThreadId());
}

uint32_t W64Proc::readDebuggee(uint64_t addr, void* buf, uint32_t len) {
    int32_t got = 0;
    getMem(addr, int32_t(len), static_cast<uint8_t*>(buf), &got);
    return got > 0 ? uint32_t(got) : 0;
}

void W64Proc::forEachThreadContext(const std::function<void(ITContext&, int, uint32_t)>& fn) {
    IListIter<IThread> it(threads);
    while (IThread* t = it.next())
        if (auto* w = dynamic_cast<W64Thread*>(t)) fn(w->tcontext(), int(w->dbkThreadIdValue()), w->osThreadId());
}

void W64Proc::releaseEndedThreads() {
    // The events of this cycle have all been dispatched: nothing names these threads any more.
    std::vector<IThread*> ended;
    ended.swap(endedThreads);
    for (IThread* t : ended) {
        if (_reportingThread && _reportingThread->eventThread() == t) _reportingThread = nullptr;
        t->DbkRelease();
    }
}

W64ProcThread* W64Proc::newThread(uint32_t osTid) {
    return new W64Thread(*iDbk, *this, iDbk->newDbkThreadId(), osTid, nullptr);
}

void W64Proc::flushBeforeContinue() {
    if (memCache) memCache->flushCache();
    memProtMgr.flushVM();
    // Evaluators drop what they cached of the stopped debuggee unless one is in the middle of an
    // evaluation.
    if (anyEvaluatorsBusy()) return;
    IListIter<IEvaluator> it(evaluators);
    while (IEvaluator* e = it.next()) e->reset();
}

void W64Proc::processStopping() {
    if (auto* h = dynamic_cast<W64ProcRunToSrcHndlr*>(evHndlrMgrObj.findHndlr(EvHndlrOp_WIN64_PROC_RUN_TOSRC, nullptr)))
        h->endAtStop();
}

void W64Proc::sendProcEventState(ProcEventState state, int32_t waitForTid) {
    _pCntrl->cmdSetProcessEventState(_dbkProcId, state, waitForTid);
}

void W64Proc::flushOSEvents(bool flushAll) {
    if (auto* session = dynamic_cast<IBrevkern64*>(iDbk)) session->flushOSEvents(_dbkProcId, flushAll);
}

// ---- the threads' side

bool W64Proc::isThreadAlreadyRunning(uint32_t osThreadId) {
    IListIter<EvHndlr> it(evHndlrMgrObj.hndlrs);
    while (EvHndlr* h = it.next()) {
        if (h->state != EvHndlrState_ACTIVE || !isThreadSpecificHndlr(h->op)) continue;
        IThread* t = h->inThread();
        if (t && t->osThreadId() == osThreadId) return true;
    }
    return false;
}

// ---- the disassembler cursors' side

HRESULT W64Proc::underApiLock(const char* name, DbkTimingInfo& timing, const std::function<HRESULT()>& body) {
    if (apiSessionAborted(iDbk)) return HRESULT(DBK_NOT_CONNECTED);
    try {
        ApiLock lock(*iDbk, name, timing);
        return body();
    } catch (...) {
        return apiAbortedByException();
    }
}

int W64Proc::getNearestSymName(const DbkProcAddr_t& addr, char* buf, int32_t len) {
    return internalGetNearestSymName(addr, buf, len);
}

}  // namespace w64
