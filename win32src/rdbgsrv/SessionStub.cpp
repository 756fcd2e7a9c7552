// The session stub: the kernel session's requests (process creation and attachment, options,
// error records, OS process lists) and the session's client ops, forwarded to the client except
// the evaluator library, which the worker loads itself (a missing one costs only its evaluator).
#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

// The compiler's evaluator libraries, found by the system's library search.
constexpr const char* evaluatorLibraryOstrel = "QUORLEX32.DLL";
constexpr const char* evaluatorLibraryKvc = "VARNEL32X.DLL";

enum SessionCode : uint32_t {
    attachProcessCode = 190,
    createProcessCode = 192,
    destroyProcessCode = 193,
    destructCode = 194,
    getLastErrInfoCode = 197,
    sessionGetOptCode = 198,
    getOsProcsCode = 199,
    sessionSetOptCode = 203,
};

enum SessionCallbackCode : uint32_t {
    apiCompleteCode = 206,
    eventsPendingCode = 208,
    msgBoxCode = 210,
    ntfyHostDisconnectedCode = 211,
    ntfyProcObjectDeletedCode = 212,
};

}  // namespace

bool RS_IDbkSession::serve(uint32_t code) {
    switch (code) {
        case attachProcessCode: invoke_attachProcess(); return true;
        case createProcessCode: invoke_createProcess(); return true;
        case destroyProcessCode: invoke_destroyProcess(); return true;
        case destructCode: invoke_destruct(); return true;
        case getLastErrInfoCode: invoke_getLastErrInfo(); return true;
        case sessionGetOptCode: invoke_getOpt(); return true;
        case getOsProcsCode: invoke_getOsProcs(); return true;
        case sessionSetOptCode: invoke_setOpt(); return true;
        default: return false;  // the session's other codes are not carried
    }
}

RS_IDbkProc* RS_IDbkSession::newProcStub() {
    RS_IDbkProc* proc = rdbgSrvObjFactory().make_RS_IDbkProc(srv, 0, "RS_IDbkProc");
    proc->callbackId = readU32();
    return proc;
}

void RS_IDbkSession::attachProcStub(RS_IDbkProc* proc, DbkProcId_t dbkPid) {
    // Without a process id, or when the kernel does not give the process, the stub stays
    // without interface and answers every request as invalid.
    if (dbkPid == 0 || !apiPtr) return;
    IDbkProc* p = nullptr;
    if (SUCCEEDED(apiPtr->getProc(dbkPid, &p))) proc->apiPtr = p;
}

void RS_IDbkSession::invoke_createProcess() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RS_IDbkSession::invoke_createProcess");
    RS_IDbkProc* proc = newProcStub();
    uint32_t host = readU32();
    char* path = readString();
    char* launcherPath = readString();
    char* args = readString();
    DbkEnvBlock envBlock;
    std::memset(&envBlock, 0, sizeof envBlock);
    readEnvBlock(envBlock);
    char* cwd = readString();
    char* symPath = readString();
    uint32_t dbgAs = readU32();
    endRequest();
    DbkProcId_t dbkPid = 0;
    HRESULT r = apiPtr ? apiPtr->createProcess(&dbkPid, proc->clntOps(), DbkHostId_t(host), path, launcherPath, args,
                                               &envBlock, cwd, symPath, DbkDebugAs_t(dbgAs))
                       : noApi;
    reply(r);
    writeU32(dbkPid);
    writeU32(proc->srvId);
    attachProcStub(proc, dbkPid);
}

void RS_IDbkSession::invoke_attachProcess() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("RS_IDbkSession::invoke_attachProcess");
    RS_IDbkProc* proc = newProcStub();
    uint32_t host = readU32();
    uint32_t pid = readU32();
    uint32_t eventId = readU32();
    char* symPath = readString();
    uint32_t dbgAs = readU32();
    endRequest();
    DbkProcId_t dbkPid = 0;
    HRESULT r = apiPtr ? apiPtr->attachProcess(&dbkPid, proc->clntOps(), DbkHostId_t(host), pid, eventId, symPath,
                                               DbkDebugAs_t(dbgAs))
                       : noApi;
    reply(r);
    writeU32(dbkPid);
    writeU32(proc->srvId);
    attachProcStub(proc, dbkPid);
}

void RS_IDbkSession::invoke_destroyProcess() {
    uint32_t dbkPid = readU32();
    endRequest();
    reply(apiPtr ? apiPtr->destroyProcess(DbkProcId_t(dbkPid)) : noApi);
}

void RS_IDbkSession::invoke_destruct() {
    endRequest();
    reply(apiPtr ? apiPtr->destruct() : noApi);
}

void RS_IDbkSession::invoke_getLastErrInfo() {
    DbkErrInfo info;
    std::memset(&info, 0, sizeof info);
    readErrInfo(info);
    endRequest();
    reply(apiPtr ? apiPtr->getLastErrInfo(&info) : noApi);
    // The client reads the record back after the result.
    writeErrInfo(info);
}

void RS_IDbkSession::invoke_getOpt() {
    DbkOption opt;
    std::memset(&opt, 0, sizeof opt);
    readOption(opt);
    endRequest();
    reply(apiPtr ? apiPtr->getOpt(&opt) : noApi);
    writeOption(opt);
}

void RS_IDbkSession::invoke_setOpt() {
    DbkOption opt;
    std::memset(&opt, 0, sizeof opt);
    readOption(opt);
    endRequest();
    reply(apiPtr ? apiPtr->setOpt(&opt) : noApi);
}

void RS_IDbkSession::invoke_getOsProcs() {
    uint32_t hostId = readU32();
    uint32_t dbgAs = readU32();
    endRequest();
    IDbkOsProcInfo* iter = nullptr;
    reply(apiPtr ? apiPtr->getOsProcs(DbkHostId_t(hostId), DbkDebugAs_t(dbgAs), &iter) : noApi);
    writeU32(idOf(iter, &RDbgSrvObjFactory::make_RS_IDbkOsProcInfo, "RS_IDbkOsProcInfo"));
}

// ---- client ops

HRESULT DBK_CALL RS_IDbkSession::apiComplete(DbkErrInfo* errInfo) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::apiComplete");
    DbkErrInfo none;
    std::memset(&none, 0, sizeof none);
    startCallback(apiCompleteCode);
    writeErrInfo(errInfo ? *errInfo : none);
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkSession::evalDllHandle(DbkEvalTy_t evalTy, DbkHMODULE* handle) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::evalDllHandle");
    const char* library = nullptr;
    switch (evalTy) {
        case DbkEval_OSTREL: library = evaluatorLibraryOstrel; break;
        case DbkEval_KVC: library = evaluatorLibraryKvc; break;
        case DbkEval_CONSTANT: break;
        default:
            if (dbkDebugEnabled) dbkOds("unrecognized evaluator 0x%x", unsigned(evalTy));
            dbkAssertFct("!\"unrecognized evaluator\"", __FILE__, __LINE__);
            break;
    }
    HMODULE module = library ? LoadLibraryA(library) : nullptr;
    // The evaluator libraries come with the compiler, not with this server: without one the kernel
    // goes on without that evaluator (no module) and asks again at the next process's first stop.
    if (library && !module && dbkDebugEnabled) {
        DWORD error = GetLastError();
        dbkOds("evaluator library %s not loaded: system error %lu", library, error);
    }
    if (handle) *handle = module;
    return 0;
}

// Neither callback crosses to the client: the kernel is told so, with no callbacks given, and
// goes on without them.
HRESULT DBK_CALL RS_IDbkSession::procSpawn(IDbkProc*, IDbkProcClntOps** ops) {
    if (ops) *ops = nullptr;
    return RS_Stub::notOffered;
}

HRESULT DBK_CALL RS_IDbkSession::getSubSessionAPI(SubSessionOps** ops, SubSessionCallbacks*) {
    if (ops) *ops = nullptr;
    return RS_Stub::notOffered;
}

HRESULT DBK_CALL RS_IDbkSession::ntfyProcObjectDeleted(IDbkProc* proc) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::ntfyProcObjectDeleted");
    RS_Base* deletedProcBase = srv->findObjByIntf(proc);
    dbkAssert(deletedProcBase);
    if (!deletedProcBase) return 0;
    startCallback(ntfyProcObjectDeletedCode);
    writeU32(deletedProcBase->srvId);
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkSession::ntfyHostDisconnected(DbkHostId_t host) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::ntfyHostDisconnected");
    startCallback(ntfyHostDisconnectedCode);
    writeU32(uint32_t(host));
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkSession::eventsPending() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::eventsPending");
    startCallback(eventsPendingCode);
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkSession::msgBox(LPCSTR title, LPCSTR message, LPCSTR query, uint32_t buttons,
                                        DbkMsgBtn_t* answer) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkSession::msgBox");
    startCallback(msgBoxCode);
    writeString(title);
    writeString(message);
    writeString(query);
    writeU32(buttons);
    HRESULT r = finishCallback();
    uint32_t pressed = readU32();
    if (answer) *answer = DbkMsgBtn_t(pressed);
    return r;
}
