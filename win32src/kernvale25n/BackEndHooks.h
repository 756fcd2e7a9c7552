// Every call of the session into the native back end (processes and threads, the event-handler
// list, address-break handlers, the continue record, the debug-event thread, the synchronisation
// window procedure, the event log, process enumeration, the stack walker and the evaluator without
// debug information) goes through one hook here. A hook that nothing has filled traces
// "DBK not implemented: <name>" and answers an error; it never reports success.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"
#include "DbkRetVal.h"

namespace kvn {

class NatSession;
class DbgEvThread;

// The error every unfilled hook answers: 0xE0000009 (an invalid request).
constexpr uint32_t kNatNotImplemented = 0xE0000009u;

// Traces "DBK not implemented: <name>" and answers kNatNotImplemented.
uint32_t natNotImplemented(const char* name);

struct NatBackEnd {
    // Process and thread objects: start a native debuggee, attach one.
    uint32_t (*createProcess)(NatSession& session, DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, LPSTR path,
                              LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd);
    uint32_t (*attachProcess)(NatSession& session, DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, uint32_t osPid,
                              uint32_t eventId);
    // Process enumeration: the machine's processes as an iterator for the client.
    uint32_t (*osProcs)(NatSession& session, IDbkOsProcInfo** out);
    // The synchronisation window procedure, for kernel messages 1814-1826 and WM_COPYDATA; called
    // with no window by the poll handler.
    intptr_t (*windowProc)(NatSession& session, void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // The body of the debug-event thread; its answer is the thread's exit code.
    uint32_t (*eventThreadProc)(DbgEvThread& record);
    // The event-handler list: runs the session's current debug event through a process's handlers.
    uint32_t (*dispatchEvent)(NatSession& session, DbkProcId_t dbkPid);
    // Address-break handlers: adds or removes a breakpoint callback at an address.
    uint32_t (*addrBreak)(NatSession& session, DbkProcId_t dbkPid, uint32_t address, bool add);
    // The continue record: applies the continue values waiting for stopped processes.
    uint32_t (*applyContinues)(NatSession& session);
    // The event log: tells a process's client that log events wait.
    uint32_t (*eventLogNotify)(NatSession& session, DbkProcId_t dbkPid);
    // The stack walker: walks a thread's frames.
    uint32_t (*stackWalk)(NatSession& session, DbkProcId_t dbkPid, DbkThreadId_t dbkTid);
    // The evaluator without debug information of a process.
    uint32_t (*asmEvaluator)(NatSession& session, DbkProcId_t dbkPid, IDbkEvaluator** out);
};

// The hooks in force; tests and later back-end code fill them.
NatBackEnd& backEnd();
// The hooks as nothing has filled them.
NatBackEnd unfilledBackEnd();

}  // namespace kvn
