#include "DefW32Hndlr.h"

#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "NatDebugApi.h"
#include "NatThread.h"
#include "W32Proc.h"

namespace kvn {

DefW32Hndlr::DefW32Hndlr(W32Proc* proc) : EvHndlr(EvHndlrOp_DEFAULT, proc, true) { mask = DbgEvent::WIN32_EV; }

EvHndlrState_t DefW32Hndlr::start(DbkRetVal* ret) {
    const DbkRetVal rv = hndlrDeferredStart(*this, false);
    if (ret) *ret = rv;
    return EvHndlrState_ACTIVE;
}

void DefW32Hndlr::cancel() { dbkAssertFct("(!\" default handler should never be deleted\")", __FILE__, __LINE__); }

int DefW32Hndlr::advance(DbgEvent& ev) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("DefW32Hndlr::advance");
    auto& proc = *static_cast<W32Proc*>(iProc);
    // The routines keep what they need of the event: a copy outlives whatever the event thread
    // fetches meanwhile.
    W32DebugEvent os{};
    if (ev.osEvent) {
        os = *ev.osEvent;
    } else {
        os.dwDebugEventCode = ev.code;
        os.dwProcessId = ev.pid;
        os.dwThreadId = ev.tid;
    }
    const W32DebugEvent* const held = ev.osEvent;
    ev.osEvent = &os;
    const uint32_t code = os.dwDebugEventCode;
    ContVal_t contVal = ContVal_CONTINUE;
    int answer = kEvHandled;
    switch (code) {
        case kW32ExceptionEvent: answer = proc.HandleExcept(ev, &contVal); break;
        case kW32CreateThreadEvent: answer = proc.handleCreateThread(ev, &contVal); break;
        case kW32CreateProcessEvent: contVal = proc.handleCreateProcess(ev); break;
        case kW32ExitThreadEvent: answer = proc.HandleExitThread(ev, &contVal); break;
        case kW32ExitProcessEvent: contVal = proc.HandleExitProcess(ev); break;
        case kW32LoadDllEvent: contVal = proc.handleLoadDll(os); break;
        case kW32UnloadDllEvent: contVal = proc.handleUnloadDll(os); break;
        case kW32DebugStringEvent: contVal = proc.HandleOds(ev); break;
        case kW32RipEvent: contVal = proc.handleRip(ev); break;
        default:
            if (dbkDebugEnabled) {
                dbkOds("unexecpted debug event code: %#lx\n", static_cast<unsigned long>(code));
                dbkWarnFct("!\"unexpected debug event code\"", __FILE__, __LINE__);
            }
            // No routine says how such an event goes on; held, the debuggee would never run again.
            contVal = ContVal_CONTINUE;
            break;
    }
    ev.osEvent = held;
    // A stop of a thread for anything but an exception starts its repeat detection afresh.
    if (code != kW32ExceptionEvent && code != kW32ExitProcessEvent) {
        if (NatThread* t = ev.threadOf()) t->exceptRepeat = NatThread::ExceptRepeat{};
    }
    if (answer == kEvHandled) proc.resumeFromEvent(contVal, nullptr);
    return answer;
}

}  // namespace kvn
