#include "NatSession.h"

#include <cstdio>
#include <cstring>

#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbgEvThread.h"
#include "DbkEventSyncHandler.h"
#include "DbkOs.h"
#include "IEvaluator.h"
#include "IProc.h"
#include "NatErrCond.h"
#include "PsHelper.h"
#include "NatLog.h"
#include "NatEval32.h"
#include "NatExeHeader.h"
#include "NatNames.h"
#include "NatOsProcInfo.h"
#include "NatProc.h"
#include "PlatformVersion.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

kvn::NatSession* natCurrentSession = nullptr;

HRESULT natErr(uint32_t code) { return HRESULT(0xE0000000u | code); }

}  // namespace

namespace kvn {

void* DBK_CALL NatSubSessionCallbacks::syncWindow() {
    return session.eventSyncHandler ? session.eventSyncHandler->window() : nullptr;
}

NatSession::NatSession() {
    // The base pointed the reports at the root's routine; this kernel's asks and goes on.
    dbkDebugMsg = &NatSession::msgBoxHook;
}

NatSession::~NatSession() {
    if (natCurrentSession == this) natCurrentSession = nullptr;
    if (constEvaluator) constEvaluator->DbkRelease();
    delete eventSyncHandler;
    delete psHelper;
    delete continueParms;
}

NatSession* NatSession::current() { return natCurrentSession; }
void NatSession::setCurrent(NatSession* session) { natCurrentSession = session; }

DbkMsgBtn_t NatSession::msgBoxHook(const char* title, const char* text, const char* query, uint32_t buttons) {
    NatSession* s = natCurrentSession;
    if (!s) return (buttons & DbkMsgBtn_YES) ? DbkMsgBtn_YES : DbkMsgBtn_OK;  // nobody to ask yet
    s->setSessionAbort();
    DbkMsgBtn_t answer = DbkMsgBtn_YES;
    if (s->callBacks) s->callBacks->msgBox(title, text, query, buttons, &answer);
    return answer;
}

HRESULT DBK_CALL NatSession::start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t*) {
    DBK_API_ENTER(this, "IDbk::start");
    DbkEventSyncHandler* handler = nullptr;
    if (syncTy == DbkEventSync_POLL) handler = new DbkPollSyncHandler(*this);
#ifdef _WIN32
    else if (syncTy == DbkEventSync_MSGLOOP)
        handler = new DbkMsgSyncHandler(*this);
#endif
    if (!handler) {
        dbkAssertFct("DBK not implemented: unsupported DbkEventSync_t value", __FILE__, __LINE__);
        return natErr(DbkErr_INVALID_REQUEST);
    }
    if (!handler->init()) {
        delete handler;
        return natErr(DbkErr_INVALID_REQUEST);
    }
    delete eventSyncHandler;
    eventSyncHandler = handler;
    callBacks = callBacksArg;
    if (callBacks) {
        callBacks->AddRef();
        subSessionApi = nullptr;
        callBacks->getSubSessionAPI(&subSessionApi, &subCallbacks);
        if (subSessionApi) {
            if (void* h = subSessionApi->logFileHandle()) setLogFileH(h);
        }
    }
    if (dbkDebugEnabled) dbkOds("IDbk::start");
    // Without the runtime the session works without it.
    bindXeno(xenoState, *this);
    const NatPlatformVersion v = platformVersion();
    multiProcOk = (v.versionWord & 0x80000000u) == 0;
    isVista = v.major == 6 && v.minor == 0;
    isWin7Up = (v.major == 6 && v.minor >= 1 && v.minor <= 3) || v.major == 10;
    if (dbkDebugEnabled) {
        if (isVista) dbkOds("VISTA detected");
        if (isWin7Up) dbkOds("WIN7 or WIN8 or WIN10 detected");
    }
    currEvThread = nullptr;
    procIdCounter = threadIdCounter = hostIdCounter = deferredApiCounter = 0;
    moduleHandle = os_dllbase();
    started = true;
    return S_OK;
    DBK_API_LEAVE
}

DbkRetVal NatSession::internalStart(IDbkSessionClntOps*, DbkEventSync_t, int64_t*) {
    return DbkRetVal(natNotImplemented("IDbk::internalStart"));
}
DbkRetVal NatSession::internalProcessEvents() { return DbkRetVal(natNotImplemented("IDbk::internalProcessEvents")); }
DbkRetVal NatSession::mkProc(DbkProcId_t*, DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, LPSTR, DbkEnvBlock*, LPSTR,
                             LPSTR, LPSTR, DbkDebugAs_t) {
    return DbkRetVal(natNotImplemented("W32Proc::init"));
}
DbkRetVal NatSession::mkProc(DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, uint32_t, DbkDebugAs_t, DbkProcId_t*) {
    return DbkRetVal(natNotImplemented("W32Proc::attach"));
}

namespace {

const char* natOrNull(const char* s) { return s ? s : "(null)"; }

}  // namespace

uint32_t NatSession::acceptProcess(NatProc* proc, uint32_t rc, bool deferredAccepted, DbkProcId_t* dbkPid) {
    const DbkRetVal rv(rc);
    if (proc && (rv.isOk() || (deferredAccepted && rv.isDeferred()))) {
        proc->hostId = DbkHostId_t(0);
        procList.append(proc);
        if (!proc->disasm) proc->createDisasm();
        if (dbkPid) *dbkPid = proc->_dbkProcId;
        if (proc->callBacks && dbkDebugEnabled) dbkOds("IDbk::newProcess -> dbkProcId %d", int(proc->_dbkProcId));
        return rc;
    }
    if (dbkDebugEnabled) dbkOds("ERROR IDbk::newProcess process creation failed : process deleted");
    if (proc) proc->DbkRelease();
    return rc;
}

uint32_t NatSession::makeProcess(IDbkProcClntOps* callBacksArg, DbkDebugAs_t dbgAs, NatProc** proc) {
    *proc = nullptr;
    uint32_t rc = backEnd().newProcess(*this, newDbkProcId(), callBacksArg, proc);
    if (!*proc) return rc ? rc : kNatNotImplemented;
    (*proc)->debugAs = dbgAs;
    return 0;
}

HRESULT DBK_CALL NatSession::createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacksArg, DbkHostId_t host,
                                           LPSTR path, LPSTR, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR,
                                           DbkDebugAs_t dbgAs) {
    DBK_API_ENTER(this, "IDbk::createProcess");
    if (dbkDebugEnabled)
        dbkOds("IDbk::createProcess %s(%s %s)", host ? "remote" : "local", natOrNull(path), natOrNull(args));
    if (dbkPid) *dbkPid = 0;
    if (host != 0) {
        // Only local processes are debugged here: no process is made, and the call says so.
        dbkAssertFct("remote debugging not supported", __FILE__, __LINE__);
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_INVALID_REQUEST, true, dbkPid));
    }
    if (!multiProcOk && anyNativeProc())
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_NO_MULTIPROC, true, dbkPid));
    std::FILE* fp = openExeForScan(path);
    if (!fp) {
        if (dbkDebugEnabled) dbkOds("ERROR : could not open %s", natOrNull(path));
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_PROC_INVALID_EXEPATH, true, dbkPid));
    }
    const bool isPe = scanExeHdr(path, fp);
    std::fclose(fp);
    if (!isPe) {
        if (dbkDebugEnabled) dbkOds("ERROR : invalid exe hdr");
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_PROC_INVALID_EXEHDR, true, dbkPid));
    }
    NatProc* proc = nullptr;
    uint32_t rc = makeProcess(callBacksArg, dbgAs, &proc);
    if (proc) rc = proc->init(path, args, envBlock, cwd);
    return HRESULT(acceptProcess(proc, rc, true, dbkPid));
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacksArg, DbkHostId_t host,
                                           uint32_t pid, uint32_t eventId, LPSTR, DbkDebugAs_t dbgAs) {
    DBK_API_ENTER(this, "IDbk::attachProcess(%d)");
    if (dbkPid) *dbkPid = 0;
    if (host != 0) {
        dbkAssertFct("remote debugging not supported", __FILE__, __LINE__);
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_INVALID_REQUEST, false, dbkPid));
    }
    if (!multiProcOk && anyNativeProc())
        return HRESULT(acceptProcess(nullptr, 0xE0000000u | DbkErr_NO_MULTIPROC, false, dbkPid));
    NatProc* proc = nullptr;
    uint32_t rc = makeProcess(callBacksArg, dbgAs, &proc);
    if (proc) {
        proc->eventId = eventId;
        rc = proc->attach(pid, DbkPCreate_ATTACH);
    }
    return HRESULT(acceptProcess(proc, rc, false, dbkPid));
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::destroyProcess(DbkProcId_t dbkPid) {
    DBK_API_ENTER(this, "IDbk::destroyProcess");
    IProc* p = getProc(dbkPid);
    if (!p) return natErr(DbkErr_INVALID_REQUEST);
    // The process goes on running; it only stops calling the client.
    if (p->callBacks) {
        IDbkProcClntOps* cb = p->callBacks;
        p->callBacks = nullptr;
        cb->Release();
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::getProc(DbkProcId_t id, IDbkProc** dbkProc) {
    DBK_API_ENTER(this, "Idbk::getProc");
    IProc* p = getProc(id);
    if (p)
        p->AddRef();
    else if (dbkDebugEnabled)
        dbkOds("bogus DbkProcId_t passed to IDbk::getProc: %d", int(id));
    if (dbkProc) *dbkProc = p;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) {
    DBK_API_ENTER(this, "IDbk::getOsProcs");
    if (p) *p = nullptr;
    if (hostId != DbkHostId_t(0)) dbkAssertFct("hostId == DbkHostId_local", __FILE__, __LINE__);
    NatProcSnapshot* snapshot = nullptr;
    uint32_t rc = backEnd().osProcSnapshot(*this, &snapshot);
    if (!snapshot) return HRESULT(rc);
    auto* info = new NatOsProcInfo(this, snapshot, dbgAs);
    if (p)
        *p = info;
    else
        info->Release();
    return S_OK;
    DBK_API_LEAVE
}

void NatSession::apiCallDone() {
    if (currEvThread && continueParms && continueParms->continuesQueued()) currEvThread->requestPending();
}

void NatSession::waitOnInit(NatProc* proc) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::waitOnInit");
    if (!currEvThread) {
        // Without the debug-event thread nobody would ever set the start event.
        dbkAssertFct("currEvThread", __FILE__, __LINE__);
        return;
    }
    kvn::ResetEvent(proc->startEvent);
    currEvThread->pendingProc.store(proc);
    currEvThread->requestPending();
    if (currEvThread->started.load() == 0) currEvThread->resume();
    kvn::WaitForSingleObject(proc->startEvent, kNatInfinite);
}

HRESULT DBK_CALL NatSession::getLastErrInfo(DbkErrInfo* errInfo) {
    const bool sized = errInfo && errInfo->dbkErrInfoStructSize == int32_t(sizeof(DbkErrInfo));
    if (!sized) dbkAssertFct("( errInfo->dbkErrInfoStructSize == sizeof(DbkErrInfo) )", __FILE__, __LINE__);
    // A record of another size would be written past its end.
    if (!sized) return natErr(DbkErr_INVALID_REQUEST);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace(" getLastErrInfo(%s)", errInfoTyStr(int(lastErrInfo.errInfoTy)));
    auto copy = [&](uint32_t errVal) {
        errInfo->errVal = errVal;
        errInfo->errCode = lastErrInfo.errCode;
        errInfo->errInfoTy = lastErrInfo.errInfoTy;
        std::memcpy(&errInfo->errInfo, &lastErrInfo.errInfo, sizeof errInfo->errInfo);
    };
    if (lastErrInfo.errInfoTy >= DbkErrInfoTy_EVAL_RESULT &&
        lastErrInfo.errInfoTy <= DbkErrInfoTy_INSPECT_PROPERTY_RESULT) {
        copy(lastErrInfo.errVal);
        errInfo->errNum = 0;
        return S_OK;
    }
    if (lastErrInfo.errVal == DbkRet_ERR) {
        copy(DbkRet_ERR);
        return S_OK;
    }
    errInfo->errVal = 0;
    return natErr(DbkErr_INVALID_REQUEST);
}

HRESULT DBK_CALL NatSession::connectToHost(LPSTR, LPSTR, DbkHostId_t* hostId) {
    dbkAssertFct("DBK not implemented: IDbk::connectToHost", __FILE__, __LINE__);
    if (hostId) *hostId = 0;
    return natErr(DbkErr_INVALID_REQUEST);
}

HRESULT DBK_CALL NatSession::getConnectionInfo(DbkHostId_t, LPSTR* hostName) {
    dbkAssertFct("DBK not implemented: IDbk::getConnectionInfo", __FILE__, __LINE__);
    static char empty[] = "";
    if (hostName) *hostName = empty;
    return natErr(DbkErr_INVALID_REQUEST);
}

HRESULT DBK_CALL NatSession::waitForNextCallback(uint32_t timeout, BOOL* retVal) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbkLinux::waitForNextCallback(%u)", unsigned(timeout));
    if (!eventSyncHandler) dbkAssertFct("eventSyncHandler", __FILE__, __LINE__);
    bool waiting = eventSyncHandler && eventSyncHandler->waitForNextCallback(timeout);
    if (retVal) *retVal = waiting ? TRUE : FALSE;
    return eventSyncHandler ? S_OK : natErr(DbkErr_INVALID_REQUEST);
}

HRESULT DBK_CALL NatSession::processEvents() {
    DBK_API_ENTER(this, "IDbk::processEvents");
    // The window procedure holds kernel messages back while inApi is set; here they are to run.
    inApi = false;
    if (!eventSyncHandler) {
        dbkAssertFct("eventSyncHandler", __FILE__, __LINE__);
        return natErr(DbkErr_INVALID_REQUEST);
    }
    eventSyncHandler->processEvents();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatSession::destruct() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::destruct sessionAbort %d", int(sessionAbort.load()));
    if (sessionAbort) {
        IListIter<IProc> it(procList);
        while (IProc* p = it.next()) {
            IListIter<IEvaluator> ei(p->evaluators);
            while (IEvaluator* e = ei.next()) e->handleProcGone(true);
            p->discardImages();
        }
    }
    // The event thread posts to the synchronisation handler: it ends first.
    if (currEvThread) currEvThread->stopThread();
    delete eventSyncHandler;
    eventSyncHandler = nullptr;
    if (currEvThread) {
        kvn::SetEvent(currEvThread->wakeEvent);
        kvn::SetEvent(currEvThread->secondEvent);
        void* thread = currEvThread->threadHandle;
        delete currEvThread;
        currEvThread = nullptr;
#ifdef _WIN32
        if (thread) {
            if (WaitForSingleObject(thread, 1000) != WAIT_OBJECT_0) {
                BOOL rc = TerminateThread(thread, 0);
                if (dbkDebugEnabled) dbkOds("event thread terminate RC=0x%x", unsigned(rc));
            }
            ::CloseHandle(thread);
        }
#else
        (void)thread;
#endif
    }
    while (IProc* p = procList.first()) {
        procList.unlink(p);
        p->DbkRelease();
    }
    xenoState.clear();
    if (natCurrentSession == this) natCurrentSession = nullptr;
    if (callBacks) {
        IDbkSessionClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    subSessionApi = nullptr;
    dbkOdsClose();
    return S_OK;
}

DbkProcId_t NatSession::newDbkProcId() { return subSessionApi ? subSessionApi->newProcId() : ++procIdCounter; }

DbkThreadId_t NatSession::newDbkThreadId() { return subSessionApi ? subSessionApi->newThreadId() : ++threadIdCounter; }

uint32_t NatSession::newDeferredApiId() {
    return subSessionApi ? subSessionApi->newDeferredApiId() : ++deferredApiCounter;
}

uint32_t NatSession::setDeferred() {
    lastErrInfo.errNum = int32_t(newDeferredApiId());
    lastErrInfo.errInfoTy = DbkErrInfoTy_NONE;
    lastErrInfo.errVal = DbkRet_DEFERRED;
    lastErrInfo.errCode = DbkErr_NO_ERROR;
    return 0x60000000u + (uint32_t(lastErrInfo.errNum) & 0xFFFF);
}

uint32_t NatSession::setOSErrCode(uint32_t code, int32_t osErr) { return kvn::setOSErrCode(lastErrInfo, code, osErr); }

void NatSession::removeProc(IProc* proc) {
    if (callBacks) {
        DBK_ENTRY_TRACE(scope);
        if (dbkDebugEnabled) scope.trace("ntfyProcObjectDeleted");
        callBacks->ntfyProcObjectDeleted(proc);
    }
    bool rc = false;
    IListIter<IProc> it(procList);
    while (IProc* p = it.next()) rc = rc || p == proc;
    dbkAssert((rc));
    if (!rc) return;
    procList.unlink(proc);
    proc->DbkRelease();
}

IProc* NatSession::findProcByOsId(uint32_t osPid) {
    IListIter<IProc> it(procList);
    while (IProc* p = it.next())
        if (p->osProcId() == osPid) return p;
    return nullptr;
}

bool NatSession::anyNativeProc() {
    IListIter<IProc> it(procList);
    while (IProc* p = it.next())
        if (p->_procType == DbkProcTy_WIN32_NATIVE) return true;
    return false;
}

}  // namespace kvn
