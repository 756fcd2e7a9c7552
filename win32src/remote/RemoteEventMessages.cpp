// The remote connections' window messages as the root session handles them.
#include "RemoteEventMessages.h"

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkInterfaces.h"
#include "DbkRemoteManager.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "RDbgConn.h"

DbkRetVal onRemoteEventMessage(IDbk& session, DbkRemoteManager* manager, WPARAM wParam, LPARAM lParam) {
    if (apiSessionAborted(&session)) return DbkRetVal(DbkErr_NOT_CONNECTED, false);
    int evCode = int(lParam);
    dbkAssert(evCode == FD_READ);
    RDbgConn* rConn = manager ? manager->findConnBySocket(SOCKET(wParam)) : nullptr;
    dbkAssert(rConn);
    if (!rConn) return DbkRetVal();
    return rConn->fetchHeldEvent();
}

void onBrowserExitMessage(DbkRemoteManager* manager, LPARAM lParam) {
    DBK_ENTRY_TRACE(browserExit);
    browserExit.trace(DbkODS_RCOMM, "DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE");
    if (!manager) return;
    for (auto& h : manager->hosts) {
        if (!h->rdbgConn) continue;
        if (IDbkProc* proc = h->rdbgConn->findProc(int32_t(lParam))) {
            proc->terminate(FALSE);
            return;
        }
    }
}
