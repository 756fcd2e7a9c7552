// The event handler manager: starting handlers, registrations by event code, the dispatch of
// queued events, cancellation and the deletion of completed handlers.
#include "EvHndlrMgr.h"

#include <new>

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"

namespace {

unsigned lo32(const void* p) { return unsigned(uintptr_t(p)); }

}  // namespace

uint32_t DbgEvent::eventNum = 0;

EvHndlrMgr::EvHndlrMgr(IProc* proc)
    : execBkPtClusters(512, 128), registeredHndlrCalls(true, dbgEvCount, false, StdAlloc::get()), iProc(proc) {
    for (int i = 0; i < dbgEvCount; ++i) new (registeredHndlrCalls.alloc()) HndlrCallList();
}

EvHndlrMgr::~EvHndlrMgr() {
    // The inactive records are still linked in their code lists, which delete them below.
    inactiveCallParms.clear();
    while (HndlrCallParm* cp = pendingCallParms.first()) {
        pendingCallParms.unlink(cp);
        delete cp;
    }
    for (int i = 0; i < dbgEvCount; ++i) {
        HndlrCallList& list = registeredHndlrCalls[i];
        while (HndlrCallParm* cp = list.first()) {
            list.unlink(cp);
            delete cp;
        }
    }
    for (IListOfPtrs<EvHndlr>* l : {&hndlrs, &completedHndlrs}) {
        while (EvHndlr* h = l->first()) {
            l->unlink(h);
            delete h;
        }
    }
    while (DbgEvent* ev = pendingEvents.first()) {
        pendingEvents.unlink(ev);
        delete ev;
    }
    // The clusters go with execBkPtClusters, the last member constructed first.
}

EvHndlrMgr::HndlrCallList* EvHndlrMgr::callList(DbgEv_t code) const { return registeredHndlrCalls.atIndex(int(code)); }

void EvHndlrMgr::enqueueEvent(DbgEvent* ev) { pendingEvents.append(ev); }

DbkRetVal EvHndlrMgr::addHndlr(EvHndlr* h) {
    DbkRetVal result;
    if (procInitHndlr && procInitHndlr->addHndlr(h, result)) return result;

    EvHndlrState_t newState = h->start(result);
#ifdef DBK_WIN64_EVENTS
    h->printHndlr();
#endif
    if (dbkDebugEnabled)
        dbkOds(" EvHndlrs::addHndlr( %s 0x%x ) -> %s, retval %s ", evHndlrOpName(h->op), lo32(h),
               newState == EvHndlrState_COMPLETED ? "COMPLETED" : "ACTIVE", retValToStr(result));
    switch (newState) {
        case EvHndlrState_ACTIVE:
            if (dbkDebugEnabled) dbkOds("EvHndlrs::addHndlr %x", lo32(h));
            h->state = EvHndlrState_ACTIVE;
            hndlrs.insert(h);
            break;
#ifdef DBK_WIN64_EVENTS
        case EvHndlrState_COMPLETED: completedHndlrs.append(h); break;
        case EvHndlrState_CANCELLED:
        case EvHndlrState_UNINITIALIZED:
            dbkAssert(newState == EvHndlrState_ACTIVE || newState == EvHndlrState_COMPLETED);
            break;
#else
        case EvHndlrState_COMPLETED:
        case EvHndlrState_CANCELLED:
        case EvHndlrState_UNINITIALIZED: completedHndlrs.append(h); break;
#endif
        default: break;
    }
    printHndlrs("post addHndlr");
    return result;
}

bool EvHndlrMgr::registerHndlr(DbgEv_t code, EvHndlr* h, IThread* thread, void* clientData, bool defer) {
    if (dbkDebugEnabled)
        dbkOds("registerHndlr %s defer %d hndlr 0x%x iThread 0x%x data %p ", evCodeName(code), int(defer), lo32(h),
               lo32(thread), clientData);
    if (code == DbgEv_EXEC_BKPT && !takeBkPtRef(BkPtAddr(clientData))) return false;
    auto* cp = new HndlrCallParm(code, h, thread, clientData);
    if (defer) {
        pendingCallParms.append(cp);
        return true;
    }
    return registerHndlr(cp);
}

bool EvHndlrMgr::registerHndlr(HndlrCallParm* cp) {
    HndlrCallList* list = callList(cp->evCode);
    if (!list) {
        // A code outside the table (already reported by the vector); the record cannot be kept.
        delete cp;
        return true;
    }
    list->insert(cp);
    *cp->hndlr->registeredCalls.alloc() = cp;
    if (dbkDebugEnabled)
        dbkOds("registerHndlr %s hndlr 0x%x iThread 0x%x data %p callRef 0x%x", evCodeName(cp->evCode), lo32(cp->hndlr),
               lo32(cp->iThread), cp->clientData, lo32(cp));
    return true;
}

void EvHndlrMgr::unregisterHndlr(DbgEv_t code, EvHndlr* h, IThread* thread, void* clientData) {
    HndlrCallList* list = callList(code);
    if (!list) return;
    HndlrCallParm* record = nullptr;
    IListIter<HndlrCallParm> it(*list);
    while (HndlrCallParm* cp = it.next()) {
        if (cp->hndlr == h && cp->iThread == thread && cp->clientData == clientData) {
            record = cp;
            break;
        }
    }
    // Without a record there is no breakpoint reference of this registration to drop.
    if (!record) return;
    if (dbkDebugEnabled)
        dbkOds(" EvHndlrMgr::unregisterHndlr : op %s  hndlr %s(0x%x)", evCodeName(code), evHndlrOpName(h->op), lo32(h));
    record->markInactive();
    inactiveCallParms.append(record);

    bool found = false;
    VecIter<HndlrCallParm*> vi(h->registeredCalls);
    while (HndlrCallParm** slot = vi.next()) {
        if (*slot == record) {
            h->registeredCalls.freeSlot(slot);
            found = true;
            break;
        }
    }
    dbkAssert(found);
    if (code == DbgEv_EXEC_BKPT) dropBkPtRef(BkPtAddr(clientData));
}

void EvHndlrMgr::unregisterAllCalls(EvHndlr* h) {
    if (dbkDebugEnabled) dbkOds("unregisterAllCalls for hndlr 0x%x nElem %d", lo32(h), h->registeredCalls.nElem());
    VecIter<HndlrCallParm*> vi(h->registeredCalls);
    while (HndlrCallParm** slot = vi.next()) {
        HndlrCallParm* cp = *slot;
        if (HndlrCallList* list = callList(cp->evCode)) list->unlink(cp);
        if (cp->evCode == DbgEv_EXEC_BKPT) dropBkPtRef(BkPtAddr(cp->clientData));
        delete cp;
    }
    h->registeredCalls.freeAll(false);
}

void EvHndlrMgr::dispatchEvents() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("EvHndlrMgr::dispatchEvents()");
    while (DbgEvent* ev = pendingEvents.first()) {
        pendingEvents.unlink(ev);
        if (dbkDebugEnabled)
            dbkOds("EvHndlrMgr::dispatchEvents(%s) dbkTid 0x%x", evCodeName(ev->eventCode),
                   ev->iThread ? unsigned(ev->iThread->dbkThreadIdValue()) : 0u);

        if (HndlrCallList* list = callList(ev->eventCode)) {
            // Registrations made meanwhile go to the front and are not offered this event; a
            // record that became inactive stays linked until the clean-up below.
            ListLink* cur = list->firstLink();
            while (cur) {
                ListLink* next = cur == list->lastLink() ? nullptr : cur->next;
                auto* cp = static_cast<HndlrCallParm*>(cur);
                if (!cp->active()) {
                    if (dbkDebugEnabled) dbkOds("skipping inactive callParm %p", static_cast<void*>(cp));
                } else {
                    EvHndlr* h = cp->hndlr;
                    if (dbkDebugEnabled) dbkOds("hndlr %p", static_cast<void*>(h));
                    if (h->state == EvHndlrState_ACTIVE && cp->matches(ev)) {
                        ev->matched();
                        h->advance(ev);
                        if (h->state == EvHndlrState_COMPLETED) {
                            unlinkCompletedHndlr(h);
                            addCompletionEvent(h);
                        }
                    }
                }
                cur = next;
            }
        }

        if (!inactiveCallParms.isEmpty()) cleanupCallParms();
        while (HndlrCallParm* cp = pendingCallParms.first()) {
            pendingCallParms.unlink(cp);
            registerHndlr(cp);
        }
        if (ev->eventCode == DbgEv_HNDLR_COMPLETION) unregisterInterestInOneTimeEvent(ev);
        if (ev->nMatches() == 0) handleUnmatchedEvent(ev);
        delete ev;
    }
    delCompletedHndlrs();
}

void EvHndlrMgr::cleanupCallParms() {
    ListIter<HndlrCallParm*> it(inactiveCallParms);
    while (HndlrCallParm** p = it.next()) {
        HndlrCallParm* cp = *p;
        if (dbkDebugEnabled) dbkOds("cleanupCallParms: %p", static_cast<void*>(cp));
        dbkAssert(!cp->hndlr);
        HndlrCallList* callList = this->callList(cp->evCode);
        dbkAssert(callList);
        if (callList) callList->unlink(cp);
        delete cp;
    }
    inactiveCallParms.clear();
}

void EvHndlrMgr::cancelHndlr(EvHndlr* h) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("EvHndlrMgr::cancelHndlr(%p) %s", static_cast<void*>(h), hndlrStateStr(int(h->state)));
    if (h->state != EvHndlrState_ACTIVE) return;
    h->state = EvHndlrState_CANCELLED;
    h->cancel();
    unlinkCompletedHndlr(h);
    addCompletionEvent(h);
}

void EvHndlrMgr::cancelHndlrs(IThread* thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("EvHndlrMgr::cancelHndlrs %d", thread ? int(thread->dbkThreadIdValue()) : 0);
    IListIter<EvHndlr> it(hndlrs);
    while (EvHndlr* h = it.next()) {
        if (h->inThread() != thread) continue;
        // Only a cancellation changes the list; restarting after a handler that stays would
        // meet it again for ever.
        bool willCancel = h->state == EvHndlrState_ACTIVE;
        cancelHndlr(h);
        if (willCancel) it.reset();
    }
}

void EvHndlrMgr::markThreadHndlrsComplete(IThread* thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("markThreadHndlrsComplete(  tId %d) ", thread ? int(thread->osThreadId()) : 0);
    IListIter<EvHndlr> it(hndlrs);
    while (EvHndlr* h = it.next()) {
#ifdef DBK_WIN64_EVENTS
        h->printHndlr();
#endif
        if (h->inThread() == thread && h->state == EvHndlrState_ACTIVE && isThreadSpecificHndlr(h->op)) cancelHndlr(h);
    }
}

EvHndlr* EvHndlrMgr::findHndlr(EvHndlrOp_t op, IThread* thread) {
    IListIter<EvHndlr> it(hndlrs);
    while (EvHndlr* h = it.next())
        if (h->op == op && h->inThread() == thread && h->state == EvHndlrState_ACTIVE) return h;
    return nullptr;
}

void EvHndlrMgr::unlinkCompletedHndlr(EvHndlr* h) {
    if (dbkDebugEnabled) dbkOds("unlinkCompletedHndlr 0x%x", lo32(h));
    hndlrs.unlink(h);
    completedHndlrs.append(h);
}

void EvHndlrMgr::printHndlrs(const char* title) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("EvHndlrMgr::printHndlrs %s", title);
    IListIter<EvHndlr> it(hndlrs);
    EvHndlr* previous = nullptr;
    while (EvHndlr* h = it.next()) {
        if (h == previous) {
            dbkAssert((!"loop"));
            break;
        }
        h->printHndlr();
        previous = h;
    }
}

void EvHndlrMgr::delCompletedHndlrs() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("delCompletedHndlrs()");
    while (EvHndlr* h = completedHndlrs.first()) {
        if (dbkDebugEnabled) dbkOds(" deleting hndlr 0x%x", lo32(h));
        h->printHndlr();
        IDbk* session = iProc ? iProc->iDbk : nullptr;
        if (h->doCallBack && session && session->callBacks) {
            ErrCond& cond = h->deferredErrCond;
            session->lastErrInfo = cond;
#ifdef DBK_WIN64_EVENTS
            if (cond.errNum == 0) {
                if (dbkDebugEnabled) dbkOds("apiComplete skipped for non-deferred api");
            } else
#endif
            {
                DBK_ENTRY_TRACE(call);
                if (dbkDebugEnabled)
                    call.trace("calling apiComplete ty %s errnum %d", errInfoTyStr(int(cond.errInfoTy)),
                               int(cond.errNum));
                session->callBacks->apiComplete(cond.info());
            }
            cond.clearBusyEval();
        }
        completedHndlrs.unlink(h);
        unregisterAllCalls(h);
        if (h->doDelete) delete h;
    }
}
