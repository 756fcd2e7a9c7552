// The root session's making of processes: on a remote host through its session proxy, on this
// machine as an ASP.NET page, a managed image or a plain image through the managed-code back end.
#include <memory>

#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkRemoteManager.h"
#include "DbkTrace.h"
#include "ExeHeaderScan.h"
#include "ManagedProcSeam.h"
#include "OldDbkSession.h"
#include "ProxyClasses.h"
#include "RDbgConn.h"
#include "W32Dbk.h"
#include "WMCProc.h"
#include "WMCShMemPCntrl.h"
#include "WindowsVersion.h"

namespace {

const char* orAngle(const char* s) { return s ? s : "<>"; }

// Windows 2000: platform NT, version 5.0.
bool runsOnWindows2000() { return isNtVersion(5, 0, false); }

// The connection to a remote host with its API stream open, or null when the host is unknown or gone.
RDbgConn* remoteConnection(DbkRemoteManager* manager, DbkHostId_t host) {
    DbkRemoteHost* rh = manager ? manager->findHost(host) : nullptr;
    if (!rh) return nullptr;
    dbkAssert(rh->rdbgConn);
    RDbgConn* conn = rh->rdbgConn;
    if (!conn || !conn->sessionProxy) return nullptr;
    if (!conn->apiStream) conn->mkApiStream();
    return conn;
}

}  // namespace

WMCPCntrl* W32Dbk::newLocalPCntrl() {
    auto* pcntrl = new WMCShMemPCntrl(hWnd);
    if (pcntrl->serverGone) {
        // Never started: nothing to end, but the client is done with before it goes.
        pcntrl->destruct();
        delete pcntrl;
        return nullptr;
    }
    return pcntrl;
}

DbkRetVal W32Dbk::startManaged(WMCPCntrl* pcntrl, DbkProcId_t* dbkPid, IProc** proc, IDbkProcClntOps* callBacks,
                               const char* path, const char* args, DbkEnvBlock* envBlock, const char* cwd,
                               const char* launcherPath, const char* symPath, int32_t attachId, uint32_t entryTok,
                               WMCProc** made) {
    DbkProcId_t id = newDbkProcId();
    std::unique_ptr<WMCProcStartReply> reply(
        pcntrl->startProc(id, path, args, envBlock, cwd, launcherPath, symPath, attachId));
    DbkRetVal rv = reply ? reply->rc : DbkRetVal(DbkErr_CANNOT_CONNECT, false);
    WMCProc* p = nullptr;
    if (!rv.isErr()) {
        p = newManagedProc(pcntrl, this, id, callBacks, entryTok);
        if (!p) rv = DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false);
    }
    if (!p) {
        pcntrl->destruct();
        delete pcntrl;
        return rv;
    }
    p->init(*reply);
    p->setSymPath(symPath);
    if (proc) *proc = p;
    if (dbkPid) *dbkPid = id;
    if (made) *made = p;
    return rv;
}

DbkRetVal W32Dbk::mkProc(DbkProcId_t* dbkPid, DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR path,
                         LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR launcherPath, LPSTR symPath,
                         DbkDebugAs_t dbgAs) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("W32Dbk::mkProc ");
        dbkOds("path %s args %s envB %p cwd %s callB %p launcher %s symPath %s", orAngle(path), orAngle(args),
               static_cast<void*>(envBlock), orAngle(cwd), static_cast<void*>(callBacks), orAngle(launcherPath),
               orAngle(symPath));
    }
    dbkDebugHook();
    if (proc) *proc = nullptr;

    if (host != DbkHostId_local) {
        RDbgConn* conn = remoteConnection(remoteManager, host);
        if (!conn) return DbkRetVal(DbkErr_HOST_DISCONNECTED, false);
        DbkProcId_t remoteId = 0;
        DbkRetVal rv(DbkResult(conn->sessionProxy->createProcess(&remoteId, callBacks, DbkHostId_local, path,
                                                                 launcherPath, args, envBlock, cwd, nullptr, dbgAs)));
        if (dbkDebugEnabled) dbkOds("remote createProcess->%s", retValToStr(rv));
        int32_t localId = rv.isErr() ? -1 : int32_t(newDbkProcId());
        conn->findNewProc(int32_t(remoteId), localId);
        if (dbkPid) *dbkPid = DbkProcId_t(localId);
        return rv;
    }

    DbkRetVal rv = mkAspNetProc(dbkPid, proc, callBacks, path, launcherPath, symPath);
    if (rv.errCode() != DbkErr_INVALID_REQUEST) {
        if (dbkPid && !(proc && *proc)) *dbkPid = 0;
        return rv;
    }
    uint32_t entryTok = 0;
    int kind = scanExeHdr(path, &entryTok);
    if (dbkDebugEnabled) dbkOds("scanExeHdr()->%d tok 0x%x", kind, unsigned(entryTok));
    if (kind == ExeHdr_PE && runsOnWindows2000()) return DbkRetVal(DbkErr_PROC_CREATE_ERROR, false);
    if (kind != ExeHdr_PE && kind != ExeHdr_MANAGED) return DbkRetVal(DbkErr_PROC_INVALID_EXEHDR, false);
    // Without the managed-code back end nothing could take the process: no server is started.
    if (!managedProcsAvailable()) return DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false);
    WMCPCntrl* pcntrl = newLocalPCntrl();
    if (!pcntrl) return DbkRetVal(DbkErr_CANNOT_CONNECT, false);
    return startManaged(pcntrl, dbkPid, proc, callBacks, path, args, envBlock, cwd, launcherPath, symPath,
                        kind == ExeHdr_MANAGED ? -1 : -2, entryTok, nullptr);
}

DbkRetVal W32Dbk::mkProc(DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR symPath, uint32_t pid,
                         DbkDebugAs_t dbgAs, DbkProcId_t* dbkPid) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32Dbk::mkProc pid %d", int(pid));
    dbkDebugHook();
    if (proc) *proc = nullptr;

    if (host != DbkHostId_local) {
        RDbgConn* conn = remoteConnection(remoteManager, host);
        if (!conn) return DbkRetVal(DbkErr_HOST_DISCONNECTED, false);
        DbkProcId_t remoteId = 0;
        DbkRetVal rv(DbkResult(
            conn->sessionProxy->attachProcess(&remoteId, callBacks, DbkHostId_local, pid, 0, symPath, dbgAs)));
        if (dbkDebugEnabled) dbkOds("remote attachProcess->%s", retValToStr(rv));
        DbkProcId_t localId = 0;
        if (!rv.isErr()) {
            localId = newDbkProcId();
            conn->findNewProc(int32_t(remoteId), int32_t(localId));
        }
        if (dbkPid) *dbkPid = localId;
        return rv;
    }

    if (!managedProcsAvailable()) return DbkRetVal(DbkErr_EXETYPE_NOT_SUPPORTED, false);
    WMCPCntrl* pcntrl = newLocalPCntrl();
    if (!pcntrl) return DbkRetVal(DbkErr_CANNOT_CONNECT, false);
    return startManaged(pcntrl, dbkPid, proc, callBacks, nullptr, nullptr, nullptr, nullptr, nullptr, symPath,
                        int32_t(pid), 0, nullptr);
}
