// What a Win64 thread and its register context need of the process that owns them. The Win64
// process object implements it; the thread never sees more of the process than this and the
// shared process base.
#pragma once

#include <windows.h>

#include <cstdint>

class DisasmProcess;
class IProc;

namespace w64 {

class W64PCntrl;
class W64Thread;

class W64ThreadOwner {
public:
    // The shared process base: state, evaluators, code positions, the initial evaluator kind.
    virtual IProc& iProc() = 0;
    // The process as its disassembler cursors and memory reads see it.
    virtual DisasmProcess& disasmProcess() = 0;
    // The session's kernel-server client.
    virtual W64PCntrl& pCntrl() = 0;
    // The thread whose debug event is being handled or kept stopped, or null.
    virtual W64Thread* reportingThread() = 0;
    // The last exception the debuggee reported.
    virtual const EXCEPTION_RECORD& currExcptRecord() = 0;
    // Whether a thread-specific event handler (a step, a function call, a return) runs on the thread.
    virtual bool isThreadAlreadyRunning(uint32_t osThreadId) = 0;
    // Whether the address lies in a range of a loaded module; flags gets the range's flags
    // (bit 0: code).
    virtual bool findModuleRange(uint64_t addr, uint32_t& flags) = 0;

protected:
    ~W64ThreadOwner() = default;
};

}  // namespace w64
