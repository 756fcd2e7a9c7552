// The Win64 debugger session: starts the debug server through the kernel-server client, owns the
// hidden window through which the server's debug events reach the host's thread, hands each event
// to its process and lists the machine's processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "IDbk.h"
#include "W64OSEvent.h"
#include "W64PCntrl.h"

namespace w64 {

class W64Eval32;

class IBrevkern64 : public IDbk {
public:
    // startDirArg: the library's full path; the session keeps its directory.
    explicit IBrevkern64(const char* startDirArg);
    ~IBrevkern64() override;

    // Ends the host process with exit code -1 when the start fails.
    HRESULT DBK_CALL start(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override;
    HRESULT DBK_CALL waitForNextCallback(uint32_t timeOut, BOOL* retVal) override;
    HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override;
    // An expression without a process: the session's constant host evaluates it.
    HRESULT DBK_CALL evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t* canModify,
                              int32_t sideEffectsAllowed, LPSTR optionsStr, DbkProcAddr_t* resultAddr,
                              int32_t* resultSize, LPSTR typeStr, uint32_t typeStrSize,
                              int32_t* evaluatorResultVal) override;

    DbkRetVal internalStart(IDbkSessionClntOps* callBacksArg, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override;
    DbkRetVal internalProcessEvents() override;
    ProcIter* getProcIter(DbkDebugAs_t dbgAs) override;
    DbkRetVal mkProc(DbkProcId_t* dbkPid, DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR path,
                     LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR launcherPath, LPSTR symPath,
                     DbkDebugAs_t dbgAs) override;
    DbkRetVal mkProc(DbkHostId_t host, IProc** proc, IDbkProcClntOps* callBacks, LPSTR text, uint32_t pid,
                     DbkDebugAs_t dbgAs, DbkProcId_t* dbkPid) override;
    void DbkRelease() override;

    bool waitForOSEvent(int timeOut);
    // Reads the record a message 1828 announces; nullptr when the pipe does not hold one (a message
    // that did not come from the server), without waiting for one.
    W64OSEvent* readOSEvent();
    W64OSEvent* newOSEvent(DbkProcId_t dbkProcId, const DEBUG_EVENT& dbgEv, int haveRegs, const CONTEXT& regs);
    void delOSEvent(W64OSEvent* event);
    void processOSEvent(W64OSEvent* event);
    void flushOSEvents(DbkProcId_t dbkProcId, bool flushAll);
    LRESULT syncWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    bool isOk() const { return _pCntrl && _pCntrl->isOk(); }
    W64PCntrl* nativeProcCntrl() { return _pCntrl; }
    W64PCntrl* w64PCntrl() { return _pCntrl; }
    const char* startDir() const { return _startDir; }
    HWND syncWindow() const { return syncHWnd; }
    bool debugRegistersUsable() const { return dbgRegsOk; }
    // The constant host, made and bound on first use; null while its evaluator cannot be bound
    // (the next evaluation tries again).
    W64Eval32* constantHost();

    // The module of this library, recorded when it is loaded.
    static HMODULE moduleHandle;

private:
    // Reads and handles the record of a message 1828 just taken from the queue.
    void takeAnnouncedEvent();
    // Unbinds the constant host's evaluator and lets the host go.
    void releaseConstantHost();
    bool readEventRecord(OSEventData& rec);
    // Reads the rest of a record the server is still writing.
    bool readRestOfRecord(OSEventData& rec, DWORD got);

    char* _startDir = nullptr;
    W64PCntrl* _pCntrl = nullptr;
    std::vector<W64OSEvent*> pendingOSEvents;
    std::vector<W64OSEvent*> freeEvents;
    HWND syncHWnd = nullptr;
    bool dbgRegsOk = false;
    bool started = false;
    bool eventReadsReturnAtOnce = false;  // the event pipe's reads do not wait for data
    int eventNumber = 0;
    W64Eval32* constEvaluator = nullptr;
};

// The library's one session.
extern IBrevkern64* iDbkInstance;
IDbk* getDbkSession();

}  // namespace w64
