// The root kernel's process proxy: its browser wait thread and the release that ends the browser.
#include "Custom_LP_IDbkProc.h"

#include "ApiLock.h"
#include "DbkTrace.h"
#include "RDbgConn.h"

Custom_LP_IDbkProc::Custom_LP_IDbkProc(RDbgConn* c, uint32_t srvId, const char* cls) : LP_IDbkProc(c, srvId, cls) {}

Custom_LP_IDbkProc::~Custom_LP_IDbkProc() {
    stopBrowserWait();
    if (browserProcess) CloseHandle(browserProcess);
}

void Custom_LP_IDbkProc::stopBrowserWait() { browserWait.stop(); }

HRESULT DBK_CALL Custom_LP_IDbkProc::QueryInterface(REFIID iid, void** out) { return unk.QueryInterface(iid, out); }

HRESULT DBK_CALL Custom_LP_IDbkProc::dbkProcId(DbkProcId_t* pid) {
    // A connection that is gone answers as the far side's call would.
    if (!remoteIdKnown || conn->isBroken() || apiSessionAborted(conn->getSession())) return LP_IDbkProc::dbkProcId(pid);
    if (pid) *pid = remoteId;
    return S_OK;
}

ULONG DBK_CALL Custom_LP_IDbkProc::Release() {
    // Read before the release: at 0 the object is gone.
    ULONG left = unk.Release();
    if (left == 2 && browserProcess) {
        dbkOds(DbkODS_RCOMM, "terminating associated browser");
        // The wait thread goes first, so the end of a browser the client gave up is not reported.
        stopBrowserWait();
        TerminateProcess(browserProcess, 0);
        CloseHandle(browserProcess);
        browserProcess = nullptr;
    }
    return left;
}

bool Custom_LP_IDbkProc::startBrowserWait() {
    return browserWait.start(browserProcess, &Custom_LP_IDbkProc::browserWaitEnded, this);
}

void Custom_LP_IDbkProc::browserWaitEnded(void* self, bool browserEnded) {
    auto* proc = static_cast<Custom_LP_IDbkProc*>(self);
    if (browserEnded) {
        dbkOds(DbkODS_RCOMM, "browserWaitThread: browser exit reported");
        PostMessageW(proc->conn->getSyncWnd(), DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE, 0, LPARAM(proc->lId));
    }
    dbkOds(DbkODS_RCOMM, "browserWaitThread exiting");
}
