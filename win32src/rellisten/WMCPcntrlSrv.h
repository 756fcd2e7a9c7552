// The process-control server as its transports see it: the channel to the client, the event the
// runtime's callback threads set when an event waits, the debuggees' process handles, and the
// core's three entry points (one command, one runtime event, one ended debuggee).
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "DbkList.h"
#include "WMCPCntrlEndPoint.h"

class PCSProcState;
class CmdProcStart;
class WMCProcStartReply;
struct ICorDebug;
struct ISymUnmanagedBinder;

class WMCPcntrlSrv {
public:
    // Constructed without a stream: the transport installs its own (the channel then owns it).
    // maxProcesses bounds the debuggees so that the transport's wait vector fits the system's
    // 64 wait handles.
    explicit WMCPcntrlSrv(int maxProcesses);
    virtual ~WMCPcntrlSrv();
    WMCPcntrlSrv(const WMCPcntrlSrv&) = delete;
    WMCPcntrlSrv& operator=(const WMCPcntrlSrv&) = delete;

    // The transport's operations.
    virtual void run() = 0;
    virtual bool postMsg(uint32_t osEvTy, uint32_t dbkPId, uint32_t appDomId, uint32_t dbkTId, void* clientData) = 0;
    virtual void mkWaitHandleVec() = 0;

    // The core's operations. Reads one command from the channel and writes its reply; the worker
    // ends after DESTRUCT.
    void serveCommand();
    // Reads and serves one command: whether the waiting runtime callback may go on, and whether
    // the worker must end.
    void dispatch(bool& release, bool& destruct);
    // Hands on the runtime event that corEventPending announced.
    void handleOSEv();
    // A debuggee's process handle was signalled: it ended.
    void handleProcExit(HANDLE process);
    // The process handle of every process state, in procList order.
    std::vector<HANDLE> procHandles() const;
    // The client is gone: the debuggees this server started end with it (attached ones go on).
    void endStartedDebuggees();

    // (Re)makes the runtime connection; on failure the step's text, the connection then absent.
    const char* initCorDebug();
    // A runtime callback object hands its event over and waits until it is released.
    void signalCorEvent(IUnknown* callback);
    // PROC_START fills the reply; ENUM_PROCS writes its own.
    void doStartCmd(CmdProcStart& cmd, WMCProcStartReply& reply);
    void doEnumProcsCmd();

    PCSProcState* findProc(uint32_t dbkPId) const;
    PCSProcState* findProcByOsPid(uint32_t osPid) const;
    PCSProcState* findProcOfThread(uint32_t osTid) const;
    // Takes the state out of procList and destroys it.
    void delProc(PCSProcState* state);

    WMCPCntrlEndPoint channel;
    // Manual-reset; set by the runtime's callback threads when an event waits for the main thread.
    HANDLE corEventPending;
    // The client's synchronisation window (given by INIT).
    HWND syncHWnd = nullptr;
    const int maxProcesses;

    // The runtime connection; none until a debuggee is started.
    ICorDebug* corDbg = nullptr;
    ISymUnmanagedBinder* symBinder = nullptr;
    bool binderIsNew = false;
    IUnknown* corCallback = nullptr;
    // The callback object whose event waits (a replaced one still reports earlier debuggees).
    IUnknown* signaller = nullptr;
    // Manual-reset; set when the runtime callback that waits may return.
    HANDLE corEventHandled;
    IListOf<PCSProcState> procList;
    PCSProcState* exitingProc = nullptr;
    // Ids of steppers, function evaluations and function breakpoints, shared by all debuggees.
    int32_t lastStepperId = 0;
    int32_t lastFEvalId = 0;
    int32_t lastFuncBkPtId = 0;
};

// The one server of this worker, and the process whose end ends it (the listener or the client).
extern WMCPcntrlSrv* pcntrlSrv;
extern HANDLE parentProcessHandle;
