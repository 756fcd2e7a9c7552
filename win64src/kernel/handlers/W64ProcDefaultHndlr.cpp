// The process's default handler.
#include "W64ProcDefaultHndlr.h"

#include "DbkTrace.h"
#include "EventNames.h"
#include "IProc.h"
#include "ProcHandlerMakers.h"
#include "W64EvHndlrMgr.h"
#include "W64Event.h"

namespace w64 {

// Takes the events that need a process-wide answer and passes them to the process object. install
// adds the handler to the manager and records it there; start registers for a fixed set of codes,
// and advance sends each event to the init handler, to a process method or to a plain continue.
// Raw Win32 records arrive as DbgEv_WIN64_OS_EVENT and are sorted once more by their own event
// code.
W64ProcDefaultHndlr::W64ProcDefaultHndlr(W64EventProcess& p)
    : W64EvHndlr(p.eventProc(), EvHndlrOp_WIN64_PROC_DEFAULT), proc(p) {}

W64ProcDefaultHndlr* W64ProcDefaultHndlr::install(W64EventProcess& p) {
    auto* h = new W64ProcDefaultHndlr(p);
    W64EvHndlrMgr& mgr = p.w64EvHndlrMgr();
    DbkRetVal rv = mgr.addHndlr(h);
    dbkAssert(rv.isOk());
    mgr.procDefaultHndlr = h;
    return h;
}

EvHndlrState_t W64ProcDefaultHndlr::start(DbkRetVal&) {
    W64EvHndlrMgr& mgr = proc.w64EvHndlrMgr();
    // Breakpoints and instruction steps are left out on purpose: when no handler takes them,
    // handleUnmatchedEvent resumes the process. It asserts on an unmatched code such as
    // DbgEv_WIN64_OS_EVENT, so that one must be registered here.
    for (DbgEv_t code : {DbgEv_WIN64_PROC_START, DbgEv_WIN64_SIGNAL, DbgEv_WIN64_THREAD_END, DbgEv_WIN64_PROC_END,
                         DbgEv_WIN64_SYSCALL, DbgEv_WIN64_OS_EVENT})
        mgr.registerHndlr(code, this, nullptr, nullptr, false);
    return EvHndlrState_ACTIVE;
}

void W64ProcDefaultHndlr::advance(DbgEvent* dbgEv) {
    auto* ev = static_cast<W64Event*>(dbgEv);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64ProcDefaultHndlr::advance(%s)", evCodeName(ev->eventCode));
    W64EvHndlrMgr& mgr = proc.w64EvHndlrMgr();
    switch (ev->eventCode) {
        case DbgEv_WIN64_PROC_START:
            if (ProcInitEvHndlr* init = procHandlerMakers().newProcInitHndlr(proc, ev->ourThread())) {
                // Stored before addHndlr, so the manager already knows the init handler when it is
                // added.
                mgr.procInitHndlr = init;
                mgr.addHndlr(init);
            } else {
                dbkAssert(!"DBK not implemented: W64ProcInitHndlr");
            }
            break;
        // Reads nothing from osEv, which is null when the end event was queued by the thread-end
        // case below.
        case DbgEv_WIN64_PROC_END: proc.handleProcEnd(); break;
        case DbgEv_WIN64_THREAD_END:
            // Must come before the count is read: the test relies on the ended thread having been
            // taken off. If one thread remains the process continues; at zero its end is queued.
            proc.handleThreadEnd(ev->iThread);
            if (proc.eventProc()->nThread == 0)
                // The last thread has gone: the process ends in this same dispatch.
                mgr.enqueueEvent(new W64Event(proc, DbgEv_WIN64_PROC_END, nullptr));
            else
                proc.setProcContinue(ContVal_CONTINUE, 0);
            break;
        case DbgEv_WIN64_SYSCALL:
            if (!ev->internal()) {
                if (dbkDebugEnabled) dbkOds("unexpected syscall %d", int(ev->data.sysCall.sysNum));
                proc.setProcContinue(ContVal_CONTINUE, 0);
            }
            break;
        case DbgEv_WIN64_SIGNAL: break;
        case DbgEv_WIN64_OS_EVENT: {
            // mapOSEvent passes the record's address with this code. The pointer refers into the
            // OS event being processed, so it must not be kept beyond this dispatch.
            dbkAssert(ev->osEv);
            if (!ev->osEv) break;
            const DEBUG_EVENT& os = *ev->osEv;
            switch (os.dwDebugEventCode) {
                // Reached by exceptions mapOSEvent did not turn into an event of their own, such
                // as an access violation.
                case EXCEPTION_DEBUG_EVENT: proc.handleException(os.u.Exception); break;
                case CREATE_THREAD_DEBUG_EVENT: proc.handleCreateThread(os.u.CreateThread); break;
                case EXIT_THREAD_DEBUG_EVENT: proc.handleExitThread(os.u.ExitThread); break;
                // Nothing to do: mapOSEvent maps a process exit to DbgEv_WIN64_PROC_END, which is
                // handled above.
                case EXIT_PROCESS_DEBUG_EVENT: break;
                case LOAD_DLL_DEBUG_EVENT: proc.handleDLLAdd(os.u.LoadDll); break;
                case UNLOAD_DLL_DEBUG_EVENT: proc.handleDLLDel(os.u.UnloadDll); break;
                case OUTPUT_DEBUG_STRING_EVENT: proc.handleODS(os.u.DebugString); break;
                // Covers codes without a case, such as RIP_EVENT.
                default: proc.setProcContinue(ContVal_CONTINUE, 0); break;
            }
            break;
        }
        default: break;
    }
}

}  // namespace w64
