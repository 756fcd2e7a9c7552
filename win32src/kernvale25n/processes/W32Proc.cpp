#include "W32Proc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ApiLock.h"
#include "BackEndHooks.h"
#include "DbkOs.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "DefW32Hndlr.h"
#include "EvHndlrs.h"
#include "LogEvMgr.h"
#include "MemCache.h"
#include "NatDisasmAt.h"
#include "NatSession.h"
#include "PsHelper.h"
#include "RunHndlr.h"
#include "W32EvThread.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace {

char* w32ProcCopy(const char* s) {
    if (!s) return nullptr;
    const size_t n = std::strlen(s);
    char* c = new char[n + 1];
    std::memcpy(c, s, n + 1);
    return c;
}

const char* w32ProcText(const char* s) { return s ? s : ""; }

// A thread's registers read at a stop choose its evaluator: the one of the image at its eip.
IEvaluator* w32EvaluatorAtEip(kvn::W32Thread& thread, uint32_t eip) {
    auto* proc = dynamic_cast<kvn::W32Proc*>(thread.iProc);
    return proc ? proc->evaluatorAtAddr(eip) : nullptr;
}

uint32_t w32EnvLength(const char16_t* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    return n;
}

}  // namespace

namespace kvn {

uint32_t waitForEv32(W32EvThread& thread, uint32_t timeOut, void* blockedApi);

bool natRemoteKernel() {
    std::string value;
    return os_getenvAll("DBK_RDBGSRV", value);
}

uint32_t newW32Proc(NatSession& s, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, NatProc** out) {
    *out = new W32Proc(s, dbkProcId, callBacks);
    return 0;
}

void SafeCallParm::init() {
    stackStart = pageStart = pageNAlloc = pageNAvail = step = safeCallCode = 0;
    retAddr = reqAddr = 0;
    size = 4096;
    allocType = 0x1000;
    protection = 0x40;
}

W32Proc::W32Proc(NatSession& s, DbkProcId_t dbkProcId, IDbkProcClntOps* clntOps)
    : NatProc(s, dbkProcId, clntOps),
      ProcBreakpoints(this),
      evHndlrs(new EvHndlrs(*this)),
      logEvMgr(new LogEvMgr(this, [this] { return nextEventNumber(); })) {
    _procType = DbkProcTy_WIN32_NATIVE;
    W32TContext::evaluatorAtEip = w32EvaluatorAtEip;
    // The default handler first: the list offers events newest first, so it sees what nobody took.
    defHndlr = new DefW32Hndlr(this);
    evHndlrs->addHndlr(defHndlr);
    runHndlr = new RunHndlr(this);
    evHndlrs->addHndlr(runHndlr);
}

W32Proc::~W32Proc() {
    while (ExeFile* exe = exeFiles.first()) {
        exeFiles.unlink(exe);
        delete exe;
    }
    delete memCache;
    delete evHndlrs;
    delete logEvMgr;
    delete[] _cwd;
    delete[] _envBlock;
    delete[] exeName;
    delete psProc;
}

void W32Proc::takeEventThread() {
    if (!session.currEvThread) session.currEvThread = new W32EvThread(session, "ev32", 2, &waitForEv32, 30, 30);
    evThread = dynamic_cast<W32EvThread*>(session.currEvThread);
}

uint32_t W32Proc::init(LPSTR path, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd) {
    if (dbkDebugEnabled) dbkOds(" W32Proc::init %s", w32ProcText(path));
    _howCreated = DbkPCreate_CREATE;
    delete[] _envBlock;
    _envBlock = nullptr;
    if (envBlock && envBlock->nVars != 0 && envBlock->varVec) {
        const char16_t* vars = reinterpret_cast<const char16_t*>(envBlock->varVec);
        const char16_t* p = vars;
        int varCount = 0;
        while (*p) {
            const uint32_t len = w32EnvLength(p);
            if (dbkDebugEnabled) {
                // Only the name: values may be secrets, and the log is a plain file.
                std::u16string name(p, std::find(p, p + len, u'='));
                char buf[256];
                natUtf16ToUtf8(name.c_str(), buf, sizeof buf);
                dbkOds("env[%d] %s %d", varCount, buf, int(len));
            }
            p += len + 1;
            ++varCount;
        }
        if (!(envBlock->nVars == varCount)) dbkAssertFct("envBlock->nVars == varCount", __FILE__, __LINE__);
        const size_t units = size_t(p - vars) + 1;
        _envBlock = new char16_t[units];
        std::memcpy(_envBlock, vars, units * sizeof(char16_t));
    }
    safeCall.init();
    delete[] _cwd;
    _cwd = (cwd && *cwd) ? w32ProcCopy(cwd) : nullptr;
    if (path) {
        delete[] _createPath;
        _createPath = w32ProcCopy(path);
        const char* tail = std::strrchr(path, '\\');
        delete[] exeName;
        exeName = w32ProcCopy(tail ? tail + 1 : path);
        if (args) {
            std::string line;
            line += char(34);
            line += path;
            line += char(34);
            line += ' ';
            line += args;
            delete[] _createArgs;
            _createArgs = w32ProcCopy(line.c_str());
        }
    }
    takeEventThread();
    session.waitOnInit(this);
    if (createErr) return session.setOSErrCode(DbkErr_PROC_CREATE_ERROR, int32_t(createErr));
    return 0;
}

uint32_t W32Proc::initAttach(uint32_t osPid, DbkPCreate_t how) {
    safeCall.init();
    procInfo.processId = osPid;
    _howCreated = how;
    takeEventThread();
    if (how == DbkPCreate_ATTACH || how == DbkPCreate_RPCATTACH) {
        attachPid = osPid;
        session.waitOnInit(this);
        if (createErr) return session.setOSErrCode(DbkErr_PROC_CREATE_ERROR, int32_t(createErr));
        if (session.psHelper && session.psHelper->refresh()) {
            delete psProc;
            psProc = session.psHelper->find(osPid);
            char name[260] = {};
            if (psProc && psProc->name(name, int(sizeof name)) > 0 && name[0]) {
                delete[] _createPath;
                _createPath = w32ProcCopy(name);
            }
        }
    }
    return 0;
}

uint32_t W32Proc::doInit() {
    const bool isRemote = natRemoteKernel();
    if (dbkDebugEnabled)
        dbkOds("W32Proc::doInit attachPid 0x%x path %s args %s isRemote %d", unsigned(attachPid),
               w32ProcText(_createPath), w32ProcText(_createArgs), int(isRemote));
    NatDebugApi& api = natDebugApi();
    bool ok;
    if (_createPath) {
        uint32_t flags = 0x4000431;
        if (isRemote || !session.iDbkOpts.monitorSpawnedProcs) flags |= kW32DebugOnlyThisProcess;
        char16_t* wPath = natUtf8ToUtf16(_createPath);
        char16_t* wArgs = (_createArgs && *_createArgs) ? natUtf8ToUtf16(_createArgs) : nullptr;
        char16_t* wCwd = (_cwd && *_cwd) ? natUtf8ToUtf16(_cwd) : nullptr;
        // No handle of the debugger is inherited: a socket or pipe would outlive its owner.
        ok = api.createProcessW(wPath, wArgs, false, flags, _envBlock, wCwd, startupInfo, procInfo);
        delete[] wPath;
        delete[] wArgs;
        delete[] wCwd;
    } else {
        api.enableDebugPrivilege();
        ok = api.debugActiveProcess(attachPid);
    }
    createErr = ok ? 0 : api.lastError();
    if (!ok && createErr == 0) createErr = 1;  // a failure that left no error is still one
    if (dbkDebugEnabled) dbkOds("W32Proc::doInit createErr %d", int(createErr));
    kvn::SetEvent(startEvent);
    return createErr;
}

void W32Proc::applyContinue(ContVal_t contVal) {
    const uint32_t pid = osProcId();
    const uint32_t tid = topBlockingThread();
    if (detachPending) {
        if (dbkDebugEnabled) dbkOds("applyContinue detachPending -> skipped");
        return;
    }
    if (contVal != ContVal_CONTINUE && contVal != ContVal_EXCPT_CONTINUE) return;
    const uint32_t status = contVal == ContVal_CONTINUE ? kW32DbgContinue : kW32DbgExceptionNotHandled;
    if (dbkDebugEnabled)
        dbkOds(contVal == ContVal_CONTINUE
                   ? "W32Proc::applyContinue -> DBG_CONTINUE for pId 0x%x tId 0x%x "
                   : "W32Proc::applyContinue -> DBG_EXCEPTION_NOT_HANDLED for pId 0x%x tId 0x%x ",
               unsigned(pid), unsigned(tid));
    flushMemCache();
    auto* ev = dynamic_cast<W32EvThread*>(session.currEvThread);
    NatDebugApi& api = natDebugApi();
    if (ev && ev->syntheticEvent) {
        if (dbkDebugEnabled) dbkOds("W32Proc::applyContinue : ignoring synthetic event");
        ev->syntheticEvent = false;
    } else {
        const bool rc = api.continueDebugEvent(pid, tid, status);
        if (ev) ev->eventContinued(pid);
        if (dbkDebugEnabled) {
            dbkOds("ContinueDebugEvent status 0x%x %s", unsigned(status),
                   status == kW32DbgContinue ? "DBG_CONTINUE" : "EXCPT_NOT_HANDLED");
            if (!rc)
                dbkOds("W32Proc::applyContinue : ContinueDebugEvent(procId = 0x%x, threadId = 0x%x) FAILED err %d",
                       unsigned(pid), unsigned(tid), int(api.lastError()));
        }
    }
    popBlockingThread();
    if (!session.multiProcOk && terminatePending && threadSeen) {
        const bool rc = api.terminateProcess(procInfo.hProcess, 99);
        if (dbkDebugEnabled) dbkOds("TerminateProcess -> %d", int(rc));
    }
}

void W32Proc::closeOSHandles() {
    if (dbkDebugEnabled)
        dbkOds("W32Proc(dbkId %d)::closeOSHandles osHandlesClosed %d", int(_dbkProcId), int(osHandlesClosed));
    if (osHandlesClosed) return;
    osHandlesClosed = 1;
    NatDebugApi& api = natDebugApi();
    const bool t = procInfo.hThread && api.closeHandle(procInfo.hThread);
    const bool p = procInfo.hProcess && api.closeHandle(procInfo.hProcess);
    if (dbkDebugEnabled)
        dbkOds("CloseHandle-> hThread 0x%x->%d hProc 0x%x->%d", unsigned(uintptr_t(procInfo.hThread)), int(t),
               unsigned(uintptr_t(procInfo.hProcess)), int(p));
}

void W32Proc::DbkRelease() {
    if (dbkDebugEnabled) dbkOds(" W32Proc::DbkRelease()");
    delete[] _createPath;
    _createPath = nullptr;
    delete[] _createArgs;
    _createArgs = nullptr;
    delete[] exeName;
    exeName = nullptr;
    delete[] _cwd;
    _cwd = nullptr;
    delete psProc;
    psProc = nullptr;
    delete[] _envBlock;
    _envBlock = nullptr;
    if (createErr == 0) closeOSHandles();
    backEnd().delAllBkPts(*this);
    // The thread takes the detach over; after the session's thread has ended nobody would.
    if (detachPending && evThread && session.currEvThread == evThread) {
        evThread->stopDebugProcess.exchange(NatHandle(uintptr_t(procCreateInfo.hProcess)));
        evThread->stopDebugPid.exchange(osProcId());
        evThread->requestPending();
    }
    NatProc::DbkRelease();
}

void W32Proc::addThreadDependent(NatThreadDependent* d) { threadDependents.push_back(d); }

void W32Proc::removeThreadDependent(NatThreadDependent* d) {
    threadDependents.erase(std::remove(threadDependents.begin(), threadDependents.end(), d), threadDependents.end());
}

void W32Proc::threadGone(IThread* t) {
    // A copy: an object told may leave the list.
    const std::vector<NatThreadDependent*> told = threadDependents;
    for (NatThreadDependent* d : told) d->threadGone(t);
}

HRESULT DBK_CALL W32Proc::procOsInfo(uint32_t* procHandle, uint32_t* osPid, DbkProcAddr_t* baseAddr) {
    DBK_API_ENTER(iDbk, "IProc::procOsInfo");
    if (_procState != DbkPState_MAPPED) return HRESULT(0xE0000005u);
    if (procHandle) *procHandle = procCreateInfo.hProcess;
    if (osPid) *osPid = osProcId();
    if (baseAddr) {
        std::memset(baseAddr, 0, sizeof *baseAddr);
        baseAddr->form = DAF_32;
        baseAddr->u.a32.off = procCreateInfo.lpBaseOfImage;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Proc::disasmAt(const DbkProcAddr_t* addr, int32_t* instrLen, uint32_t* flags, LPSTR text,
                                   int32_t textLen, BOOL) {
    return natDisasmAt(*this, addr, instrLen, flags, text, textLen);
}
HRESULT DBK_CALL W32Proc::setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** out) {
    // A native process has no request-broker events.
    DBK_API_ENTER(iDbk, "W32Proc::setOrbEvBkPt");
    if (out) *out = nullptr;
    return S_OK;
    DBK_API_LEAVE
}
HRESULT DBK_CALL W32Proc::getNextEvent(DbkLogEvent* ev, BOOL* got) { return logEvMgr->getNextEvent(ev, got); }
HRESULT DBK_CALL W32Proc::clearPendingLogEvents() { return logEvMgr->clearPendingLogEvents(); }
}  // namespace kvn
