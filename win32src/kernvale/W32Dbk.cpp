#include "W32Dbk.h"

#include <cstring>
#include <string>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkNames.h"
#include "DbkOs.h"
#include "DbkRemoteManager.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "OldDbkSession.h"
#include "PCntrlCodes.h"
#include "RDbgConn.h"
#include "RemoteEventMessages.h"
#include "ProxyClasses.h"
#include "W32ConstEval.h"
#include "W64SessionMgr.h"
#include "WMCOSEvent.h"
#include "WMCProc.h"
#include "WMCProcIter.h"

namespace {

HRESULT errorResult(DbkErr_t code) { return HRESULT(DbkRetVal(code, false).hr()); }

void copyCutText(char* buf, uint32_t size, const char* text) {
    if (!buf || size == 0) return;
    std::strncpy(buf, text, size);
    buf[size - 1] = 0;
}

// The module that holds this code: the window class is registered in it.
HMODULE thisModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &self);
    return self;
}

W32Dbk* currentRootSession() { return dynamic_cast<W32Dbk*>(IDbk::currentSession()); }

LRESULT CALLBACK syncWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= firstSessionMsg && msg <= lastSessionMsg) {
        if (W32Dbk* session = currentRootSession()) return session->handleWindowMessage(wnd, msg, wParam, lParam);
    }
    return DefWindowProcW(wnd, msg, wParam, lParam);
}

bool ownedByThisThread(HWND wnd) { return wnd && GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId(); }

}  // namespace

W32Dbk::W32Dbk() {
    if (dbkDebugEnabled) dbkOds("W32Dbk::W32Dbk()");
    std::string force;
    if (os_getenvAll("FORCE_DBK_LOAD", force)) {
        forcedLib = LoadLibraryA(OldDbkSession::libraryName);
        if (dbkDebugEnabled) dbkOds("forced load of native dbk");
    }
    subSession = new OldDbkSession(*this);
    waitTimer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
}

W32Dbk::~W32Dbk() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32Dbk::~W32Dbk()");
    DbkRelease();
    if (constEval) {
        constEval->handleProcGone(false);
        constEval->Release();
        constEval = nullptr;
    }
    // The release above keeps the client's callbacks (the client may still be called while it
    // lets go of the session's objects); the session's end gives back the reference start took.
    if (callBacks) {
        IDbkSessionClntOps* cb = callBacks;
        callBacks = nullptr;
        cb->Release();
    }
}

OldDbkSession* W32Dbk::oldDbk() const { return static_cast<OldDbkSession*>(subSession); }

W64SessionBinding* W32Dbk::newW64SessionMgr() { return spawnW64SessionMgr(*this); }

void W32Dbk::DbkRelease() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32Dbk::DbkRelease");
    delete remoteManager;
    remoteManager = nullptr;
    if (waitTimer) {
        CloseHandle(waitTimer);
        waitTimer = nullptr;
    }
    if (hWnd) {
        DestroyWindow(hWnd);
        hWnd = nullptr;
    }
    delete subSession;
    subSession = nullptr;
    if (forcedLib) {
        FreeLibrary(forcedLib);
        forcedLib = nullptr;
    }
}

// ---- start and the synchronisation window

DbkRetVal W32Dbk::internalStart(IDbkSessionClntOps* callBacksArg, DbkEventSync_t, int64_t*) {
    if (dbkDebugEnabled) dbkOds("W32Dbk::internalStart isremote %d", int(dbkLogIsRemoteHost()));
    if (callBacksArg) callBacksArg->AddRef();
    callBacks = callBacksArg;

    HMODULE module = thisModule();
    WNDCLASSW known;
    if (GetClassInfoW(module, syncWndClass, &known)) {
        if (known.lpfnWndProc != syncWndProc)
            dbkAssertFct("(!\"dbk syncwnd class incorrectly registered\")", __FILE__, __LINE__);
    } else {
        WNDCLASSW wc;
        std::memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = syncWndProc;
        wc.hInstance = module;
        wc.lpszClassName = syncWndClass;
        if (!RegisterClassW(&wc)) dbkAssertFct("(!\"RegisterClass failed\")", __FILE__, __LINE__);
    }
    // Under wine a desktop that is still starting (a busy machine) refuses windows for a moment:
    // the window is asked for again for a few seconds before that counts as a failure.
    for (int attempt = 0; !hWnd && attempt < 40; ++attempt) {
        if (attempt > 0) Sleep(250);
        hWnd = CreateWindowExW(0, syncWndClass, syncWndTitle, WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
        if (hWnd) break;
        // Without a display there is no desktop to own a pop-up; a message-only window takes the
        // posted messages alike.
        if (dbkDebugEnabled) dbkOds("pop-up window failed (%lu), using a message-only window", GetLastError());
        hWnd = CreateWindowExW(0, syncWndClass, syncWndTitle, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
        if (!hWnd && dbkDebugEnabled) dbkOds("message-only window failed (%lu)", GetLastError());
    }
    if (!hWnd) dbkAssertFct("(!\"CreateWindow for dbkSyncWnd failed\")", __FILE__, __LINE__);
    return DbkRetVal();
}

LRESULT W32Dbk::handleWindowMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case DBK_EV_WMC_OS_EVENT_MESSAGE: handleOsEventMessage(wParam, lParam); return 0;
        case DBK_EV_REMOTE_EVENT_MESSAGE:
            return LRESULT(onRemoteEventMessage(*this, remoteManager, wParam, lParam).hr());
        case DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE: onBrowserExitMessage(remoteManager, lParam); return 0;
        default: return DefWindowProcW(wnd, msg, wParam, lParam);
    }
}

void W32Dbk::handleOsEventMessage(WPARAM wParam, LPARAM lParam) {
    uint32_t kind = 0, dbkPId = 0, appDomId = 0, dbkTId = 0;
    unpackOsEvLParam(uint32_t(lParam), &kind, &dbkPId, &appDomId, &dbkTId);
    if (dbkDebugEnabled)
        dbkOds("W32Dbk::syncWndProc msgNum %p wP %p lp %p dbkPid %d dbkTId %d appDomId %d evTy %d clntData %p",
               reinterpret_cast<void*>(uintptr_t(DBK_EV_WMC_OS_EVENT_MESSAGE)), reinterpret_cast<void*>(wParam),
               reinterpret_cast<void*>(lParam), int(dbkPId), int(dbkTId), int(appDomId), int(kind),
               reinterpret_cast<void*>(wParam));
    WMCOSEvent ev(dbkPId, appDomId, dbkTId, kind, uintptr_t(wParam));
    auto* proc = dynamic_cast<WMCProc*>(IDbk::getProc(ev.dbkPId));
    if (!proc) {
        if (dbkDebugEnabled)
            dbkOds("ERROR: stale msg(%s)(%d) for dbkPId %d dropped", wmcOsEvStr(int(kind)), int(kind), int(dbkPId));
        return;
    }
    proc->handleOsEvent(ev);
    if (proc->procState() == DbkPState_TERMINATING) proc->handleProcEnd();
    if (proc->procState() == DbkPState_NONE) removeProc(proc);
}

DbkRetVal W32Dbk::internalProcessEvents() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W32Dbk::internalProcessEvents");
    if (!ownedByThisThread(hWnd)) return DbkRetVal();
    MSG msg;
    while (hWnd && PeekMessageW(&msg, hWnd, firstSessionMsg, lastSessionMsg, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        DispatchMessageW(&msg);
    }
    return DbkRetVal();
}

bool W32Dbk::watchedMessageWaiting(HWND subWnd) {
    MSG msg;
    if (hWnd && PeekMessageW(&msg, hWnd, firstSessionMsg, lastSessionMsg, PM_NOREMOVE)) return true;
    return subWnd && PeekMessageW(&msg, subWnd, firstSubSessionMsg, lastSubSessionMsg, PM_NOREMOVE);
}

HRESULT DBK_CALL W32Dbk::waitForNextCallback(uint32_t timeoutMs, BOOL* readyOut) {
    DBK_API_ENTER(this, "W32Dbk::waitForNextCallback");
    bool ready = ownedByThisThread(hWnd);
    HWND subWnd = nullptr;
    if (OldDbkSession* sub = oldDbk(); sub && sub->subApi) {
        subWnd = sub->subSessionWindow();
        if (dbkDebugEnabled) dbkOds("subSessHWnd 0x%x", unsigned(uintptr_t(subWnd)));
        ready = ownedByThisThread(subWnd);
    }
    if (!ready) {
        dbkAssertFct("!\"waitfornextcallback from invalid thread\"", __FILE__, __LINE__);
    } else {
        // A finite wait is bounded by the armed timer and looks again at every newly posted
        // message; an infinite one ends only when a watched message waits.
        bool finite = timeoutMs != INFINITE;
        if (finite && waitTimer) {
            LARGE_INTEGER due;
            due.QuadPart = -int64_t(timeoutMs) * 10000;
            SetWaitableTimer(waitTimer, &due, 0, nullptr, nullptr, FALSE);
        }
        DWORD startTick = GetTickCount();
        ready = false;
        for (;;) {
            if (watchedMessageWaiting(subWnd)) {
                ready = true;
                break;
            }
            DWORD limit = INFINITE;
            if (finite) {
                DWORD spent = GetTickCount() - startTick;
                limit = spent >= timeoutMs ? 0 : timeoutMs - spent;
            }
            DWORD rc;
            {
                DBK_ENTRY_TRACE(msgWait);
                if (dbkDebugEnabled) msgWait.trace("MsgWaitForMultipleObjects");
                HANDLE timer = waitTimer;
                rc = finite && timer ? MsgWaitForMultipleObjects(1, &timer, FALSE, limit, QS_POSTMESSAGE)
                                     : MsgWaitForMultipleObjects(0, nullptr, FALSE, limit, QS_POSTMESSAGE);
            }
            bool messageArrived = rc == WAIT_OBJECT_0 + ((finite && waitTimer) ? 1 : 0);
            if (!messageArrived) {
                ready = watchedMessageWaiting(subWnd);
                break;
            }
        }
    }
    if (readyOut) *readyOut = ready ? TRUE : FALSE;
    return ready ? S_OK : errorResult(DbkErr_INVALID_REQUEST);
    DBK_API_LEAVE
}

// ---- processes, evaluation and hosts

HRESULT DBK_CALL W32Dbk::getProc(DbkProcId_t id, IDbkProc** dbkProc) {
    DBK_API_ENTER(this, "W32Dbk::getProc");
    if (dbkProc) *dbkProc = nullptr;
    // The session's own processes and those of its remote hosts first: asking for one of them is
    // no native request and must not load the native sub-kernel (ids are unique across both).
    IDbkProc* found = IDbk::getProc(id);
    if (!found && remoteManager) {
        for (auto& host : remoteManager->hosts) {
            if (host->rdbgConn && (found = host->rdbgConn->findProc(int32_t(id)))) break;
        }
    }
    if (found) {
        found->AddRef();
        if (dbkProc) *dbkProc = found;
        return S_OK;
    }
    IDbkSession* sub = availableSubSession();
    // Any other id can only name a native process, and without the sub-kernel there is none.
    if (!sub) return errorResult(DbkErr_EXETYPE_NOT_SUPPORTED);
    HRESULT hr = sub->getProc(id, &found);
    if (SUCCEEDED(hr) && found) {
        if (dbkProc) *dbkProc = found;
        return hr;
    }
    if (dbkDebugEnabled) dbkOds("bogus DbkProcId_t passed to IDbk::getProc: %d", int(id));
    return S_OK;
    DBK_API_LEAVE
}

W32ConstEval* W32Dbk::constantEvaluator() {
    if (constEval) return constEval;
    auto* e = new W32ConstEval(*this);
    if (!e->loadEvaluator()) {
        if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator failed to load");
        e->Release();
        return nullptr;
    }
    constEval = e;
    return constEval;
}

HRESULT DBK_CALL W32Dbk::evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                                  int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                                  int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                                  int32_t* evaluatorResultVal) {
    DBK_API_ENTER(this, "W32Dbk::evaluate");
    if (IDbkSession* sub = availableSubSession())
        return sub->evaluate(expression, resultStr, resultStrSize, canModify, sideEffectsAllowed, optionsStr,
                             resultAddr, resultSize, typeStr, typeStrSize, evaluatorResultVal);
    if (dbkDebugEnabled) dbkOds(DbkODS_EVAL, "constant evaluator(%s)", expression ? expression : "");
    W32ConstEval* e = constantEvaluator();
    DbEval32* ev = e ? e->compEval(nullptr) : nullptr;
    if (!ev) {
        copyCutText(resultStr, resultStrSize, "???");
        if (evaluatorResultVal) *evaluatorResultVal = 1;
        return errorResult(DbkErr_EVAL_FAILED);
    }
    dbeval32::ADDRESS address = 0;
    int modifiable = 0, size = 0;
    int rc = ev->evaluate(expression, resultStr, resultStrSize, &modifiable, sideEffectsAllowed, CodePos{0, 0, 0},
                          optionsStr, &address, &size, typeStr, typeStrSize);
    if (canModify) *canModify = modifiable;
    if (resultSize) *resultSize = size;
    if (resultAddr) {
        std::memset(resultAddr, 0, sizeof *resultAddr);
        resultAddr->form = DAF_32;
        std::memcpy(resultAddr->u.raw, &address, sizeof address);
    }
    if (evaluatorResultVal) *evaluatorResultVal = rc;
    ev->resetEvalInit();
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Dbk::connectToHost(LPSTR address, LPSTR text, DbkHostId_t* hostId) {
    DBK_API_ENTER(this, "W32Dbk::connectToHost");
    if (!remoteManager) remoteManager = new DbkRemoteManager(this, hWnd);
    dbkAssert(hostId);
    DbkRemoteHost* host = remoteManager->connectToHost(1, address, text);
    if (hostId) *hostId = host ? host->hostId : DbkHostId_t(-1);
    return host ? S_OK : errorResult(DbkErr_CANNOT_CONNECT);
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Dbk::getConnectionInfo(DbkHostId_t hostId, LPSTR* hostName) {
    DBK_API_ENTER(this, "W32Dbk::getConnectionInfo");
    static char unknown[] = "???";
    static char empty[] = "";
    char* text = empty;
    HRESULT hr = S_OK;
    if (hostId == DbkHostId_local) {
        text = unknown;
    } else if (DbkRemoteHost* host = remoteManager ? remoteManager->findHost(hostId) : nullptr) {
        text = host->address ? host->address : empty;
    } else {
        hr = errorResult(DbkErr_CANNOT_CONNECT);
    }
    if (hostName) *hostName = text;
    if (dbkDebugEnabled) dbkOds("hostName \"%s\" ", text);
    return hr;
    DBK_API_LEAVE
}

HRESULT DBK_CALL W32Dbk::getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) {
    DBK_API_ENTER(this, "W32Dbk::getOsProcs");
    if (hostId == DbkHostId_local && dbgAs == DbkDebugAs_WIN64_NATIVE) {
        W64SessionBinding* w64 = w64Sessions();
        // Without a Win64 host there is nobody to list Win64 processes.
        if (!w64 || w64->hostId() == 0) return errorResult(DbkErr_HOST_DISCONNECTED);
        hostId = w64->hostId();
        if (dbkDebugEnabled) dbkOds("using w64HostId %d", int(hostId));
    }
    if (hostId == DbkHostId_local) return IDbk::getOsProcs(hostId, dbgAs, p);
    DbkRemoteHost* host = remoteManager ? remoteManager->findHost(hostId) : nullptr;
    if (!host || !host->rdbgConn || !host->rdbgConn->sessionProxy) return errorResult(DbkErr_HOST_DISCONNECTED);
    if (!host->rdbgConn->apiStream) host->rdbgConn->mkApiStream();
    return host->rdbgConn->sessionProxy->getOsProcs(DbkHostId_local, dbgAs, p);
    DBK_API_LEAVE
}

ProcIter* W32Dbk::getProcIter(DbkDebugAs_t dbgAs) {
    if (dbgAs != DbkDebugAs_WIN32_MANAGED) return nullptr;
    return new WMCProcIter(hWnd);
}
