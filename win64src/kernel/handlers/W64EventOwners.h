// What the debug-event mapping, the Win64 handler manager and the process's default handler need
// of the Win64 process and of its threads. The Win64 process and thread objects implement these;
// the event machinery sees no more of them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ContVal.h"
#include "DbkRegs.h"

class IAddrBkPt;
class IProc;
class IThread;

namespace w64 {

class W64EvHndlrMgr;

class W64EventThread {
public:
    // The same object as the shared thread base.
    virtual IThread* eventThread() = 0;
    // Keeps a copy of the Win32 debug event the thread reports now.
    virtual void setLastEvReported(const DEBUG_EVENT& ev) = 0;
    // The context's register record, or null when it holds no valid general registers; the record
    // stays the thread's, and adjustIpForAddrBreak changes it in place.
    virtual RegState* contextRegs() = 0;
    // Moves the instruction pointer back onto the one-byte breakpoint instruction just executed.
    virtual void adjustIpForAddrBreak() = 0;
    // The inserted breakpoint the thread stopped on (0: none); the next run steps over it first.
    virtual void setExecBkPtAddr(uint64_t addr) = 0;
    // How the thread resumes at the next continue: single step or not, exception handled or not.
    virtual void setThreadContinuation(bool singleStep, bool excptHandled) = 0;

protected:
    ~W64EventThread() = default;
};

class W64EventProcess {
public:
    // The same object as the shared process base.
    virtual IProc* eventProc() = 0;
    virtual W64EvHndlrMgr& w64EvHndlrMgr() = 0;
    // The thread whose debug event is being processed; null between events once continued.
    virtual W64EventThread* reportingThread() = 0;
    // Whether the process's first debug event (its creation) has been mapped; set once.
    virtual bool haveOsProcId() = 0;
    virtual void markHaveOsProcId() = 0;
    // Keeps a copy of the creation record of the process.
    virtual void setProcCreateInfo(const CREATE_PROCESS_DEBUG_INFO& info) = 0;
    // Proposes how the process goes on after the current event (the process's rules decide).
    virtual void setProcContinue(ContVal_t contVal, int32_t waitForTid) = 0;
    // The data breakpoint (debug-register manager) that fired in the thread's context at a
    // single-step exception, or null.
    virtual IAddrBkPt* checkDbgRegs(W64EventThread& thread) = 0;

    // What the process does with the Win32 events no more specific handler takes.
    virtual void handleException(const EXCEPTION_DEBUG_INFO& info) = 0;
    virtual void handleCreateThread(const CREATE_THREAD_DEBUG_INFO& info) = 0;
    virtual void handleExitThread(const EXIT_THREAD_DEBUG_INFO& info) = 0;
    virtual void handleDLLAdd(const LOAD_DLL_DEBUG_INFO& info) = 0;
    virtual void handleDLLDel(const UNLOAD_DLL_DEBUG_INFO& info) = 0;
    virtual void handleODS(const OUTPUT_DEBUG_STRING_INFO& info) = 0;
    // The debuggee has ended; and one of its threads has ended.
    virtual void handleProcEnd() = 0;
    virtual void handleThreadEnd(IThread* thread) = 0;

protected:
    ~W64EventProcess() = default;
};

}  // namespace w64
