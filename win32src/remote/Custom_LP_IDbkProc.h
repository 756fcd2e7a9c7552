// The root kernel's process proxy: the process proxy plus its local process number and the
// browser started for an ASP.NET page, which goes when the client lets go of the proxy.
#pragma once

#include <windows.h>

#include "ObjectEndWait.h"
#include "ProxyClasses.h"

class Custom_LP_IDbkProc : public LP_IDbkProc {
public:
    Custom_LP_IDbkProc(RDbgConn* conn, uint32_t remoteSrvId, const char* className);
    ~Custom_LP_IDbkProc() override;

    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG DBK_CALL Release() override;
    // Once the root kernel has associated the proxy with its process, the remote kernel's id of
    // the process is answered here: it never changes, and asking the far side for it each time
    // cost a round trip through the remote kernel's worker for every client call.
    HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override;

    // The end of the browser's wait: when the browser ended, posts it to the session's window.
    static void browserWaitEnded(void* self, bool browserEnded);
    // Starts the wait thread for the browser process handle stored in browserProcess.
    bool startBrowserWait();
    // Ends the wait thread, if one runs, without reporting the browser's end.
    void stopBrowserWait();

    int32_t lId = 0;  // 0: not yet associated; negative: creation failed
    bool remoteIdKnown = false;
    DbkProcId_t remoteId = 0;  // the remote kernel's id, once associated
    HANDLE browserProcess = nullptr;
    ObjectEndWait browserWait;  // the wait thread, its handle and id
};
