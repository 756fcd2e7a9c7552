#include "WMCProc.h"

#include <windows.h>

#include <cstring>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "IThread.h"
#include "PCntrlCodes.h"
#include "WMCPCntrl.h"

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
