// The session proxy's remote methods (process creation and attachment, options, error records,
// OS process lists) and the session callbacks it turns into calls on the client's callbacks.
#include <cstring>

#include "Custom_LP_IDbkProc.h"
#include "DbkMethodCodes.h"
#include "ProxyObjFactory.h"
#include "ProxyWireFields.h"
#include "RDbgConn.h"

namespace {

uint32_t sessionCode(const char* method) { return dbkMethodCode("IDbkSession", method); }

// The new process proxy: made before the request so that its callback id can be sent, with the
// client's process callbacks as its callback object; the reply gives it its remote server id.
LP_IDbkProc* newProcessProxy(RDbgConn* conn, IDbkProcClntOps* callBacks) {
    LP_IDbkProc* proc = proxyObjFactory().make_LP_IDbkProc(conn, 0, "LP_IDbkProc");
    proc->clntOps = callBacks;
    return proc;
}

bool readNewProcess(RDBGSocketStream& s, DbkProcId_t* dbkPid, LP_IDbkProc* proc) {
    uint32_t pid = 0, srvId = 0;
    if (!getU32(s, pid) || !getU32(s, srvId)) return false;
    if (dbkPid) *dbkPid = DbkProcId_t(pid);
    proc->remoteSrvId = srvId;
    return true;
}

}  // namespace

HRESULT DBK_CALL LP_IDbkSession::createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host,
                                               LPSTR path, LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock,
                                               LPSTR cwd, LPSTR symPath, DbkDebugAs_t dbgAs) {
    static DbkTimingInfo timing("LP_IDbkSession::createProcess", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("createProcess");
    LP_IDbkProc* proc = newProcessProxy(conn, callBacks);
    DbkEnvBlock noEnv{};
    DbkResult spawnResult = 0;
    HRESULT hr = remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            if (!putU32(s, proc->callbackId) || !putU32(s, uint32_t(host)) || !s.streamOut_String(path) ||
                !s.streamOut_String(launcherPath) || !s.streamOut_String(args) ||
                !s.streamOut_DbkEnvBlock(envBlock ? envBlock : &noEnv) || !s.streamOut_String(cwd) ||
                !s.streamOut_String(symPath) || !putU32(s, uint32_t(dbgAs)))
                return false;
            // The browser of a page starts while the far side creates the process. When it
            // fails the exchange still completes, so that the stream stays in step.
            if (auto* custom = dynamic_cast<Custom_LP_IDbkProc*>(proc))
                spawnResult = conn->ieSpawn(custom, path, launcherPath).result;
            return true;
        },
        [&](RDBGSocketStream& s) { return readNewProcess(s, dbkPid, proc); });
    return spawnResult != 0 ? HRESULT(spawnResult) : hr;
}

HRESULT DBK_CALL LP_IDbkSession::attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host,
                                               uint32_t pid, uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) {
    static DbkTimingInfo timing("LP_IDbkSession::attachProcess", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("attachProcess");
    LP_IDbkProc* proc = newProcessProxy(conn, callBacks);
    return remoteCall(
        timing, code,
        [&](RDBGSocketStream& s) {
            return putU32(s, proc->callbackId) && putU32(s, uint32_t(host)) && putU32(s, pid) && putU32(s, eventId) &&
                   s.streamOut_String(symPath) && putU32(s, uint32_t(dbgAs));
        },
        [&](RDBGSocketStream& s) { return readNewProcess(s, dbkPid, proc); });
}

HRESULT DBK_CALL LP_IDbkSession::getLastErrInfo(DbkErrInfo* errInfo) {
    static DbkTimingInfo timing("LP_IDbkSession::getLastErrInfo", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("getLastErrInfo");
    // The reply carries the far side's record after the result; without a caller's record it
    // is read into a scratch one so that the stream stays in step.
    DbkErrInfo scratch{};
    DbkErrInfo* into = errInfo ? errInfo : &scratch;
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_DbkErrInfo(into, conn); },
        [&](RDBGSocketStream& s) { return s.streamIn_DbkErrInfo(into, conn, pool); });
}

HRESULT DBK_CALL LP_IDbkSession::destruct() {
    static DbkTimingInfo timing("LP_IDbkSession::destruct", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("destruct");
    return remoteCall(timing, code, nullptr, nullptr);
}

HRESULT DBK_CALL LP_IDbkSession::getOpt(DbkOption* opt) {
    static DbkTimingInfo timing("LP_IDbkSession::getOpt", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("getOpt");
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_DbkOption(opt); },
        [&](RDBGSocketStream& s) { return s.streamIn_DbkOption(opt, pool); });
}

HRESULT DBK_CALL LP_IDbkSession::setOpt(DbkOption* opt) {
    static DbkTimingInfo timing("LP_IDbkSession::setOpt", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("setOpt");
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return s.streamOut_DbkOption(opt); }, nullptr);
}

HRESULT DBK_CALL LP_IDbkSession::getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) {
    static DbkTimingInfo timing("LP_IDbkSession::getOsProcs", __FILE__, __LINE__);
    static const uint32_t code = sessionCode("getOsProcs");
    return remoteCall(
        timing, code, [&](RDBGSocketStream& s) { return putU32(s, uint32_t(hostId)) && putU32(s, uint32_t(dbgAs)); },
        [&](RDBGSocketStream& s) {
            uint32_t srvId = 0;
            return getU32(s, srvId) &&
                   resolveObj(srvId, &ProxyObjFactory::make_LP_IDbkOsProcInfo, "LP_IDbkOsProcInfo", p);
        });
}

bool LP_IDbkSession::dispatchCallback(RDBGSocketStream& s) {
    uint32_t code = 0;
    if (!getU32(s, code)) return false;
    static const uint32_t apiComplete = dbkMethodCode("IDbkSessionClntOps", "apiComplete");
    static const uint32_t evalDllHandle = dbkMethodCode("IDbkSessionClntOps", "evalDllHandle");
    static const uint32_t eventsPending = dbkMethodCode("IDbkSessionClntOps", "eventsPending");
    static const uint32_t getSubSessionAPI = dbkMethodCode("IDbkSessionClntOps", "getSubSessionAPI");
    static const uint32_t msgBox = dbkMethodCode("IDbkSessionClntOps", "msgBox");
    static const uint32_t ntfyHostDisconnected = dbkMethodCode("IDbkSessionClntOps", "ntfyHostDisconnected");
    static const uint32_t ntfyProcObjectDeleted = dbkMethodCode("IDbkSessionClntOps", "ntfyProcObjectDeleted");
    static const uint32_t procSpawn = dbkMethodCode("IDbkSessionClntOps", "procSpawn");
    IDbkSessionClntOps* ops = clntOps;
    if (code == apiComplete) {
        DbkErrInfo info;
        std::memset(&info, 0, sizeof info);
        if (!s.streamIn_DbkErrInfo(&info, conn, pool) || !conn->checkRead(1)) return false;
        return answerCallback(s, ops ? uint32_t(ops->apiComplete(&info)) : 0u);
    }
    if (code == eventsPending) {
        if (!conn->checkRead(1)) return false;
        return answerCallback(s, ops ? uint32_t(ops->eventsPending()) : 0u);
    }
    if (code == msgBox) {
        char *title = nullptr, *msg = nullptr, *query = nullptr;
        uint32_t buttons = 0;
        if (!getStr(s, title, pool) || !getStr(s, msg, pool) || !getStr(s, query, pool) || !getU32(s, buttons) ||
            !conn->checkRead(1))
            return false;
        DbkMsgBtn_t choice{};
        uint32_t result = ops ? uint32_t(ops->msgBox(title, msg, query, buttons, &choice)) : 0u;
        return answerCallback(s, result) && putU32(s, uint32_t(choice));
    }
    if (code == ntfyHostDisconnected) {
        uint32_t hostId = 0;
        if (!getU32(s, hostId) || !conn->checkRead(1)) return false;
        return answerCallback(s, ops ? uint32_t(ops->ntfyHostDisconnected(DbkHostId_t(hostId))) : 0u);
    }
    if (code == ntfyProcObjectDeleted) {
        uint32_t id = 0;
        if (!getU32(s, id) || !conn->checkRead(1)) return false;
        IDbkProc* proc = nullptr;
        if (auto* p = dynamic_cast<LP_IDbkProc*>(conn->findProxy(id))) proc = p;
        return answerCallback(s, ops ? uint32_t(ops->ntfyProcObjectDeleted(proc)) : 0u);
    }
    if (code == evalDllHandle) return notRemoted("evalDllHandle");
    if (code == getSubSessionAPI) return notRemoted("getSubSessionAPI");
    if (code == procSpawn) return notRemoted("procSpawn");
    return invalidCallback(code);
}
