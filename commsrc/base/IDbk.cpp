#include "IDbk.h"

#include <cstdlib>
#include <cstring>

#include "IEvaluator.h"
#include "IOsProcInfo.h"
#include "IProc.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

IDbk* g_currentSession = nullptr;
std::atomic<uint32_t> g_startCount{0};  // starts in this library instance, whatever session made them

const char* boolStr(BOOL b) { return b ? "TRUE" : "FALSE"; }

// A heap copy of s with its size including the terminating zero.
char* copyOption(const char* s, int32_t& size) {
    size_t n = std::strlen(s) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, s, n);
    size = int32_t(n);
    return p;
}

// Copies at most size bytes of value into buf and ends it at size - 1.
void copyOut(char* buf, int32_t size, const char* value) {
    if (!buf || size <= 0) return;
    std::strncpy(buf, value ? value : "", size_t(size));
    buf[size - 1] = '\0';
}

const char* orEmpty(const char* s) { return s ? s : ""; }
const char* orNull(const char* s) { return s ? s : "null"; }

}  // namespace

IDbk::IDbk() {
    g_currentSession = this;
    dbkDebugMsg = &IDbk::dbkDebugMsgImpl;
    iDbkOpts.jvmLauncherPath = copyOption("", iDbkOpts.jvmLauncherPathSize);
    iDbkOpts.jvmParams = copyOption("", iDbkOpts.jvmParamsSize);
    iDbkOpts.jvmIgnoredPackages = copyOption("", iDbkOpts.jvmIgnoredPackagesSize);
    iDbkOpts.canDetach = probeCanDetach() ? 1 : 0;
}

IDbk::~IDbk() {
    if (g_currentSession == this) g_currentSession = nullptr;
    std::free(iDbkOpts.jvmLauncherPath);
    std::free(iDbkOpts.jvmParams);
    std::free(iDbkOpts.jvmIgnoredPackages);
    // Processes still listed belong to the session; their objects go with it.
    while (IProc* p = procList.first()) {
        procList.unlink(p);
        p->Release();
    }
    delete subSession;
    delete w64SessionMgr;
}

bool IDbk::probeCanDetach() {
#ifdef _WIN32
    HMODULE inst = GetModuleHandleW(L"kernel32.dll");
    dbkAssert(inst);
    if (!inst) return false;
    return GetProcAddress(inst, "DebugActiveProcessStop") != nullptr;
#else
    return false;
#endif
}

IDbk* IDbk::currentSession() { return g_currentSession; }
uint32_t IDbk::startCount() { return g_startCount.load(); }

void* IDbk::qi(REFIID iid) { return IsEqualIID(iid, IID_IDbkSession) ? static_cast<IDbkSession*>(this) : nullptr; }

IDbkSession* IDbk::availableSubSession() { return subSession ? subSession->session() : nullptr; }

W64SessionBinding* IDbk::w64Sessions() {
    if (!w64SessionMgr) w64SessionMgr = newW64SessionMgr();
    return w64SessionMgr;
}

HRESULT DBK_CALL IDbk::start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) {
    DBK_API_ENTER(this, "IDbk::start");
    dbkAssert(callBacksArg);
    procIdCounter = 0;
    threadIdCounter = 0;
    deferredApiCounter = 0;
    if (++g_startCount > 1) {
        if (dbkDebugEnabled) dbkOds("ERROR duplicate sesssion ");
        return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    }
    DbkRetVal rv = internalStart(callBacksArg, syncTy, ntfyFdPtr);
    if (!rv.isOk() && dbkDebugEnabled) dbkOds("internal start failed");
    return S_OK;
    DBK_API_LEAVE
}

DbkRetVal IDbk::newProcess(IProc* proc, DbkRetVal rv, DbkDebugAs_t dbgAs, DbkHostId_t host, const DbkProcId_t* dbkPid,
                           bool created) {
    if (proc && (rv.isOk() || rv.isDeferred())) {
        proc->debugAs = dbgAs;
        proc->hostId = host;
        procList.append(proc);
        if (created) {
            if (dbkDebugEnabled) dbkOds("new proc dbkPID %d", int(dbkPid ? *dbkPid : 0));
            if (dbkPid) dbkAssert(getProc(*dbkPid));
        }
        if (!proc->disasm) proc->createDisasm();
    } else if (proc) {
        if (dbkDebugEnabled) dbkOds("ERROR IDbk::newProcess process creation failed : process deleted");
        proc->DbkRelease();
    }
    return rv;
}

HRESULT DBK_CALL IDbk::createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                                     LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                                     DbkDebugAs_t dbgAs) {
    DBK_API_ENTER(this, "IDbk::createProcess");
    if (launcherPath && !*launcherPath) launcherPath = nullptr;
    if (dbkDebugEnabled)
        dbkOds("host %d path %s launcher %s dbgAs %d", int(host), orNull(path), orNull(launcherPath), int(dbgAs));
    if (host == 0) {
        if (dbgAs == DbkDebugAs_WIN64_NATIVE) {
            if (W64SessionBinding* w64 = w64Sessions()) {
                host = w64->hostId();
                if (dbkDebugEnabled) dbkOds("using w64HostId %d", int(host));
            }
        } else if (subSession && subSession->handlesDebugKind(dbgAs)) {
            IDbkSession* sub = availableSubSession();
            // Without the sub-kernel nothing here debugs the kind: the managed route would start the
            // program and wait for a runtime that never loads.
            if (!sub) return HRESULT(DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false).hr());
            if (dbkDebugEnabled) dbkOds("create handled by subSession");
            return sub->createProcess(dbkPid, callBacks, host, path, launcherPath, args, envBlock, cwd, nullptr, dbgAs);
        }
    }
    dbkAssert(callBacks);
    IProc* proc = nullptr;
    DbkRetVal rv = mkProc(dbkPid, host, &proc, callBacks, path, args, envBlock, cwd, launcherPath, symPath, dbgAs);
    return HRESULT(newProcess(proc, rv, dbgAs, host, dbkPid, true).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                                     uint32_t eventId, LPSTR text, DbkDebugAs_t dbgAs) {
    DBK_API_ENTER(this, "IDbk::attachProcess");
    if (host == 0) {
        if (subSession && subSession->handlesDebugKind(dbgAs)) {
            IDbkSession* sub = availableSubSession();
            if (!sub) return HRESULT(DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false).hr());
            if (dbkDebugEnabled) dbkOds("attach handled by subSession");
            return sub->attachProcess(dbkPid, callBacks, host, pid, eventId, nullptr, dbgAs);
        }
        if (dbgAs == DbkDebugAs_WIN64_NATIVE) {
            if (W64SessionBinding* w64 = w64Sessions()) {
                host = w64->hostId();
                if (dbkDebugEnabled) dbkOds("using w64HostId %d", int(host));
            }
        }
    }
    if (dbkDebugEnabled) dbkOds("host %d pid %u eventId %u", int(host), unsigned(pid), unsigned(eventId));
    dbkAssert(callBacks);
    IProc* proc = nullptr;
    DbkRetVal rv = mkProc(host, &proc, callBacks, text, pid, dbgAs, dbkPid);
    return HRESULT(newProcess(proc, rv, dbgAs, host, dbkPid, false).hr());
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::destroyProcess(DbkProcId_t) { return S_OK; }

HRESULT DBK_CALL IDbk::getProcIds(DbkProcId_t* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(this, "IDbk::getProcIds");
    int32_t n = 0;
    IListIter<IProc> it(procList);
    while (IProc* p = it.next()) {
        if (vec && n < vecNelem) vec[n] = p->_dbkProcId;
        ++n;
    }
    if (nAvail) *nAvail = n;
    return S_OK;
    DBK_API_LEAVE
}

IProc* IDbk::getProc(DbkProcId_t id) {
    IListIter<IProc> it(procList);
    while (IProc* p = it.next())
        if (p->_dbkProcId == id) return p;
    return nullptr;
}

HRESULT DBK_CALL IDbk::getProc(DbkProcId_t id, IDbkProc** dbkProc) {
    DBK_API_ENTER(this, "IDbk::getProc");
    if (dbkProc) {
        IProc* p = getProc(id);
        if (p) {
            p->AddRef();
            *dbkProc = p;
        } else {
            if (dbkDebugEnabled) dbkOds("bogus DbkProcId_t passed to IDbk::getProc: %d", int(id));
            *dbkProc = nullptr;
        }
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::getLastErrInfo(DbkErrInfo* errInfo) {
    DBK_API_ENTER(this, "IDbk::getLastErrInfo");
    dbkAssert(errInfo && errInfo->dbkErrInfoStructSize == int32_t(sizeof(DbkErrInfo)));
    if (!errInfo) return S_OK;
    if (IDbkSession* sub = availableSubSession()) return sub->getLastErrInfo(errInfo);
    std::memcpy(errInfo, static_cast<DbkErrInfo*>(&lastErrInfo), sizeof(DbkErrInfo));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::destruct() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("Idbk::destruct");
    if (subSession) subSession->shutdown();
    DbkRelease();
    DbkTimingInfo::print();
    return S_OK;
}

HRESULT DBK_CALL IDbk::evaluate(LPSTR, LPSTR resultStr, uint32_t resultStrSize, int32_t*, int32_t, LPSTR,
                                DbkProcAddr_t*, int32_t*, LPSTR, uint32_t, int32_t* evaluatorResultVal) {
    if (resultStr && resultStrSize > 0) copyOut(resultStr, int32_t(resultStrSize), "???");
    if (evaluatorResultVal) *evaluatorResultVal = 1;
    return HRESULT(DbkRetVal(DbkErr_EVAL_FAILED, false).hr());
}

namespace {
bool badOptionRecord(const DbkOption* opt) { return !opt || opt->dbkOptionStructSize != int32_t(sizeof(DbkOption)); }
}  // namespace

HRESULT DBK_CALL IDbk::getOpt(DbkOption* opt) {
    DBK_API_ENTER(this, "IDbk::getOpt");
    const HRESULT bad = HRESULT(DbkRetVal(DbkErr_INVALID_GETOPT_ARG, false).hr());
    if (badOptionRecord(opt)) return bad;
    DbkOptionSetting& s = opt->optionSetting;
    switch (opt->optionCode) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            s.monitorSpawnedProcs.onOff = iDbkOpts.monitorSpawnedProcs;
            if (dbkDebugEnabled) dbkOds("IDbk::getOpt MONITOR_SPAWNED_PROCS %s", boolStr(iDbkOpts.monitorSpawnedProcs));
            break;
        case DbkOpt_JAVA_VM_PARAMS:
            copyOut(s.jvmParams.params, s.jvmParams.paramSize, iDbkOpts.jvmParams);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt JAVA_VM_PARAMS bufSize %d buf 0x%x val %s", int(s.jvmParams.paramSize),
                       unsigned(uintptr_t(s.jvmParams.params)), orEmpty(iDbkOpts.jvmParams));
            break;
        case DbkOpt_JAVA_LAUNCHER_PATH:
            copyOut(s.jvmLauncherPath.params, s.jvmLauncherPath.paramSize, iDbkOpts.jvmLauncherPath);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt JAVA_LAUNCHER_PATH bufSize %d buf 0x%x val %s", int(s.jvmLauncherPath.paramSize),
                       unsigned(uintptr_t(s.jvmLauncherPath.params)), orEmpty(iDbkOpts.jvmLauncherPath));
            break;
        case DbkOpt_DEFAULT_EVALTYPE: s.defaultEval.evalTy = iDbkOpts.defaultEval; break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES:
            copyOut(s.jvmIgnoredPackages.packages, s.jvmIgnoredPackages.packagesSize, iDbkOpts.jvmIgnoredPackages);
            if (dbkDebugEnabled)
                dbkOds("IDbk::getOpt DbkOpt_JAVA_VM_IGNOREDPACKAGES bufSize %d buf 0x%x val %s",
                       int(s.jvmIgnoredPackages.packagesSize), unsigned(uintptr_t(s.jvmIgnoredPackages.packages)),
                       orEmpty(iDbkOpts.jvmIgnoredPackages));
            break;
        case DbkOpt_DEBUG_PRIVILEGE: s.debugPrivilege.onOff = iDbkOpts.debugPrivilege; break;
        case DbkOpt_CAN_DETACH: s.canDetach.onOff = iDbkOpts.canDetach; break;
        default: return bad;
    }
    return S_OK;
    DBK_API_LEAVE
}

namespace {
// Replaces a string option by a fresh copy of text, freeing the old copy.
void replaceOption(char*& value, int32_t& size, const char* text) {
    int32_t n = 0;
    char* copy = copyOption(text ? text : "", n);
    if (!copy) return;
    std::free(value);
    value = copy;
    size = n;
}
}  // namespace

HRESULT DBK_CALL IDbk::setOpt(DbkOption* opt) {
    DBK_API_ENTER(this, "IDbk::setOpt");
    if (badOptionRecord(opt)) return HRESULT(DbkRetVal(DbkErr_INVALID_GETOPT_ARG, false).hr());
    // Options are no native operation: a sub-kernel not yet loaded is not loaded for them (it
    // would abort the session where the library is absent).
    if (IDbkSession* sub = subSession ? subSession->loadedSession() : nullptr) sub->setOpt(opt);
    DbkOptionSetting& s = opt->optionSetting;
    switch (opt->optionCode) {
        case DbkOpt_MONITOR_SPAWNED_PROCS:
            iDbkOpts.monitorSpawnedProcs = s.monitorSpawnedProcs.onOff;
            if (dbkDebugEnabled) dbkOds("IDbk::setOpt MONITOR_SPAWNED_PROCS %s", boolStr(s.monitorSpawnedProcs.onOff));
            break;
        case DbkOpt_JAVA_VM_PARAMS:
        case DbkOpt_JAVA_LAUNCHER_PATH: {
            DbkStringOption& so = opt->optionCode == DbkOpt_JAVA_VM_PARAMS ? s.jvmParams : s.jvmLauncherPath;
            if (dbkDebugEnabled)
                dbkOds("IDbk::setOpt JAVA_VM_PARAMS bufSize %d buf 0x%x val %s", int(so.paramSize),
                       unsigned(uintptr_t(so.params)), so.paramSize ? orEmpty(so.params) : "");
            if (so.paramSize != 0) {
                if (opt->optionCode == DbkOpt_JAVA_VM_PARAMS)
                    replaceOption(iDbkOpts.jvmParams, iDbkOpts.jvmParamsSize, so.params);
                else
                    replaceOption(iDbkOpts.jvmLauncherPath, iDbkOpts.jvmLauncherPathSize, so.params);
            }
            break;
        }
        case DbkOpt_DEFAULT_EVALTYPE: iDbkOpts.defaultEval = s.defaultEval.evalTy; break;
        case DbkOpt_JAVA_VM_IGNOREDPACKAGES:
            if (dbkDebugEnabled)
                dbkOds("IDbk::setOpt DbkOpt_JAVA_VM_IGNOREDPACKAGES bufSize %d buf 0x%x val %s",
                       int(s.jvmIgnoredPackages.packagesSize), unsigned(uintptr_t(s.jvmIgnoredPackages.packages)),
                       s.jvmIgnoredPackages.packagesSize ? orEmpty(s.jvmIgnoredPackages.packages) : "");
            if (s.jvmIgnoredPackages.packagesSize != 0)
                replaceOption(iDbkOpts.jvmIgnoredPackages, iDbkOpts.jvmIgnoredPackagesSize,
                              s.jvmIgnoredPackages.packages);
            break;
        case DbkOpt_DEBUG_PRIVILEGE: iDbkOpts.debugPrivilege = s.debugPrivilege.onOff; break;
        default:  // CAN_DETACH is a fact of the system; unknown codes change nothing
            break;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::connectToHost(LPSTR address, LPSTR text, DbkHostId_t* hostId) {
    if (IDbkSession* sub = availableSubSession()) return sub->connectToHost(address, text, hostId);
    if (!DBK_STUB_ASSERT("DBK not implemented: IDbk::contectToHost")) return HRESULT(DBK_NOT_CONNECTED);
    return S_OK;
}

HRESULT DBK_CALL IDbk::getConnectionInfo(DbkHostId_t hostId, LPSTR* hostName) {
    if (IDbkSession* sub = availableSubSession()) return sub->getConnectionInfo(hostId, hostName);
    static char unknown[] = "???";
    if (hostName) *hostName = unknown;
    if (!DBK_STUB_ASSERT("DBK call of stub unexpected: IDbk::getConnectionInfo")) return HRESULT(DBK_NOT_CONNECTED);
    return S_OK;
}

HRESULT DBK_CALL IDbk::getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) {
    DBK_API_ENTER(this, "IDbk::getOsProcs");
    if (hostId != 0) return HRESULT(DbkRetVal(DbkErr_HOST_DISCONNECTED, false).hr());
    if (dbgAs == DbkDebugAs_WIN32_NATIVE) {
        IDbkSession* sub = availableSubSession();
        if (sub) return sub->getOsProcs(0, dbgAs, p);
        if (p) *p = nullptr;
    } else if (dbgAs == DbkDebugAs_WIN32_MANAGED) {
        if (p) *p = new IOsProcInfo(this, getProcIter(dbgAs), dbgAs);
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL IDbk::processEvents() {
    DBK_API_ENTER(this, "IDbk::processEvents");
    // Only a sub-kernel already loaded has events; pumping must not load one.
    if (IDbkSession* sub = subSession ? subSession->loadedSession() : nullptr) sub->processEvents();
    internalProcessEvents();
    return S_OK;
    DBK_API_LEAVE
}

void IDbk::removeProc(IProc* proc) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::removeProc");
    dbkAssert(proc->procState() == DbkPState_NONE);
    if (callBacks) {
        if (dbkDebugEnabled) dbkOds(DbkODS_CLNTOP, "session CallBacks ntfyProcObjectDeleted");
        callBacks->ntfyProcObjectDeleted(proc);
    }
    procList.unlink(proc);
    proc->DbkRelease();
}

DbkProcId_t IDbk::newDbkProcId() {
    ++procIdCounter;
    if (dbkDebugEnabled) dbkOds("IDbk::newDbkProcId()->%d", int(procIdCounter));
    return procIdCounter;
}

DbkThreadId_t IDbk::newDbkThreadId() { return ++threadIdCounter; }

void IDbk::setSessionAbort() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::setSessionAbort");
    if (dbkDebugEnabled) dbkOds("IDbk::setSessionAbort() currAbort %d", int(sessionAbort.load()));
    if (sessionAbort) return;
    sessionAbort = true;
    IListIter<IProc> it(procList);
    while (IProc* p = it.next()) {
        IListIter<IEvaluator> ei(p->evaluators);
        while (IEvaluator* e = ei.next()) e->handleProcGone(true);
        p->discardImages();
    }
}

void IDbk::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("IDbk::DbkRelease()");
    if (callBacks) {
        IDbkSessionClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
    DbkCom::DbkRelease();
}

DbkMsgBtn_t IDbk::dbkDebugMsgImpl(const char* title, const char* msg, const char* query, uint32_t buttons) {
    IDbk* s = g_currentSession;
    if (!s) return (buttons & DbkMsgBtn_YES) ? DbkMsgBtn_YES : DbkMsgBtn_OK;  // nobody to ask yet
    s->setSessionAbort();
    if (s->callBacks) {
        if (dbkDebugEnabled) dbkOds("callback msgBox title %s msg %s", orNull(title), orNull(msg));
        DbkMsgBtn_t answer = DbkMsgBtn_NO;
        s->callBacks->msgBox(title, msg, query, buttons, &answer);
    }
    if (dbkDebugEnabled) dbkOds("ERROR:  unexpected msgBox return : raising terminating exception");
    throw DbkTerminatingException{DBK_TERMINATING_EXCEPTION_CODE};
}
