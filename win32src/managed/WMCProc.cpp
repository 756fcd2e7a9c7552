#include "WMCProc.h"

#include <windows.h>

#include <cstring>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "IThread.h"
#include "PCntrlCodes.h"
#include "WMCCodeAccess.h"
#include "WMCDisasm.h"
#include "WMCPCntrl.h"
#include "WMCRefusedOps.h"

WMCProc::WMCProc(WMCPCntrl* pcntrl, IDbk* session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, uint32_t entryTok)
    : WinProc(session, dbkProcId, callBacks), _pcntrl(pcntrl), _entryTok(entryTok) {
    _procType = DbkProcTy_WIN32_MANAGED;
    if (dbkDebugEnabled) dbkOds("WMCProc::WMCProc dbkPid %d entryTok 0x%x", int(dbkProcId), unsigned(entryTok));
}

WMCProc::~WMCProc() {
    delete[] _symPath;
    if (_launcherProcess) CloseHandle(_launcherProcess);
    if (_pcntrl) {
        _pcntrl->destruct();
        delete _pcntrl;
    }
}

void WMCProc::init(const WMCProcStartReply& reply) {
    _osProcId = reply.osPid;
    _procState = DbkPState_MAPPED;
    if (dbkDebugEnabled) dbkOds("WMCProc::init osPid %u", unsigned(_osProcId));
}

void WMCProc::handleOsEvent(WMCOSEvent& ev) {
    if (dbkDebugEnabled)
        dbkOds("WMCProc::handleOsEvent %s dbkPid %d appDom %d tid %d", wmcOsEvStr(int(ev.kind)), int(ev.dbkPId),
               int(ev.appDomId), int(ev.dbkTId));
    if (ev.kind == WMCOsEv_EXIT_PROCESS) _procState = DbkPState_TERMINATING;
}

void WMCProc::handleProcEnd() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCProc::handleProcEnd dbkPid %d", int(_dbkProcId));
    if (callBacks) callBacks->ntfyProcGone();
    while (IThread* t = threads.first()) {
        delThread(t, false);
        t->Release();  // the list's reference
    }
    if (_launcherProcess) {
        TerminateProcess(_launcherProcess, 0);
        CloseHandle(_launcherProcess);
        _launcherProcess = nullptr;
    }
    _procState = DbkPState_NONE;
}

void WMCProc::setSymPath(const char* path) {
    if (!path || !*path) return;
    size_t n = std::strlen(path) + 1;
    char* copy = new char[n];
    std::memcpy(copy, path, n);
    delete[] _symPath;
    _symPath = copy;
}

void WMCProc::setLauncherProcess(void* process) {
    if (_launcherProcess && _launcherProcess != process) CloseHandle(_launcherProcess);
    _launcherProcess = process;
}

HRESULT DBK_CALL WMCProc::getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* got) {
    return managedGetMemApi(iDbk, clrEval, addr, count, buf, got);
}

HRESULT DBK_CALL WMCProc::setMem(const DbkProcAddr_t*, int32_t, uint8_t*, int32_t* put) {
    return managedSetMemApi(iDbk, put);
}

HRESULT DBK_CALL WMCProc::disasmAt(const DbkProcAddr_t* addr, int32_t* size, uint32_t* flags, LPSTR text,
                                   int32_t textLen, BOOL) {
    return managedDisasmAtApi(iDbk, codeDisasm, addr, size, flags, text, textLen);
}

HRESULT DBK_CALL WMCProc::addrOfEnclosingProcedure(const DbkProcAddr_t* addr, DbkProcAddr_t* out) {
    return managedEnclosingProcedureApi(iDbk, clrEval, addr, out);
}

HRESULT DBK_CALL WMCProc::convertAddr(const DbkProcAddr_t* src, DbkProcAddr_t* dst) {
    return managedConvertAddrApi(iDbk, clrEval, src, dst);
}

int32_t WMCProc::getMemInternal(uint32_t, void*, int32_t) { return refuseManagedMemInternal("WMCProc::getMem"); }

int32_t WMCProc::setMemInternal(uint32_t, const void*, int32_t) { return refuseManagedMemInternal("WMCProc::setMem"); }

HRESULT DBK_CALL WMCProc::reStart(LPSTR) { return refuseManagedProcOp(iDbk, "WMCProc::reStart"); }

HRESULT DBK_CALL WMCProc::getLinkName(const DbkProcAddr_t*, LPSTR, int32_t, BOOL*) {
    return refuseManagedProcOp(iDbk, "WMCProc::getLinkName");
}

HRESULT DBK_CALL WMCProc::setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** bkPt) {
    if (bkPt) *bkPt = nullptr;
    return refuseManagedProcOp(iDbk, "WMCProc::setOrbEvBkPt");
}
