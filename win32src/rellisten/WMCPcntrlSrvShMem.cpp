// The shared-memory transport of the process-control server: strict turns with the client through
// two events, runtime events and ended debuggees in between, and events posted as window messages.
#include "WMCPcntrlSrvShMem.h"

#include <cstdlib>

#include "DbkTrace.h"
#include "PCntrlCodes.h"
#include "WMCShMemStream.h"

WMCPcntrlSrvShMem::WMCPcntrlSrvShMem(HANDLE mapping, void* handlesPage, HANDLE cmdEvent, HANDLE cmdCompleteEvent)
    : WMCPcntrlSrv(maxDebuggees),
      fileMapHandle(mapping),
      fileMapHandles(handlesPage, false),
      cmdEv(cmdEvent),
      cmdCompleteEv(cmdCompleteEvent) {
    if (dbkDebugEnabled) dbkOds("WMCPcntrlSrv handle %p addr %p", static_cast<void*>(mapping), handlesPage);
    if (dbkDebugEnabled)
        dbkOds("WMCPcntrlSrv nHandles %d maxEntries %d", int(fileMapHandles.page().nHandles),
               int(fileMapHandles.page().maxEntries));
    channel.stream = new WMCShMemStream(fileMapHandles);
    mkWaitHandleVec();
}

WMCPcntrlSrvShMem::~WMCPcntrlSrvShMem() {
    delete[] waitHandleVec;
    // The stream maps through the handles page: it goes before the page's view.
    delete channel.stream;
    channel.stream = nullptr;
}

void WMCPcntrlSrvShMem::mkWaitHandleVec() {
    delete[] waitHandleVec;
    std::vector<HANDLE> procs = procHandles();
    nWaitHandles = int(procs.size()) + 3;
    waitHandleVec = new HANDLE[nWaitHandles];
    waitHandleVec[0] = cmdEv;
    waitHandleVec[1] = corEventPending;
    waitHandleVec[2] = parentProcessHandle;
    for (size_t i = 0; i < procs.size(); ++i) waitHandleVec[3 + i] = procs[i];
    if (dbkDebugEnabled) dbkOds("mkWaitHandleVec vecSize %d", nWaitHandles);
}

void WMCPcntrlSrvShMem::run() {
    // The client sets the command event once after starting the worker.
    WaitForSingleObject(cmdEv, INFINITE);
    ResetEvent(cmdEv);
    for (;;) {
        SetEvent(cmdCompleteEv);
        for (;;) {
            DWORD rc = WaitForMultipleObjects(DWORD(nWaitHandles), waitHandleVec, FALSE, INFINITE);
            DWORD index = rc - WAIT_OBJECT_0;
            if (index == 0) break;
            if (index == 1) {
                ResetEvent(corEventPending);
                handleOSEv();
            } else if (index == 2) {
                if (dbkDebugEnabled) dbkOds("parent process exited : terminating...");
                endStartedDebuggees();
                std::exit(-1);
            } else if (index < DWORD(nWaitHandles)) {
                handleProcExit(waitHandleVec[index]);
            } else {
                // A failed wait cannot be waited again: the client can no longer be served.
                if (dbkDebugEnabled) dbkOds("WMCPcntrlSrv wait failed %u", unsigned(GetLastError()));
                std::exit(-1);
            }
        }
        ResetEvent(cmdEv);
        serveCommand();
    }
}

bool WMCPcntrlSrvShMem::postMsg(uint32_t osEvTy, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId,
                                void* clientData) {
    uint32_t lp = packOsEvLParam(osEvTy, dbkPId, appDomId, dbkTId);
    if (dbkDebugEnabled)
        dbkOds("XX postMsg(%d) msg %d dbkPId %d appDomId %d dbkTId %d clntdata %p lp %p", int(eventMsg), int(osEvTy),
               int(dbkPId), int(appDomId), int(dbkTId), clientData, reinterpret_cast<void*>(uintptr_t(lp)));
    return PostMessageA(syncHWnd, eventMsg, WPARAM(clientData), LPARAM(lp)) != 0;
}
