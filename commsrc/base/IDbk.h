// The session base behind IDbkSession: the session's processes, options, client callbacks,
// last error, id counters and the API lock. A concrete session supplies the platform work.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ApiLock.h"
#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"
#include "ErrCond.h"

class IProc;
class ProcIter;

// The native sub-kernel as the session sees it.
class SubSessionBinding {
public:
    virtual ~SubSessionBinding() = default;
    // Whether the sub-kernel serves processes debugged this way.
    virtual bool handlesDebugKind(DbkDebugAs_t dbgAs) = 0;
    // The sub-kernel's session, loading the sub-kernel on first use; null when it is unavailable.
    virtual IDbkSession* session() = 0;
    // The sub-kernel's session when it is already loaded and started; never loads it.
    virtual IDbkSession* loadedSession() = 0;
    // Ends the sub-kernel; copes with one that was never loaded.
    virtual void shutdown() = 0;
};

// The Win64 kernel host as the session sees it.
class W64SessionBinding {
public:
    virtual ~W64SessionBinding() = default;
    virtual DbkHostId_t hostId() = 0;
};

class IDbk : public IDbkSession, public DbkCom {
public:
    struct IDbkOpts {
        BOOL monitorSpawnedProcs = 1;
        int32_t jvmLauncherPathSize = 1;
        char* jvmLauncherPath = nullptr;
        int32_t jvmParamsSize = 1;
        char* jvmParams = nullptr;
        int32_t jvmIgnoredPackagesSize = 1;
        char* jvmIgnoredPackages = nullptr;
        DbkEvalTy_t defaultEval = DbkEval_OSTREL;
        BOOL debugPrivilege = 0;
        BOOL canDetach = 0;
    };

    IDbk();
    ~IDbk() override;

    DBK_COM_IUNKNOWN

    // IDbkSession
    HRESULT DBK_CALL start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override;
    HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                                   LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                                   DbkDebugAs_t dbgAs) override;
    HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                                   uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) override;
    HRESULT DBK_CALL destroyProcess(DbkProcId_t dbkPid) override;
    HRESULT DBK_CALL getProcIds(DbkProcId_t* vec, int32_t vecNelem, int32_t* nAvail) override;
    HRESULT DBK_CALL getProc(DbkProcId_t id, IDbkProc** dbkProc) override;
    HRESULT DBK_CALL getLastErrInfo(DbkErrInfo* errInfo) override;
    HRESULT DBK_CALL destruct() override;
    HRESULT DBK_CALL evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;
    HRESULT DBK_CALL getOpt(DbkOption* opt) override;
    HRESULT DBK_CALL setOpt(DbkOption* opt) override;
    HRESULT DBK_CALL connectToHost(LPSTR address, LPSTR text, DbkHostId_t* hostId) override;
    HRESULT DBK_CALL getConnectionInfo(DbkHostId_t hostId, LPSTR* hostName) override;
    HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;
    HRESULT DBK_CALL processEvents() override;

    // What a session class supplies.
    virtual DbkRetVal internalStart(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) = 0;
    virtual DbkRetVal internalProcessEvents() = 0;
    // An iterator over the OS processes that can be debugged this way (owned by the caller).
    virtual ProcIter* getProcIter(DbkDebugAs_t dbgAs) = 0;
    virtual DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks,
                             LPSTR path, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR launcherPath,
                             LPSTR symPath, DbkDebugAs_t dbgAs) = 0;
    virtual DbkRetVal mkProc(DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR text, uint32_t pid,
                             DbkDebugAs_t dbgAs, DbkProcId_t* dbkPid) = 0;

    void DbkRelease() override;
    void* qi(REFIID iid) override;

    // Session-internal operations.
    IProc* getProc(DbkProcId_t id);
    void removeProc(IProc* proc);
    DbkProcId_t newDbkProcId();
    DbkThreadId_t newDbkThreadId();
    DbkHostId_t newDbkHostId() { return ++hostIdCounter; }
    void setSessionAbort();
    bool isSessionAborted() const { return sessionAbort; }
    // Whether the sub-kernel exists and, after its load attempt, holds a session.
    IDbkSession* availableSubSession();
    // The Win64 session manager, made on first use; null when this session has none.
    W64SessionBinding* w64Sessions();

    // The session most recently constructed in this library, or null.
    static IDbk* currentSession();
    // How many sessions have been started in this library instance.
    static uint32_t startCount();
    // The library's assertion and error message routine (installed as dbkDebugMsg).
    static DbkMsgBtn_t dbkDebugMsgImpl(const char* title, const char* msg, const char* query, uint32_t buttons);

    // The client's outermost API call is about to let the lock go: a back end whose own thread
    // carries out what the call left for it wakes that thread now, once the call is complete.
    virtual void apiCallDone() {}

    bool inApi = false;
    std::recursive_mutex apiLock;
    uint32_t apiDepth = 0;  // API calls nested on the thread that holds the lock
    uint32_t evalThreadId = 0;
    IListOfPtrs<IProc> procList;
    IDbkOpts iDbkOpts;
    IDbkSessionClntOps* callBacks = nullptr;
    ErrCond lastErrInfo;
    std::atomic<bool> sessionAbort{false};  // written once, read by any thread without the lock
    uint32_t procIdCounter = 0;
    uint32_t threadIdCounter = 0;
    uint32_t hostIdCounter = 0;
    uint32_t deferredApiCounter = 0;
    SubSessionBinding* subSession = nullptr;     // owned
    W64SessionBinding* w64SessionMgr = nullptr;  // owned

protected:
    // Makes the Win64 session manager; the base session has none.
    virtual W64SessionBinding* newW64SessionMgr() { return nullptr; }
    // Whether this system lets a debugger detach from a process.
    static bool probeCanDetach();

private:
    DbkRetVal newProcess(IProc* proc, DbkRetVal rv, DbkDebugAs_t dbgAs, DbkHostId_t host, const DbkProcId_t* dbkPid,
                         bool created);
};
