// Every call of the session into the native back end (processes and threads, the event-handler
// list, address-break handlers, the continue record, the debug-event thread, the synchronisation
// window procedure, the event log, process enumeration, the stack walker and the evaluator without
// debug information) goes through one hook here. A hook that nothing has filled traces
// "DBK not implemented: <name>" and answers an error; it never reports success.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"
#include "DbkRetVal.h"

class IInspect;
class IXEvBkPt;

namespace kvn {

class NatSession;
class DbgEvThread;
class NatProc;
class NatThread;
class NatProcSnapshot;

// The error every unfilled hook answers: 0xE0000009 (an invalid request).
constexpr uint32_t kNatNotImplemented = 0xE0000009u;

// Traces "DBK not implemented: <name>" and answers kNatNotImplemented.
uint32_t natNotImplemented(const char* name);

struct NatBackEnd {
    // Process and thread objects: a native process of this session, made but not yet started or
    // attached; *out null when none could be made.
    uint32_t (*newProcess)(NatSession& session, DbkProcId_t dbkProcId, IDbkProcClntOps* callBacks, NatProc** out);
    // Process enumeration: a fresh snapshot of the machine's processes (owned by the caller); *out
    // null when none could be taken.
    uint32_t (*osProcSnapshot)(NatSession& session, NatProcSnapshot** out);
    // The synchronisation window procedure, for kernel messages 1814-1826 and WM_COPYDATA; called
    // with no window by the poll handler.
    intptr_t (*windowProc)(NatSession& session, void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // The event-handler list: runs the session's current debug event through a process's handlers.
    uint32_t (*dispatchEvent)(NatSession& session, DbkProcId_t dbkPid);
    // The continue record: applies the continue values waiting for stopped processes.
    uint32_t (*applyContinues)(NatSession& session);
    // The continue record: continues a stopped process's debug event with a ContVal_t.
    uint32_t (*continueProcess)(NatSession& session, NatProc& proc, uint32_t contVal);
    // The continue record: the thread's event is not continued now.
    uint32_t (*holdNoContinue)(NatSession& session, NatProc& proc, NatThread& thread);
    // The run coordinator: the process stays stopped after the current event.
    uint32_t (*runNoContinue)(NatProc& proc);
    // The event log: a thread's start (DbkEv_THREAD_START) or exit (DbkEv_THREAD_EXIT).
    uint32_t (*logThreadEvent)(NatProc& proc, uint32_t evTy, uint32_t osTid);
    // The event-handler list: a process that is done drops its handlers.
    uint32_t (*clearHandlers)(NatProc& proc);
    // Breakpoints: the process's high-level event breakpoint, made once with the client's callbacks.
    uint32_t (*newHLEvBkPt)(NatProc& proc, IDbkBkPtClntOps* callBacks, IDbkHLEvBkPt** out);
    // Breakpoints: a native process's exception-event breakpoint for the client's callbacks (not
    // yet in the process's lists, the callbacks not yet held).
    uint32_t (*newXEvBkPt)(NatProc& proc, IDbkBkPtClntOps* callBacks, IXEvBkPt** out);
    // Breakpoints: an address breakpoint of the process (the callbacks already hold a reference
    // for it), and the end of every breakpoint of the process.
    uint32_t (*newAddrBkPt)(NatProc& proc, IDbkBkPtClntOps* callBacks, uint32_t offset, int32_t len, DbkMemAcc_t ty,
                            IDbkAddrBkPt** out);
    uint32_t (*delAllBkPts)(NatProc& proc);
    // Images: the image behind a link unit is read again from another file, its link units made anew.
    uint32_t (*reloadImage)(NatProc& proc, DbkLinkUnitId_t id, const char* path);
    // Inspectors: an inspector whose thread ended or whose process ran is orphaned.
    uint32_t (*orphanInspector)(IInspect& inspector);
    // The event log: tells a process's client that log events wait.
    uint32_t (*eventLogNotify)(NatSession& session, DbkProcId_t dbkPid);
    // The stack walker: walks a thread's frames.
    uint32_t (*stackWalk)(NatSession& session, DbkProcId_t dbkPid, DbkThreadId_t dbkTid);
    // The evaluator without debug information of a process.
    uint32_t (*asmEvaluator)(NatSession& session, DbkProcId_t dbkPid, IDbkEvaluator** out);
};

// The hooks in force: the back end's own, filled once (tests may put their own in).
NatBackEnd& backEnd();
// The hooks as the kernel's start-up fills them, every one.
NatBackEnd filledBackEnd();
// The hooks as nothing has filled them.
NatBackEnd unfilledBackEnd();

}  // namespace kvn
