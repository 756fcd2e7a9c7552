#include "WMCEvHndlrMgr.h"

#include "DbkNames.h"
#include "DbkTrace.h"
#include "EventNames.h"
#include "IProc.h"
#include "PCntrlCodes.h"
#include "WMCEvaluator.h"
#include "WMCEvent.h"
#include "WMCExecBkPt.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCOSEvent.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

struct WMCOsEvRow {
    DbgEv_t code;
    bool hasThread;
};

// Indexed by OS event kind; DbgEv_NONE: the kind makes no internal event.
constexpr WMCOsEvRow wmcOsEvRows[] = {
    {DbgEv_WMC_PROC_START, true},                   // CREATE_PROCESS
    {DbgEv_WMC_PROC_END, true},                     // EXIT_PROCESS
    {DbgEv_NONE, false},                            // DEBUGGER_ERROR
    {DbgEv_WMC_CREATE_APP_DOMAIN, false},           // CREATE_APP_DOMAIN
    {DbgEv_WMC_EXIT_APP_DOMAIN, false},             // EXIT_APP_DOMAIN
    {DbgEv_WMC_LOAD_ASSEMBLY, true},                // LOAD_ASSEMBLY
    {DbgEv_WMC_UNLOAD_ASSEMBLY, true},              // UNLOAD_ASSEMBLY
    {DbgEv_EXEC_BKPT, true},                        // BREAKPOINT
    {DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED, true},  // THREAD_INSTR_STEP_COMPLETED
    {DbgEv_WMC_BREAK_OP, true},                     // BREAK
    {DbgEv_WMC_EXCEPTION, true},                    // EXCEPTION
    {DbgEv_WMC_FEVAL_DONE, true},                   // FEVAL_COMPLETED
    {DbgEv_WMC_FEVAL_DONE, true},                   // FEVAL_EXCEPTION
    {DbgEv_WMC_THREAD_START, true},                 // CREATE_THREAD
    {DbgEv_WMC_THREAD_END, true},                   // EXIT_THREAD
    {DbgEv_WMC_LOAD_MODULE, false},                 // LOAD_MODULE
    {DbgEv_WMC_UNLOAD_MODULE, false},               // UNLOAD_MODULE
    {DbgEv_WMC_CLASS_DELTA, false},                 // LOAD_CLASS
    {DbgEv_NONE, false},                            // UNLOAD_CLASS
    {DbgEv_WMC_THREAD_LOG_EVENT, true},             // LOG_MESSAGE
    {DbgEv_WMC_THREAD_LOG_EVENT, true},             // LOG_SWITCH
    {DbgEv_NONE, false},                            // CONTROL_C_TRAP
    {DbgEv_WMC_NAME_CHANGE, true},                  // NAME_CHANGE
    {DbgEv_NONE, false},                            // UPDATE_MODULE_SYMBOLS
    {DbgEv_NONE, false},                            // EDIT_AND_CONTINUE_REMAP
    {DbgEv_NONE, false},                            // BREAKPOINT_SET_ERROR
    {DbgEv_WMC_STOP_COMPLETED, true},               // STOP_COMPLETED
    {DbgEv_WMC_BROWSER_EXIT, true},                 // BROWSER_EXIT
    {DbgEv_WMC_THREAD_MDA_NOTIFY, true},            // MDA_NOTIFY
};
static_assert(sizeof wmcOsEvRows / sizeof *wmcOsEvRows == WMCOsEv_MDA_NOTIFY + 1);

const DbkProcAddr_t* wmcBkPtAddrOf(BkPtAddr addr) { return reinterpret_cast<const DbkProcAddr_t*>(addr); }

}  // namespace

WMCEvHndlrMgr::WMCEvHndlrMgr(IProc* proc, WMCProcServices* svc) : EvHndlrMgr(proc), services(svc) {}

IThread* WMCEvHndlrMgr::queueOsEvent(const WMCOSEvent& os) {
    if (os.kind > WMCOsEv_MDA_NOTIFY || wmcOsEvRows[os.kind].code == DbgEv_NONE) return nullptr;
    const WMCOsEvRow& row = wmcOsEvRows[os.kind];
    auto* ev = new WMCEvent(iProc, int32_t(os.appDomId), row.hasThread ? os.dbkTId : 0, row.code);
    uint32_t cd = uint32_t(os.clientData);
    switch (os.kind) {
        case WMCOsEv_BREAKPOINT: {
            ev->data[0] = cd;
            WMCEvaluator* eval = services->defaultEvaluator();
            WMCExecBkPt* bkPt = eval ? eval->findExecBkPt(int32_t(cd)) : nullptr;
            if (bkPt) {
                ev->data[1] = bkPt->address.u.wmcil.modId;
                ev->data[2] = bkPt->address.u.wmcil.funcTok;
                ev->data[3] = bkPt->address.u.wmcil.off;
                if (dbkDebugEnabled)
                    dbkOds("WMCOSEvent_BREAKPOINT dbkTID %d at %s %d(%s)", int(os.dbkTId), bkPt->function->name,
                           int(bkPt->offset), bkPt->isIL ? "IL" : "NAT");
            } else if (dbkDebugEnabled) {
                // Matches no registration, so the process continues past it.
                dbkOds("WMCOSEvent_BREAKPOINT dbkTID %d: unknown breakpoint id %d", int(os.dbkTId), int(cd));
            }
            break;
        }
        case WMCOsEv_THREAD_INSTR_STEP_COMPLETED:
            ev->data[0] = cd & 0xFFFFu;
            ev->data[1] = cd >> 16;
            if (dbkDebugEnabled)
                dbkOds("WMCOSEvent_THREAD_INSTR_STEP_COMPLETED stepId %d reason 0x%x", int(ev->data[0]),
                       unsigned(ev->data[1]));
            break;
        case WMCOsEv_EXCEPTION: {
            auto* t = dynamic_cast<WMCThread*>(ev->iThread);
            if (!t) {
                // The server named a thread this process never saw: nobody can decide about it.
                if (dbkDebugEnabled) dbkOds("WMCOSEvent_EXCEPTION of unknown dbkTID %d continued", int(os.dbkTId));
                delete ev;
                services->setProcContinue(ContVal_CONTINUE, 0);
                return nullptr;
            }
            t->excptPending = true;
            ev->data[0] = (cd ? WMCExcptUnhandled : 0u) | (t->funcCallsInProgress ? WMCExcptInCall : 0u);
            break;
        }
        case WMCOsEv_FEVAL_COMPLETED:
        case WMCOsEv_FEVAL_EXCEPTION:
            ev->data[0] = (cd >> 16) & 0x7FFFu;
            ev->data[1] = cd & 0xFFFFu;
            ev->data[2] = cd >> 31;
            break;
        case WMCOsEv_CREATE_THREAD:
            ev->data[0] = cd;
            ev->data[1] = os.dbkTId;
            break;
        case WMCOsEv_EXIT_THREAD:
        case WMCOsEv_LOAD_MODULE:
        case WMCOsEv_UNLOAD_MODULE: ev->data[0] = cd; break;
        case WMCOsEv_LOAD_CLASS:
            // The server carries the module id in the thread field.
            ev->data[0] = os.dbkTId;
            ev->data[1] = cd;
            break;
        default: break;
    }
    enqueueEvent(ev);
    return ev->iThread;
}

void WMCEvHndlrMgr::addCompletionEvent(EvHndlr* h) {
    auto* ev = new WMCEvent(iProc, -1, 0, DbgEv_HNDLR_COMPLETION);
    ev->iThread = nullptr;
    ev->data[0] = uintptr_t(h);
    enqueueEvent(ev);
}

void WMCEvHndlrMgr::unregisterInterestInOneTimeEvent(DbgEvent* ev) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("unregisterInterestInOneTimeEvent()");
    void* done = reinterpret_cast<void*>(static_cast<WMCEvent*>(ev)->data[0]);
    HndlrCallList* list = callList(DbgEv_HNDLR_COMPLETION);
    if (!list) return;
    ListLink* cur = list->firstLink();
    while (cur) {
        ListLink* next = cur == list->lastLink() ? nullptr : cur->next;
        auto* cp = static_cast<HndlrCallParm*>(cur);
        if (cp->clientData == done && cp->hndlr) {
            bool found = false;
            VecIter<HndlrCallParm*> vi(cp->hndlr->registeredCalls);
            while (HndlrCallParm** slot = vi.next()) {
                if (*slot == cp) {
                    cp->hndlr->registeredCalls.freeSlot(slot);
                    found = true;
                    break;
                }
            }
            dbkAssert(found);
            list->unlink(cp);
            delete cp;
        }
        cur = next;
    }
}

void WMCEvHndlrMgr::handleUnmatchedEvent(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    if (dbkDebugEnabled) dbkOds("WMCEvHndlrMgr::handleUnmatchedEvent(%s )", evCodeName(ev->eventCode));
    switch (ev->eventCode) {
        case DbgEv_EXEC_BKPT:
            if (dbkDebugEnabled) dbkOds("stale (deleted?) breakpoint ignored");
            break;
        case DbgEv_HNDLR_COMPLETION: return;
        case DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED: {
            auto* t = dynamic_cast<WMCThread*>(ev->iThread);
            int32_t stepper = int32_t(ev->data[0]);
            if (dbkDebugEnabled) dbkOds("stale stepper %d reason %d", int(stepper), int(ev->data[1]));
            // An unknown thread, one that waits for no step or a stepper the thread does not hold
            // leaves nothing to release.
            bool held = false;
            if (t)
                for (const WMCThread::ThreadStepper& s : t->steppers) held = held || (s.id == stepper && s.inUse);
            if (held && t->waitingForThreadInstrStep) {
                t->releaseStepper(stepper);
                services->clearPendingStepper(stepper);
            } else if (dbkDebugEnabled) {
                dbkOds("stale stepper %d: no thread waits for it", int(stepper));
            }
            break;
        }
        default:
            if (dbkDebugEnabled) dbkOds("unrecognized unhandled event ignored");
            break;
    }
    services->setProcContinue(ContVal_CONTINUE, 0);
}

bool WMCEvHndlrMgr::takeBkPtRef(BkPtAddr addr) {
    const DbkProcAddr_t* a = wmcBkPtAddrOf(addr);
    // A registration without an address watches every breakpoint the server reports for its
    // thread; it sets none.
    if (!a) return true;
    WMCEvaluator* eval = services->defaultEvaluator();
    if (!eval) return false;
    if (WMCExecBkPt* bp = eval->findExecBkPt(*a)) {
        dbkAssert(bp->refCount > 0);
        ++bp->refCount;
        if (dbkDebugEnabled) dbkOds("current refCount %d", int(bp->refCount));
        return true;
    }
    WMCModule* mod = eval->findModule(a->u.wmcil.modId);
    WMCFunction* func = mod ? mod->findFunctionByToken(a->u.wmcil.funcTok) : nullptr;
    bool il = (a->u.wmcil.off & 0x80000000u) != 0;
    if (!func || !eval->addExecBkPt(mod, func, il, a->u.wmcil.off & 0x7FFFFFFFu).isOk()) {
        if (dbkDebugEnabled) dbkOds("addExecBkPt failed");
        return false;
    }
    return true;
}

void WMCEvHndlrMgr::dropBkPtRef(BkPtAddr addr) {
    const DbkProcAddr_t* a = wmcBkPtAddrOf(addr);
    WMCEvaluator* eval = services->defaultEvaluator();
    WMCExecBkPt* bp = a && eval ? eval->findExecBkPt(*a) : nullptr;
    if (!bp) return;
    --bp->refCount;
    if (dbkDebugEnabled) dbkOds("exec bkpt refcount %d", int(bp->refCount));
    if (bp->refCount <= 0) eval->delExecBkPt(bp);
}
