// The root kernel's session: routes each debuggee to its back end (the native sub-kernel, the
// Win64 kernel host, a remote listener or a managed process object) and owns the hidden window
// through which other threads and processes hand events to the client's thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "IDbk.h"

class DbkRemoteManager;
class OldDbkSession;
class W32ConstEval;
class WMCPCntrl;
class WMCProc;

// Messages of the session window.
constexpr UINT DBK_EV_WMC_OS_EVENT_MESSAGE = 1827;
constexpr UINT firstSessionMsg = 1827;
constexpr UINT lastSessionMsg = 1829;
// Messages of the native sub-kernel's window.
constexpr UINT firstSubSessionMsg = 1814;
constexpr UINT lastSubSessionMsg = 1826;

class W32Dbk : public IDbk {
public:
    static constexpr const wchar_t* syncWndClass = L"KERNVALESYNCWND";
    static constexpr const wchar_t* syncWndTitle = L"KERNVALE26";

    W32Dbk();
    ~W32Dbk() override;

    // IDbkSession
    HRESULT DBK_CALL getProc(DbkProcId_t id, IDbkProc** dbkProc) override;
    HRESULT DBK_CALL evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL waitForNextCallback(uint32_t timeoutMs, BOOL* ready) override;
    HRESULT DBK_CALL connectToHost(LPSTR address, LPSTR text, DbkHostId_t* hostId) override;
    HRESULT DBK_CALL getConnectionInfo(DbkHostId_t hostId, LPSTR* hostName) override;
    HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;

    // IDbk
    DbkRetVal internalStart(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override;
    DbkRetVal internalProcessEvents() override;
    ProcIter* getProcIter(DbkDebugAs_t dbgAs) override;
    DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR path,
                     LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR launcherPath, LPSTR symPath,
                     DbkDebugAs_t dbgAs) override;
    DbkRetVal mkProc(DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR symPath, uint32_t pid,
                     DbkDebugAs_t dbgAs, DbkProcId_t* dbkPid) override;
    // Frees what the session holds; safe to run again (the release after destruct does).
    void DbkRelease() override;

    // The window procedure's work for one message of the session window.
    LRESULT handleWindowMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Message 1827: a managed OS event for one of the session's processes.
    void handleOsEventMessage(WPARAM wParam, LPARAM lParam);

    // Whether a watched message waits: 1827 to 1829 for the session window, 1814 to 1826 for the
    // sub-kernel's (when it has one); nothing is removed.
    bool watchedMessageWaiting(HWND subWnd);

    // The ASP.NET page path: INVALID_REQUEST when the request is not a page.
    DbkRetVal mkAspNetProc(DbkProcId_t* dbkPid, IProc** proc, IDbkProcClntOps* callBacks, const char* path,
                           const char* launcherPath, const char* symPath);

    DbkRemoteManager* remoteManager = nullptr;
    HMODULE forcedLib = nullptr;
    HWND hWnd = nullptr;
    HANDLE waitTimer = nullptr;
    W32ConstEval* constEval = nullptr;

protected:
    W64SessionBinding* newW64SessionMgr() override;

private:
    OldDbkSession* oldDbk() const;
    // A started local process-control client, or null.
    WMCPCntrl* newLocalPCntrl();
    // Starts (attachId: -1 managed image, -2 plain image, else the OS process id) and makes the
    // managed process object; the client goes to the process, or is ended.
    DbkRetVal startManaged(WMCPCntrl* pcntrl, DbkProcId_t* dbkPid, IProc** proc, IDbkProcClntOps* callBacks,
                           const char* path, const char* args, DbkEnvBlock* envBlock, const char* cwd,
                           const char* launcherPath, const char* symPath, int32_t attachId, uint32_t entryTok,
                           WMCProc** made);
    W32ConstEval* constantEvaluator();
    bool released = false;
};
