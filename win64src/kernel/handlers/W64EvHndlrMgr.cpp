// The Win64 handler manager's hooks: completion events, the registrations that waited for a
// completed handler, and the events no handler took.
#include "W64EvHndlrMgr.h"

#include "DbkTrace.h"
#include "EventNames.h"
#include "IProc.h"
#include "ProcHandlerMakers.h"
#include "W64Event.h"

namespace w64 {

W64EvHndlrMgr::W64EvHndlrMgr(W64EventProcess& proc) : EvHndlrMgr(proc.eventProc()), w64Proc(proc) {}

void W64EvHndlrMgr::addCompletionEvent(EvHndlr* h) {
    auto* ev = new W64Event(w64Proc, DbgEv_HNDLR_COMPLETION, nullptr);
    ev->data.completedHndlr.hndlr = h;
    enqueueEvent(ev);
}

void W64EvHndlrMgr::unregisterInterestInOneTimeEvent(DbgEvent* ev) {
    if (ev->eventCode != DbgEv_HNDLR_COMPLETION) return;
    EvHndlr* completed = static_cast<W64Event*>(ev)->data.completedHndlr.hndlr;
    HndlrCallList* list = callList(DbgEv_HNDLR_COMPLETION);
    if (!list) return;
    IListIter<HndlrCallParm> it(*list);
    while (HndlrCallParm* cp = it.next()) {
        // An inactive record belongs to the clean-up list, which deletes it.
        if (cp->clientData != completed || !cp->active()) continue;
        EvHndlr* owner = cp->hndlr;
        bool found = false;
        VecIter<HndlrCallParm*> vi(owner->registeredCalls);
        while (HndlrCallParm** slot = vi.next()) {
            if (*slot == cp) {
                owner->registeredCalls.freeSlot(slot);
                found = true;
                break;
            }
        }
        dbkAssert(found);
        // The walk already stands on the next record, which the unlink leaves in place.
        list->unlink(cp);
        delete cp;
    }
}

void W64EvHndlrMgr::handleUnmatchedEvent(DbgEvent* ev) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("W64EvHndlrMgr::handleUnmatchedEvent(%s )", evCodeName(ev->eventCode));
    switch (ev->eventCode) {
        case DbgEv_HNDLR_COMPLETION: break;
        case DbgEv_WIN64_THREAD_INSTR_STEP:
        case DbgEv_EXEC_BKPT: {
            // A step nobody waits for any more, or a breakpoint whose handler has gone: the
            // process resumes (from a breakpoint, after stepping the thread over it).
            EvHndlr* run = procHandlerMakers().newProcRunHndlr(w64Proc, false, false);
            if (!run) {
                dbkAssert(!"DBK not implemented: W64ProcRunHndlr");
                break;
            }
            DbkRetVal rv = addHndlr(run);
            if (ev->eventCode == DbgEv_EXEC_BKPT) dbkAssert(rv.isDeferred());
            break;
        }
        default:
            printHndlrs("handleUnmatched");
            dbkAssert(!"W64EvHndlrMgr::handleUnmatchedEvent");
            break;
    }
}

}  // namespace w64
