// The native kernel's session: the client's callbacks and the nesting client's services, the
// synchronisation handler chosen at start, the session options with their platform checks, the
// last error, the ids, the debug-event thread record and the end of the session. The work of
// processes goes to the back end through its hooks.
#pragma once

#include <cstdint>

#include "ApiThreadBlocked.h"
#include "DbkAssert.h"
#include "IDbk.h"
#include "SubSessionApi.h"
#include "W32WaitChain.h"
#include "WMHooks.h"
#include "XenoNotify.h"

namespace kvn {

class ContinueParms;
class DbkEventSyncHandler;
class DbgEvThread;
class NatSession;
class PsHelper;
class NatProc;
class NatEval32;

// What a nesting client asks of this kernel: its synchronisation window.
class NatSubSessionCallbacks : public SubSessionCallbacks {
public:
    explicit NatSubSessionCallbacks(NatSession& s) : session(s) {}
    void* DBK_CALL syncWindow() override;

private:
    NatSession& session;
};

class NatSession : public IDbk {
public:
    NatSession();
    ~NatSession() override;

    HRESULT DBK_CALL start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override;
    HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                                   LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                                   DbkDebugAs_t dbgAs) override;
    HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                                   uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) override;
    HRESULT DBK_CALL destroyProcess(DbkProcId_t dbkPid) override;
    HRESULT DBK_CALL getProc(DbkProcId_t id, IDbkProc** dbkProc) override;
    HRESULT DBK_CALL getLastErrInfo(DbkErrInfo* errInfo) override;
    HRESULT DBK_CALL destruct() override;
    HRESULT DBK_CALL evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL getOpt(DbkOption* opt) override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    HRESULT DBK_CALL waitForNextCallback(uint32_t timeout, BOOL* retVal) override;
    HRESULT DBK_CALL connectToHost(LPSTR address, LPSTR text, DbkHostId_t* hostId) override;
    HRESULT DBK_CALL getConnectionInfo(DbkHostId_t hostId, LPSTR* hostName) override;
    HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;
    HRESULT DBK_CALL processEvents() override;

    // A continue the call queued goes to the debuggee now, if the event thread has nothing else to
    // wait for: only once the whole call is done, so that a run lets every thread go at once.
    void apiCallDone() override;

    // The base's seams: this session makes its processes through the back end.
    DbkRetVal internalStart(IDbkSessionClntOps*, DbkEventSync_t, int64_t*) override;
    DbkRetVal internalProcessEvents() override;
    ProcIter* getProcIter(DbkDebugAs_t) override { return nullptr; }
    DbkRetVal mkProc(DbkProcId_t*, DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, LPSTR, DbkEnvBlock*, LPSTR, LPSTR,
                     LPSTR, DbkDebugAs_t) override;
    DbkRetVal mkProc(DbkHostId_t, IProc**, IDbkProcClntOps*, LPSTR, uint32_t, DbkDebugAs_t, DbkProcId_t*) override;

    // Ids shared with a nesting client when it numbers them, else counted here from 1.
    DbkProcId_t newDbkProcId();
    DbkThreadId_t newDbkThreadId();
    uint32_t newDeferredApiId();
    // Numbers a deferred call in the last-error record; answers DEFERRED with the number.
    uint32_t setDeferred();
    // Records an OS error under a kernel code; answers 0xE0010000 + code, or 0 for code 0.
    uint32_t setOSErrCode(uint32_t code, int32_t osErr);
    // The back end is done with a process: the client is told and the session lets it go.
    void removeProc(IProc* proc);
    IProc* findProcByOsId(uint32_t osPid);
    using IDbk::getProc;
    // Hands a process to the debug-event thread, which starts or attaches it, and waits until it
    // is done.
    void waitOnInit(NatProc* proc);
    bool anyNativeProc();

    // Lists a process whose start or attach was accepted (OK, or DEFERRED when deferredAccepted) and
    // lets any other go; answers rc.
    uint32_t acceptProcess(NatProc* proc, uint32_t rc, bool deferredAccepted, DbkProcId_t* dbkPid);
    // A new process of the back end with the next id; answers the back end's error when none.
    uint32_t makeProcess(IDbkProcClntOps* callBacksArg, DbkDebugAs_t dbgAs, NatProc** proc);

    DbkEventSyncHandler* syncHandler() const { return eventSyncHandler; }
    // The session the library made last; null after its destruct.
    static NatSession* current();
    static void setCurrent(NatSession* session);
    // The message routine of this library's assertion and warning reports.
    static DbkMsgBtn_t msgBoxHook(const char* title, const char* text, const char* query, uint32_t buttons);

    DbkEventSyncHandler* eventSyncHandler = nullptr;
    SubSessionOps* subSessionApi = nullptr;
    NatSubSessionCallbacks subCallbacks{*this};
    DbgEvThread* currEvThread = nullptr;
    // 1 from the window's taking of a Win32 event until a stop of it is reported to a client.
    uint32_t eventInProgress = 0;
    ContinueParms* continueParms = nullptr;  // made on first use, owned
    bool multiProcOk = true;
    bool isVista = false;
    bool isWin7Up = false;
    // Wait chains are queried only from a thread's write-back until a thread or process exits.
    bool waitChainQueryOk = false;
    WaitChainInfo waitChainInfo;
    void* moduleHandle = nullptr;
    bool started = false;
    // The constant evaluator, made by the first evaluate.
    NatEval32* constEvaluator = nullptr;
    // The process listing's helper, made on first use.
    PsHelper* psHelper = nullptr;
    ApiThreadBlocked apiThreadBlocked;
    // The virtualisation runtime, bound at start when it is installed.
    XenoState xenoState;
    WMHooks wmHooks{*this};
};

}  // namespace kvn
