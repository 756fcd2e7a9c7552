#include "EvHndlrs.h"

#include <algorithm>

#include "BackEndHooks.h"
#include "ContinueParms.h"
#include "DbgEvThread.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "NatThread.h"
#include "RunHndlr.h"
#include "W32EvThread.h"
#include "W32Proc.h"

namespace kvn {

EvHndlrs::EvHndlrs(NatProc& proc) : iProc(proc) {}

EvHndlrs::~EvHndlrs() {
    EvHndlr* h = first;
    first = nullptr;
    while (h) {
        EvHndlr* nxt = h->next;
        if (h->doDelete) delete h;
        h = nxt;
    }
}

DbkRetVal EvHndlrs::addHndlr(EvHndlr* hndlr) {
    DbkRetVal ret;
    const EvHndlrState_t st = hndlr->start(&ret);
    if (dbkDebugEnabled)
        dbkOds(" EvHndlrs::addHndlr( 0x%x ) -> %s, retval 0x%x ", unsigned(uintptr_t(hndlr)),
               st == EvHndlrState_COMPLETED ? "COMPLETED" : "ACTIVE", unsigned(ret.hr()));
    if (st == EvHndlrState_ACTIVE) {
        hndlr->state = EvHndlrState_ACTIVE;
        hndlr->next = first;
        first = hndlr;
        if (dbkDebugEnabled) dbkOds("EvHndlrs::addHndlr %x", unsigned(uintptr_t(hndlr)));
    } else if (st == EvHndlrState_COMPLETED) {
        if (hndlr->doDelete) delete hndlr;
    }
    printHndlrs("post addHndlr");
    return ret;
}

bool EvHndlrs::isHndlr(const EvHndlr* hndlr) const {
    for (EvHndlr* h = first; h; h = h->next)
        if (h == hndlr) return true;
    return false;
}

EvHndlr* EvHndlrs::findHndlr(EvHndlrOp_t op) const {
    for (EvHndlr* h = first; h; h = h->next)
        if (h->op == op) return h;
    return nullptr;
}

bool EvHndlrs::unlink(EvHndlr* hndlr) {
    for (EvHndlr** at = &first; *at; at = &(*at)->next) {
        if (*at == hndlr) {
            *at = hndlr->next;
            hndlr->next = nullptr;
            return true;
        }
    }
    return false;
}

void EvHndlrs::delHndlr(EvHndlr* hndlr, bool reportComplete) {
    printHndlrs("pre delHndlr");
    if (dbkDebugEnabled) dbkOds("EvHndlrs::delHndlr %x", unsigned(uintptr_t(hndlr)));
    // A handler that goes must not be woken by a step-over later.
    for (EvHndlr* h = first; h; h = h->next)
        if (auto* abh = dynamic_cast<AddrBreakHndlr*>(h); abh && abh->nStepOverHndlrs() > 0)
            abh->delStepOverHndlr(hndlr);
    if (!isHndlr(hndlr)) {
        if (dbkDebugEnabled) dbkOds("delHndlr :: hndlr at %x not found (already deleted)", unsigned(uintptr_t(hndlr)));
        return;
    }
    if (reportComplete) {
        NatSession& s = iProc.session;
        s.lastErrInfo = hndlr->deferredErrCond;
        if (hndlr->doCallBack && s.callBacks) {
            DBK_ENTRY_TRACE(scope);
            if (dbkDebugEnabled)
                scope.trace("calling apiComplete ty %u errnum %d", unsigned(hndlr->deferredErrCond.errInfoTy),
                            int(hndlr->deferredErrCond.errNum));
            s.callBacks->apiComplete(hndlr->deferredErrCond.info());
        }
    }
    const bool removeRet = unlink(hndlr);
    dbkAssert((removeRet));
    if (hndlr->doDelete) delete hndlr;
}

void EvHndlrs::delCompleted() {
    bool again = true;
    while (again) {
        again = false;
        for (EvHndlr* h = first; h; h = h->next) {
            if (h->state == EvHndlrState_COMPLETED) {
                delHndlr(h, true);
                again = true;
                break;
            }
        }
    }
    for (AddrBreakPgSummary& s : pgSummaries) s.freeIfAllDeleted();
}

AddrBreakPgSummary* EvHndlrs::findPgSummary(uint32_t page) {
    const auto it = std::lower_bound(pgSummaries.begin(), pgSummaries.end(), page,
                                     [](const AddrBreakPgSummary& s, uint32_t p) { return s.page < p; });
    return it != pgSummaries.end() && it->page == page ? &*it : nullptr;
}

AddrBreakPgSummary& EvHndlrs::pgSummaryFor(uint32_t addr) {
    const uint32_t page = addr & ~(AddrBreakPgSummary::kPageSize - 1);
    if (AddrBreakPgSummary* s = findPgSummary(page)) return *s;
    const auto it = std::lower_bound(pgSummaries.begin(), pgSummaries.end(), page,
                                     [](const AddrBreakPgSummary& s, uint32_t p) { return s.page < p; });
    return *pgSummaries.emplace(it, page);
}

AddrBreakHndlr* EvHndlrs::findAddrBreakHndlr(uint32_t addr, int32_t nBytes, AddrBreakPgSummary** pgSummary) {
    if (dbkDebugEnabled) dbkOds("IDbk::findAddrBreakHndlr addr 0x%x nBytes %d", unsigned(addr), int(nBytes));
    uint32_t page = addr & ~(AddrBreakPgSummary::kPageSize - 1);
    AddrBreakPgSummary* s = findPgSummary(page);
    if (pgSummary) {
        const int32_t nBytesToSearch = nBytes;
        dbkAssert((nBytesToSearch == 0));
        *pgSummary = s;
    }
    AddrBreakHndlr* h = s ? s->find(addr) : nullptr;
    // The range ends at the top of the 32-bit space, never wraps past it.
    uint64_t lo = addr;
    const uint64_t end = nBytes > 0 ? uint64_t(addr) + uint64_t(nBytes) : lo;
    while (!h && lo < end) {
        if (s) h = s->findInRange(uint32_t(lo), end);
        if (h) {
            if (dbkDebugEnabled) dbkOds("IDbk::findAddrBreakHndlr found addrBkPt 0x%x", unsigned(h->addr));
            break;
        }
        const uint64_t next = uint64_t(page) + AddrBreakPgSummary::kPageSize;
        if (next >= (uint64_t(1) << 32)) break;
        page = uint32_t(next);
        lo = next;
        s = findPgSummary(page);
    }
    return h;
}

AddrBreakHndlr* EvHndlrs::addAddrBreakHndlr(uint32_t addr, AddrBreakCallBackFn fn, void* context, NatThread* ifThread,
                                            bool setNow) {
    AddrBreakPgSummary* summary = nullptr;
    if (AddrBreakHndlr* h = findAddrBreakHndlr(addr, 0, &summary)) {
        h->addCallBack(fn, context, ifThread);
        return h;
    }
    // Stored first, so that the handler the list and the callers hold is the one that stays.
    AddrBreakHndlr* h = pgSummaryFor(addr).add(&iProc, addr);
    h->addCallBack(fn, context, ifThread);
    if (setNow) h->toggleSet(true);
    if (dbkDebugEnabled) {
        dbkOds("vec.add-> AddrBreakHndlr 0x%x at addr 0x%x", unsigned(uintptr_t(h)), unsigned(addr));
        dbkOds("callB 0x%x, context 0x%x, ifThread 0x%x", unsigned(uintptr_t(fn)), unsigned(uintptr_t(context)),
               unsigned(uintptr_t(ifThread)));
    }
    addHndlr(h);
    return h;
}

void EvHndlrs::delAddrBreakHndlr(uint32_t addr, AddrBreakCallBackFn fn, void* context, NatThread* ifThread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) {
        scope.trace("IDbk::delAddrBreakHndlr at 0x%x", unsigned(addr));
        dbkOds("callB 0x%x, context 0x%x, ifThread 0x%x", unsigned(uintptr_t(fn)), unsigned(uintptr_t(context)),
               unsigned(uintptr_t(ifThread)));
    }
    AddrBreakPgSummary* summary = nullptr;
    AddrBreakHndlr* addrH = findAddrBreakHndlr(addr, 0, &summary);
    dbkAssert((addrH));
    if (addrH) removeCallBack(addrH, fn, context, ifThread, summary, true);
}

void EvHndlrs::removeCallBack(AddrBreakHndlr* h, AddrBreakCallBackFn fn, void* context, NatThread* ifThread,
                              AddrBreakPgSummary* pgSummaryPtr, bool pull) {
    h->delCallBack(fn, context, ifThread);
    if (h->nCallB > 0) return;
    if (pull) h->toggleSet(false);
    dbkAssert((pgSummaryPtr));
    delHndlr(h, true);
    if (pgSummaryPtr) pgSummaryPtr->remove(h);
    if (dbkDebugEnabled) dbkOds("Handler 0x%x removed for address 0x%x", unsigned(uintptr_t(h)), unsigned(h->addr));
}

void EvHndlrs::clearStepOverHndlrs() {
    for (EvHndlr* h = first; h; h = h->next) {
        if (h->op != EvHndlrOp_ADDR_BREAK) continue;
        auto* abh = dynamic_cast<AddrBreakHndlr*>(h);
        if (!abh) continue;
        while (EvHndlr* w = abh->popStepOverHndlr())
            if (dbkDebugEnabled) dbkOds(" popped 0x %x", unsigned(uintptr_t(w)));
    }
}

void EvHndlrs::doEvent() {
    auto* t = dynamic_cast<W32EvThread*>(iProc.session.currEvThread);
    dbkAssert((t));
    if (t) doEvent(*t, t->event);
}

void EvHndlrs::doEvent(DbgEvThread& evThread, DbgEvent& ev) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("doEvent blockEvThread %d", 0);
    printHndlrs("pre doEvent");
    if (dbkDebugEnabled) DbgEvent::traceEvent(ev);
    const uint32_t kind = ev.group;
    if (iProc.detachPending && kind == DbgEvent::WIN32_EV && ev.code != kW32ExitProcessEvent) {
        if (dbkDebugEnabled) dbkOds("WARNING: ignored event received after detach request");
        return;
    }
    bool handled = false;
    bool needDelete = false;
    if (!ev.preface()) {
        handled = true;
    } else {
        const bool onlyOne = ev.group == DbgEvent::ADVANCE;
        EvHndlr* h = onlyOne ? static_cast<EvHndlr*>(const_cast<void*>(ev.handler)) : first;
        while (h) {
            // Taken first: a handler started by this advance goes in front and waits for the next event.
            EvHndlr* nxt = onlyOne ? nullptr : h->next;
            if (h->state == EvHndlrState_COMPLETED) {
                if (dbkDebugEnabled) dbkOds("skipping unexpected completed handler");
                h = nxt;
                continue;
            }
            if ((ev.group & h->mask) != ev.group) {
                h = nxt;
                continue;
            }
            const int r = h->advance(ev);
            if (h->state == EvHndlrState_COMPLETED) needDelete = true;
            if (r == kEvHandled) {
                handled = true;
                break;
            }
            if (r == kEvReduced) {
                do {
                    EvHndlr* target = ev.reduceEv.first ? ev.reduceEv.first->toHndlr : nullptr;
                    if (!target) continue;
                    if (target->state == EvHndlrState_COMPLETED) {
                        if (dbkDebugEnabled) dbkOds("skipping unexpected completed handler - reduce");
                    } else {
                        const int r2 = target->advance(ev);
                        if (target->state == EvHndlrState_COMPLETED) needDelete = true;
                        if (r2 == kEvHandled) handled = true;
                    }
                } while (ev.reduceEv.nextInstance());
                if (handled) break;
            }
            h = nxt;
        }
    }
    ContinueParms& cp = continueParmsOf(iProc.session);
    // holdRecord: the continue record stays locked from before the signal until the wait for its
    // apply, so that the apply runs strictly between the two.
    auto signalHandled = [&](bool holdRecord) {
        if (holdRecord) cp.cSect.lock();
        // The thread no longer waits for this event once it is signalled, whether it has woken yet
        // or not: an advance handled meanwhile must wait for the thread's next apply.
        if (auto* w32Thread = dynamic_cast<W32EvThread*>(&evThread)) w32Thread->waitingForHandled = false;
        if (!kvn::SetEvent(evThread.wakeEvent)) {
            if (dbkDebugEnabled) dbkOds("EvHndlrs::doEvent() SetEvent->%d", int(natDebugApi().lastError()));
        }
    };
    if (kind == DbgEvent::ADVANCE) {
        // The event thread waits for handledDbgEvEv only after an event it posted itself: set for
        // an advance, it would let the thread apply the decisions of its next event before that
        // event is handled. Its passes apply what an advance queued; while it waits for one of its
        // own events to be handled, that event's dispatch applies them.
        if (auto* w32Thread = dynamic_cast<W32EvThread*>(&evThread)) {
            // The thread may wait for a request: the continues the advance queued are one.
            if (cp.continuesQueued()) w32Thread->requestPending();
            cp.waitOnApplyUnless(w32Thread->waitingForHandled);
        }
        cp.doStoppedCallBacks();
        if (needDelete) delCompleted();
        return;
    }
    NatThread* thread = ev.threadOf();
    if (!handled) {
        if (dbkDebugEnabled) dbkOds("DbgEvTy_ADVANCE: event not handled");
        iProc.resumeFromEvent(ContVal_NO_CONTINUE, nullptr);
    }
    for (EvHndlr* h = first; h; h = h->next)
        if (h->state == EvHndlrState_COMPLETED) needDelete = true;
    // What follows the apply is a stop to report, a handler to remove or a process or thread that
    // ended. Without any of these the event thread continues the process on its own: waiting for it,
    // or holding the record it applies, would only add a hand-over per event.
    const bool ending = iProc._procState == DbkPState_NONE || (thread && thread->_threadState == DbkTState_NONE);
    const bool pending = cp.nPending() > 0;
    if (pending && !cp.continuesQueued()) {
        // Only stops were decided: nothing waits for the event thread, whose apply would change
        // nothing but the count of stops to report. They are counted here and reported at once.
        // When every debuggee now holds its event the thread has nothing to do but wait for the
        // next request: it is left in its wait, which that request ends.
        cp.countStops();
        auto* w32Thread = dynamic_cast<W32EvThread*>(&evThread);
        if (w32Thread && w32Thread->allEventsHeld()) {
            w32Thread->waitingForHandled = false;
            w32Thread->parked = true;
        } else {
            signalHandled(false);
        }
        if (dbkDebugEnabled) dbkOds("EvHndlrs::doEvent() handled, stops only");
    } else {
        const bool waitApply = pending && (needDelete || ending || cp.stopQueued());
        signalHandled(waitApply);
        if (dbkDebugEnabled) dbkOds("EvHndlrs::doEvent() handledDbgEv set needDelete %d", int(needDelete));
        if (pending && !waitApply) return;
        if (waitApply) cp.WaitOnApply();
    }
    cp.doStoppedCallBacks();
    if (needDelete) delCompleted();
    auto* w32 = dynamic_cast<W32Proc*>(&iProc);
    if (iProc._procState == DbkPState_NONE && (iProc.procExitDone || (w32 && w32->createErr))) {
        iProc.procExitCleanup();
        // A restart starts the same process object again.
        if (iProc.releaseWord == 0 && !(w32 && w32->restartPending)) iProc.session.removeProc(&iProc);
    } else if (thread && thread->_threadState == DbkTState_NONE) {
        iProc.delThread(thread, false);
    }
}

void EvHndlrs::procGone() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("EvHndlrs::procGone()");
    alive = 0;
    if (auto* w32 = dynamic_cast<W32Proc*>(&iProc))
        if (RunHndlr* run = runHndlrOf(*w32)) run->procReset();
    bool again = true;
    while (again) {
        again = false;
        for (EvHndlr* h = first; h; h = h->next) {
            if (h->op == EvHndlrOp_RUN || h->op == EvHndlrOp_DEFAULT || h->op == EvHndlrOp_TERMINATE) continue;
            delHndlr(h, false);
            again = true;
            break;
        }
    }
}

void EvHndlrs::printHndlrs(const char* label) {
    if (!dbkDebugEnabled || !alive || !tracing) return;
    DBK_ENTRY_TRACE(scope);
    scope.trace("EvHndlrs::printHndlrs %s", label);
    EvHndlr* prev = nullptr;
    for (EvHndlr* h = first; h; h = h->next) {
        if (h == prev) {
            dbkAssert((!"loop"));
            break;
        }
        h->printHndlr();
        prev = h;
    }
}

void EvHndlrs::markHndlrsCompleted(NatThread* thread) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("EvHndlrs::markHndlrsCompleted(tOsId 0x%x)", unsigned(thread ? thread->osThreadId() : 0));
    for (EvHndlr* h = first; h; h = h->next) {
        if (h->state == EvHndlrState_COMPLETED) continue;
        NatThread* in = h->inThread();
        if (in && in != thread) continue;
        if (h->op == EvHndlrOp_RUN_CMD || h->op == EvHndlrOp_INSTR_STEP_OVER_CMD || h->op == EvHndlrOp_STMT_STEP_CMD ||
            h->op == EvHndlrOp_STMT_STEP_JV) {
            if (dbkDebugEnabled) dbkOds("cancelling evh 0x%x", unsigned(uintptr_t(h)));
            h->cancel();
        }
    }
}

bool EvHndlrs::reduceThreadExit(DbgEvent& ev, NatThread* thread) {
    bool any = false;
    for (EvHndlr* h = first; h; h = h->next) {
        if (h->inThread() != thread) continue;
        ev.reduce(nullptr, h, ReduceVal_THREAD_EXIT, &iProc, thread);
        any = true;
    }
    return any;
}

EvHndlrs* evHndlrsOf(NatProc& proc) {
    auto* w32 = dynamic_cast<W32Proc*>(&proc);
    return w32 ? w32->evHndlrs : nullptr;
}

namespace {

uint32_t natDispatchToHndlrs(NatSession& session, DbkProcId_t dbkPid) {
    auto* proc = dynamic_cast<NatProc*>(session.getProc(dbkPid));
    EvHndlrs* list = proc ? evHndlrsOf(*proc) : nullptr;
    if (!list) return kNatNotImplemented;
    list->doEvent();
    return 0;
}
uint32_t natClearHndlrs(NatProc& proc) {
    if (EvHndlrs* list = evHndlrsOf(proc)) list->procGone();
    return 0;
}

}  // namespace

void fillDispatchHooks(NatBackEnd& b) {
    b.dispatchEvent = natDispatchToHndlrs;
    b.clearHandlers = natClearHndlrs;
}

}  // namespace kvn
