// The native kernel's thread of a Win32 debuggee: the OS thread handle, suspension with exact
// suspend-count bookkeeping (also for a thread the application itself had suspended), the IDE's
// freezing and thawing of one thread, the API entries that run, stop and step it, the OS
// information handed to the client (with the wait chain), its register context and its current
// evaluator.
#pragma once

#include <cstdint>

#include "NatDebugApi.h"
#include "NatThread.h"
#include "W32WaitChain.h"

namespace kvn {

class AddrBreakHndlr;
class EvHndlr;
class W32TContext;
class W32Thread;

// The text after the last slash or backslash of a path, or the whole path.
const char* baseName(const char* path);
// A copy of text in a new array (delete[] it); null for null.
char* newStrCopy(const char* text);

// What the thread's suspension and the IDE freeze have counted.
struct ThreadRunState {
    explicit ThreadRunState(W32Thread& t) : thread(t) {}
    // Freezes (true) or thaws (false) a stopped thread; false when the thread is not stopped, or
    // is already frozen or thawed.
    bool toggleIdeFrozen(bool freeze);

    W32Thread& thread;
    bool ideFrozen = false;
    // What SuspendThread answered when the IDE froze the thread.
    uint32_t freezeSuspendCount = 0;
    // What the last SuspendThread of suspend answered; above 0 the application had the thread
    // suspended itself (inApp), and the resume must give it back that count.
    uint32_t prevSuspCount = 0;
    bool inApp = false;
};

class W32Thread : public NatThread {
public:
    // A thread of a CREATE_THREAD event.
    W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, const W32CreateThreadInfo& info,
              uint32_t osThreadId, IDbkThreadClntOps* callBacks);
    // The initial thread of a process.
    W32Thread(NatSession& session, NatProc* proc, DbkThreadId_t dbkThreadId, NatHandle threadHandle,
              uint32_t osThreadId, IDbkThreadClntOps* callBacks);

    HRESULT DBK_CALL threadOsInfo(DbkThreadOsInfo* info) override;
    HRESULT DBK_CALL run() override;
    HRESULT DBK_CALL stop() override;
    HRESULT DBK_CALL stmtStep(BOOL runToFirstSource) override;
    HRESULT DBK_CALL stmtStepOver(BOOL runToFirstSource) override;
    HRESULT DBK_CALL instrStep() override;
    HRESULT DBK_CALL instrStepOver() override;
    HRESULT DBK_CALL returnFromFunction() override;
    IDbkTContext* iGetContext() override;
    const char* className() override { return "W32Thread"; }
    // Lets the interpreted thread and the register context go, then the thread itself.
    void DbkRelease() override;
    ~W32Thread() override;
    IThread* _getInterpThread() override { return interpretedThread; }
    // The evaluator asked for if it is a 32-bit evaluator, else the process's evaluator of its
    // default kind if that one is, else none.
    void setCurrEvaluator(IEvaluator* e) override;
    // The interpreted thread hosted on this thread has ended: the process and the client are told,
    // and with release it is let go.
    void interpThreadExit(bool release);
    uint32_t frozenCount() override { return runState.ideFrozen ? 1 : 0; }
    bool suspendedByApp() override { return runState.inApp; }

    void setWhySuspended(DbkTSuspend_t why) { _whySuspended = why; }
    // Holds the OS thread for the current event; a frozen thread is already held.
    void suspend();
    // Lets the thread run on: queues the continue of a reported event and gives back the suspend
    // count that suspend took.
    void resume();
    // Reads the register context when the thread stops, writes it back before it runs.
    void markSuspended(DbkTSuspend_t why) override;

    // Keeps the exception event and sets the thread's fault text from its code.
    void setFaultFromException(const W32ExceptionInfo& info);

    // Takes or gives back the thread's uses of the session's window-message hooks, as its
    // process's log mask asks for sent and posted messages.
    void checkWMHooks();
    // The hooks the thread holds a use of (null: none).
    void* wmSentHook = nullptr;
    void* wmPostedHook = nullptr;

    bool haveThreadInfo = false;
    // An interpreter's thread running on this OS thread, or none.
    IThread* interpretedThread = nullptr;
    ThreadWaitChainInfo waitChain;
    uint32_t reportedHandle = 0;
    uint32_t threadLocalBase = 0;
    uint32_t startAddress = 0;
    ThreadRunState runState{*this};
    W32ExceptionInfo lastException{};
    NatHandle threadHandle = nullptr;
    // The register context, made with the thread and owned by it.
    W32TContext* context = nullptr;
    // The handler that hears of this thread's single step (an address-break handler it steps over, or
    // a step command), or null.
    EvHndlr* stepOverInstrHndlr = nullptr;
    // The address-break handler the thread stands on when it is let run (it steps over it alone
    // first), and the address of the last breakpoint it reported.
    AddrBreakHndlr* standsOn = nullptr;
    uint32_t lastBkPtAddr = 0;
    // The serial number of the debug event of the last breakpoint.
    uint32_t lastBkPtEvNum = 0;
    // The last exception's record as its event brought it (kept outside function evaluations),
    // whether one is kept and the serial number of its event.
    W32ExceptionInfo lastExRec{};
    bool lastExRecSet = false;
    uint32_t lastExRecEvNum = 0;

private:
    // What both constructors do after their own members.
    void commonInit();
    // Finds the thread-local base through the FS selector when the creating event did not give it.
    void findThreadLocalBase();
    // A step entry: refused for a frozen thread, else the handler started in the process's list.
    HRESULT startStep(EvHndlr* hndlr);
};

}  // namespace kvn
