#include "NatProc.h"

#include <cstring>
#include <string>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "IInspect.h"
#include "ILinkUnit.h"
#include "NatNames.h"
#include "NatSession.h"
#include "NatThread.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

HRESULT natProcErr(uint32_t code) { return HRESULT(0xE0000000u | code); }

bool natProcOptionRecordOk(const DbkOption* opt) {
    return opt && opt->dbkOptionStructSize == int32_t(sizeof(DbkOption));
}

// The process options this kernel keeps; the evaluator option (10) is taken and ignored.
bool natProcOptionKept(uint32_t code) {
    return code >= DbkProcOpt_STOP_ON_DLL_UNLOAD && code <= DbkProcOpt_STOP_ON_THREAD_EXIT &&
           code != DbkProcOpt_EVALUATOR_OPTION && code != 12;
}

bool natPathExists(const char* path) {
#ifdef _WIN32
    return _access(path, 0) == 0;
#else
    return access(path, F_OK) == 0;
#endif
}

kvn::NatThread* natThreadOf(IThread* t) { return dynamic_cast<kvn::NatThread*>(t); }

const char* natThreadClass(IThread* t) {
    kvn::NatThread* nt = natThreadOf(t);
    return nt ? nt->className() : "IThread";
}

}  // namespace

namespace kvn {

NatProc::NatProc(NatSession& s, DbkProcId_t dbkProcId, IDbkProcClntOps* clntOps)
    : IProc(&s, dbkProcId, clntOps), session(s) {
    _procType = DbkProcTy_WIN32_NATIVE;
    startEvent = kvn::CreateEventA(nullptr, true, false, nullptr);
}

NatProc::~NatProc() {
    if (allocatedHLEvBkPt) allocatedHLEvBkPt->Release();
    if (startEvent) kvn::CloseHandle(startEvent);
}

uint32_t NatProc::init(LPSTR, LPSTR, DbkEnvBlock*, LPSTR) { return natNotImplemented("W32Proc::init"); }
uint32_t NatProc::attach(uint32_t, DbkPCreate_t) { return natNotImplemented("W32Proc::attach"); }

bool NatProc::keepsOption(uint32_t code) { return natProcOptionKept(code); }

HRESULT DBK_CALL NatProc::getOpt(DbkOption* opt) {
    if (natProcOptionRecordOk(opt) && natProcOptionKept(opt->optionCode)) return IProc::getOpt(opt);
    DBK_API_ENTER(iDbk, "IProc::getOpt");
    return natProcErr(DbkErr_INVALID_GETOPT_ARG);
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::setOpt(DbkOption* opt) {
    if (natProcOptionRecordOk(opt) && natProcOptionKept(opt->optionCode)) return IProc::setOpt(opt);
    DBK_API_ENTER(iDbk, "IProc::setOpt");
    if (natProcOptionRecordOk(opt) && opt->optionCode == DbkProcOpt_EVALUATOR_OPTION) {
        if (dbkDebugEnabled) dbkOds("IProc::setOpt EVALUATOR_OPTION EOK_SEARCH_PATH ignored");
        return S_OK;
    }
    return natProcErr(DbkErr_INVALID_GETOPT_ARG);
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::getLinkUnit(DbkLinkUnitId_t index, IDbkLinkUnit** linkUnitPtr) {
    DBK_API_ENTER(iDbk, "IProc::getLinkUnit");
    // Any id may be asked for; one the process does not know finds nothing.
    ILinkUnit* lu = getLinkUnit(index);
    if (lu) lu->AddRef();
    if (linkUnitPtr) *linkUnitPtr = lu;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::newAddrBkPt(IDbkBkPtClntOps* ops, const DbkProcAddr_t* startArg, int32_t len, DbkMemAcc_t ty,
                                      IDbkAddrBkPt** addrBkPtPtr) {
    DBK_API_ENTER(iDbk, "IProc::newAddrBkPt");
    if (addrBkPtPtr) *addrBkPtPtr = nullptr;
    if (!startArg) return natProcErr(DbkErr_INVALID_REQUEST);
    if (ops) ops->AddRef();
    IDbkAddrBkPt* bp = nullptr;
    uint32_t rc = backEnd().newAddrBkPt(*this, ops, startArg->u.a32.off, len, ty, &bp);
    if (!bp) {
        if (ops) ops->Release();
        return HRESULT(rc ? rc : 0xE0000000u | DbkErr_INVALID_REQUEST);
    }
    if (dbkDebugEnabled) dbkOds("IProc::newAddrBkPt() -> 0x%x", unsigned(uintptr_t(bp)));
    bp->AddRef();
    if (addrBkPtPtr) *addrBkPtPtr = bp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::delAllBkPts() {
    DBK_API_ENTER(iDbk, "IProc::delAllBkPts");
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::delAllBkPts()");
    return HRESULT(backEnd().delAllBkPts(*this));
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::reloadLinkUnit(DbkLinkUnitId_t id, LPSTR path, LPSTR) {
    DBK_API_ENTER(iDbk, "IProc::reloadLinkUnit");
    if (!path || !natPathExists(path)) return S_OK;
    ILinkUnit* lu = getLinkUnit(id);
    if (lu && lu->_ourFile) backEnd().reloadImage(*this, id, path);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatProc::setHLEvBkPt(IDbkBkPtClntOps* ops, IDbkHLEvBkPt** bkPtPtr) {
    // No abort check and no lock: a client may set it while it ends the session.
    if (!allocatedHLEvBkPt) {
        IDbkHLEvBkPt* bp = nullptr;
        uint32_t rc = backEnd().newHLEvBkPt(*this, ops, &bp);
        if (!bp) {
            if (bkPtPtr) *bkPtPtr = nullptr;
            return HRESULT(rc ? rc : 0xE0000000u | DbkErr_INVALID_REQUEST);
        }
        allocatedHLEvBkPt = bp;
    }
    if (dbkDebugEnabled) dbkOds("IProc::setHLEvBkPt() -> 0x%x", unsigned(uintptr_t(allocatedHLEvBkPt)));
    allocatedHLEvBkPt->AddRef();
    if (ops) ops->AddRef();
    if (bkPtPtr) *bkPtPtr = allocatedHLEvBkPt;
    return S_OK;
}

HRESULT DBK_CALL NatProc::setClntOps(IDbkProcClntOps* p) {
    if (p) p->AddRef();
    if (callBacks) callBacks->Release();
    callBacks = p;
    return S_OK;
}

void NatProc::DbkRelease() {
    backEnd().clearHandlers(*this);
    IProc::DbkRelease();
}

BOOL NatProc::takeOnResumeSetHandled(BOOL clear) {
    BOOL v = iProcOpts.onResumeSetHandled;
    if (clear) iProcOpts.onResumeSetHandled = 0;
    return v;
}

void NatProc::logThreadEvent(DbkEvTy_t ev, IThread* t) {
    backEnd().logThreadEvent(*this, uint32_t(ev), t->osThreadId());
}

void NatProc::addThread(IThread* t) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IProc::addThread %s osTid:%lu dbkTid:%lu", natThreadClass(t),
                    static_cast<unsigned long>(t->osThreadId()), static_cast<unsigned long>(t->_dbkThreadId));
    IListIter<IThread> it(threads);
    while (IThread* ip = it.next())
        if (!(t->osThreadId() != ip->osThreadId()))
            dbkAssertFct("t->osThreadId() != ip->osThreadId()", __FILE__, __LINE__);
    if (!initThread) initThread = t;
    threads.append(t);
    ++nThread;
    if (iProcOpts.tracedEvents & DbkEv_THREAD_START) logThreadEvent(DbkEv_THREAD_START, t);
}

void NatProc::delThread(IThread* t, bool) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IProc::delThread %s osTid:%lu dbkTid:%lu", natThreadClass(t),
                    static_cast<unsigned long>(t->osThreadId()), static_cast<unsigned long>(t->_dbkThreadId));
    if (iProcOpts.tracedEvents & DbkEv_THREAD_EXIT) logThreadEvent(DbkEv_THREAD_EXIT, t);
    t->_threadState = DbkTState_NONE;
    if (initThread == t) initThread = nullptr;
    if (threads.isOnList(t)) {
        threads.unlink(t);
        --nThread;
        t->DbkRelease();
    }
    if (dbkDebugEnabled) dbkOds("IProc::delThread nThread %d", nThread);
    if (nThread == 0) initThread = nullptr;
}

IThread* NatProc::findThreadByOsId(uint32_t osTid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc::findThreadByOsThread osTid:%lu", static_cast<unsigned long>(osTid));
    IListIter<IThread> it(threads);
    while (IThread* t = it.next())
        if (t->osThreadId() == osTid) {
            if (dbkDebugEnabled)
                dbkOds("IProc::findThreadByOsId return: %s osTid:%lu dbkTid:%lu", natThreadClass(t),
                       static_cast<unsigned long>(osTid), static_cast<unsigned long>(t->_dbkThreadId));
            return t;
        }
    return nullptr;
}

void NatProc::orphanInspectors(IThread* thread) {
    IListIter<IThread> it(threads);
    while (IThread* t = it.next()) {
        if (thread && t != thread) continue;
        IListIter<IInspect> ii(t->inspectors);
        while (IInspect* insp = ii.next()) backEnd().orphanInspector(*insp);
    }
}

void NatProc::pushBlockingThread(uint32_t osTid) {
    // The stack holds five; a sixth is reported and not kept.
    if (_nBlockEventThreadIds >= MAX_BLOCKING_EVENTS) {
        dbkAssertFct("( _nBlockEventThreadIds <= MAX_BLOCKING_EVENTS )", __FILE__, __LINE__);
        return;
    }
    blockEventThreadIds[_nBlockEventThreadIds++] = osTid;
}

void NatProc::popBlockingThread() {
    if (!(_nBlockEventThreadIds > 0)) {
        dbkAssertFct("( _nBlockEventThreadIds > 0 )", __FILE__, __LINE__);
        return;
    }
    --_nBlockEventThreadIds;
}

uint32_t NatProc::topBlockingThread() const {
    return _nBlockEventThreadIds > 0 ? blockEventThreadIds[_nBlockEventThreadIds - 1] : 0;
}

void NatProc::suspendedByEvent(uint32_t osTid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IProc:suspendedByEvent 0x%x", unsigned(osTid));
    IThread* reporter = findThreadByOsId(osTid);
    IListIter<IThread> it(threads);
    while (IThread* t = it.next()) {
        NatThread* nt = natThreadOf(t);
        if (!nt) continue;
        nt->contextStale();
        if (t == reporter) {
            nt->markSuspended(DbkTSuspend_EVENT_REPORTED);
        } else {
            switch (nt->_whySuspended) {
                case DbkTSuspend_SUSPENDED: nt->markSuspended(DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED); break;
                case DbkTSuspend_NOT_SUSPENDED: nt->markSuspended(DbkTSuspend_EVENT_SYMPATHY); break;
                case DbkTSuspend_EVENT_REPORTED:
                case DbkTSuspend_EVENT_SYMPATHY:
                case DbkTSuspend_EVREPORTED_AND_SUSPENDED:
                case DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED: break;
                default:
                    if (dbkDebugEnabled)
                        dbkOds("IProc::suspendedByEvent( tId 0x%x ) invalid Tsusp for osTid 0x%x", unsigned(osTid),
                               unsigned(nt->osThreadId()));
                    dbkAssertFct("IProc::suspendedByEvent() : invalid thread suspend state", __FILE__, __LINE__);
                    break;
            }
        }
        if (dbkDebugEnabled)
            dbkOds("threadOsId 0x%x -> %s", unsigned(nt->osThreadId()), tSuspendStr(int(nt->_whySuspended)));
    }
    blockedOnEvent = true;
}

void NatProc::resumeFromEvent(ContVal_t contVal, NatThread* t) {
    if (!t) t = natThreadOf(findThreadByOsId(topBlockingThread()));
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IProc::resumeFromEvent %s(0x%x) suspThreadId 0x%x blokTid 0x%x blkOnEv %d",
                    contVal > ContVal_NOT_SET ? "UNKNOWN" : contValStr(int(contVal)), unsigned(contVal),
                    t ? unsigned(t->osThreadId()) : unsigned(-1), unsigned(topBlockingThread()), int(blockedOnEvent));
    if (contVal == ContVal_NO_CONTINUE) {
        NatThread* suspendingThread = t ? t : natThreadOf(initThread);
        dbkAssert((suspendingThread));
        if (suspendingThread) {
            backEnd().runNoContinue(*this);
            backEnd().holdNoContinue(session, *this, *suspendingThread);
        }
    } else {
        const uint32_t top = topBlockingThread();
        bool anyHeld = false;
        IListIter<IThread> it(threads);
        while (IThread* th = it.next()) {
            NatThread* nt = natThreadOf(th);
            if (!nt) continue;
            if (dbkDebugEnabled) {
                std::string stop = whyStoppedStr(nt->_stopMask);
                dbkOds("resumeFromEvent osThreadId 0x%x stop: %s suspend: %s", unsigned(nt->osThreadId()), stop.c_str(),
                       tSuspendStr(int(nt->_whySuspended)));
            }
            if (nt->_whySuspended != DbkTSuspend_NOT_SUSPENDED) anyHeld = true;
            if (nt->_threadState != DbkTState_STOPPED) continue;
            const bool onTop = nt->osThreadId() == top;
            switch (nt->_whySuspended) {
                case DbkTSuspend_EVENT_SYMPATHY: nt->markSuspended(DbkTSuspend_NOT_SUSPENDED); break;
                case DbkTSuspend_EVENT_REPORTED:
                    if (onTop) nt->markSuspended(DbkTSuspend_NOT_SUSPENDED);
                    break;
                case DbkTSuspend_EVREPORTED_AND_SUSPENDED:
                    if (onTop) nt->markSuspended(DbkTSuspend_SUSPENDED);
                    break;
                default:
                    if (dbkDebugEnabled)
                        dbkOds("ERROR resumeFromEvent unexpected whySuspend state %d for tOsId 0x%x",
                               int(nt->_whySuspended), unsigned(nt->osThreadId()));
                    break;
            }
        }
        if (anyHeld) backEnd().continueProcess(session, *this, uint32_t(contVal));
    }
    blockedOnEvent = false;
}

void NatProc::markSuspended(NatThread* t, DbkTSuspend_t why) { t->markSuspended(why); }
void NatProc::changeWhyStopped(NatThread* t, uint32_t mask) { t->changeWhyStopped(mask); }
bool NatProc::whyStoppedMask(NatThread* t, uint32_t bits) const { return (t->_stopMask & bits) == bits; }
bool NatProc::isHeld(NatThread* t) const {
    return t->_whySuspended == DbkTSuspend_SUSPENDED || t->_whySuspended == DbkTSuspend_EVREPORTED_AND_SUSPENDED ||
           t->_whySuspended == DbkTSuspend_EVENTSYMPATHY_AND_SUSPENDED;
}

}  // namespace kvn
