#include "DataBkPtHndlr.h"

#include <vector>

#include "AddrBreakHndlr.h"
#include "DataBkPtSummary.h"
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlrConventions.h"
#include "EvHndlrs.h"
#include "IAddrBkPt.h"
#include "NatSession.h"
#include "RunHndlr.h"
#include "W32Proc.h"
#include "W32TContext.h"
#include "W32Thread.h"

namespace kvn {

namespace {

// Addresses from here on are system code on the 9x family: no breakpoint can be planted there.
constexpr uint32_t kDataSystemSpace = 0x80000000u;

void dataFaultThreadCheck(NatThread* evThread, W32Thread* faultThread) {
    if (evThread != faultThread) dbkAssertFct("( currEv->threadOf() == bkPtSummary->faultThread )", __FILE__, __LINE__);
}

}  // namespace

DataBkPtHndlr* (*DataBkPtHndlr::make)(W32Proc& proc) = DataBkPtHndlr::makeDefault;

DataBkPtHndlr* DataBkPtHndlr::makeDefault(W32Proc& proc) { return new DataBkPtHndlr(&proc); }

DataBkPtHndlr::DataBkPtHndlr(NatProc* proc) : EvHndlr(EvHndlrOp_DATA_BREAKPOINT, proc, true) {
    mask = DbgEvent::REDUCE;
}

W32Proc& DataBkPtHndlr::proc() { return *static_cast<W32Proc*>(iProc); }
DataBkPtSummary& DataBkPtHndlr::summary() { return proc().dataBkPts(); }

EvHndlrState_t DataBkPtHndlr::start(DbkRetVal* ret) {
    // The client never hears of this handler's end.
    *ret = hndlrDeferredStart(*this, false);
    siteABH = nullptr;
    return EvHndlrState_ACTIVE;
}

void DataBkPtHndlr::armSite(uint32_t site) {
    faultSite = site;
    if (siteABH) return;
    if (!iProc->session.multiProcOk && site >= kDataSystemSpace) return;
    siteABH = proc().evHndlrs->addAddrBreakHndlr(site, addrBreakCallBack, this, nullptr, false);
    if (!siteABH) return;
    siteABH->pushStepOverHndlr(this);
    siteABH->toggleSet(true);
}

int DataBkPtHndlr::addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread) {
    auto* self = static_cast<DataBkPtHndlr*>(context);
    if (dbkDebugEnabled)
        dbkOds("DataBkPtHndlr::addrBreakCallBack procId 0x%x threadId 0x%x at 0x%x",
               unsigned(proc ? proc->osProcId() : 0), unsigned(thread ? thread->osThreadId() : 0), unsigned(addr));
    AddrBreakHndlr* abh = self->proc().evHndlrs->findAddrBreakHndlr(addr, 0);
    if (!abh) {
        dbkAssertFct("(abh)", __FILE__, __LINE__);
        return 1;
    }
    abh->setReduceParm(self, ReduceVal_AT_BKPT);
    return 1;
}

bool DataBkPtHndlr::runWhenOccurs(IAddrBkPt* bp) {
    DataBkPtSummary& s = summary();
    bp->occurDetails.set(s.effAddr, s.wasWriteFault != 0);
    DbkProcAddr_t where{};
    where.form = DAF_32;
    where.u.a32.off = s.faultSite;
    DbkShouldStop_t action = DbkShouldStop_RESUME;
    if (bp->callBacks) bp->callBacks->whenOccurs(&where, s.faultThread, &action);
    bp->occurDetails.clear();
    return action == DbkShouldStop_STOP;
}

void DataBkPtHndlr::stepFaultThread() {
    W32Thread* t = summary().faultThread;
    if (siteABH && t) siteABH->stepThreadOverBreak(t, nullptr);
}

int DataBkPtHndlr::advance(DbgEvent& ev) {
    const uint32_t v = hndlrReduceVal(ev);
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("DataBkPtHndlr::advance(%s)", reduceValStr(v));
    DataBkPtSummary& s = summary();
    switch (v) {
        case ReduceVal_PROTECT_FAULT: return advanceProtectFault(ev);
        case ReduceVal_INSTR_STEP: return advanceInstrStep(ev);
        case ReduceVal_ANY_STOPPED:
            s.endFault();
            if (RunHndlr* run = runHndlrOf(proc())) run->delWaitingHndlr(this);
            iProc->resumeFromEvent(ContVal_CONTINUE, nullptr);
            return kEvHandled;
        case ReduceVal_DATA_BKPT_FAULT: {
            dataFaultThreadCheck(ev.threadOf(), s.faultThread);
            if (!s.faultBkPt) {
                dbkAssertFct("( faultBkPt )", __FILE__, __LINE__);
                return kEvHandled;
            }
            W32Thread* t = s.faultThread;
            if (runWhenOccurs(s.faultBkPt)) {
                if (t) t->changeWhyStopped(DbkTStop_AT_BP);
                iProc->resumeFromEvent(ContVal_NO_CONTINUE, t);
            } else {
                iProc->resumeFromEvent(ContVal_CONTINUE, nullptr);
            }
            return kEvHandled;
        }
        case ReduceVal_AT_BKPT:
            // The thread stopped at a watched access runs again: it executes the instruction
            // alone now, as it would have without the stop.
            if (siteABH && s.faultThread && ev.threadOf() == s.faultThread && s.faultPage) stepFaultThread();
            return kEvHandled;
        default: return kEvHandled;
    }
}

int DataBkPtHndlr::advanceProtectFault(DbgEvent& ev) {
    DataBkPtSummary& s = summary();
    dataFaultThreadCheck(ev.threadOf(), s.faultThread);
    // The clients are asked once the page's state is taken: a client may disable or delete watches
    // from its callback, which takes them off the page (and the page away with its last one).
    std::vector<IAddrBkPt*> hit;
    if (DataPageInfo* page = s.faultPage) {
        for (DataPageFrag& frag : page->frags) {
            IAddrBkPt* bp = frag.bkPt;
            // A read of a page that holds a write watch: whether the range changed shows only
            // once the instruction ran.
            const bool writeWatchRead = bp->acc == DbkMemAcc_WRITE && !s.wasWriteFault;
            if (writeWatchRead) {
                frag.bytesBefore = frag.readBytes(proc());
                frag.checkSum = frag.computeCheckSum(proc());
                frag.haveCheckSum = 1;
            }
            const bool inRange =
                s.effAddr >= frag.addr && uint64_t(s.effAddr) < uint64_t(frag.addr) + uint64_t(frag.len);
            if (inRange && !writeWatchRead) hit.push_back(bp);
        }
    }
    // A site the handler could not arm (system code on 9x) is handled below; only a step the
    // clients took away during their callbacks leaves the instruction to run again as it is.
    const bool armed = siteABH != nullptr;
    bool stop = false;
    for (IAddrBkPt* bp : hit) {
        if (!s.watchesOnPage(bp)) continue;
        s.faultBkPt = bp;
        if (runWhenOccurs(bp)) stop = true;
    }
    W32Thread* t = s.faultThread;
    if (stop) {
        if (t) t->changeWhyStopped(DbkTStop_AT_BP);
        iProc->resumeFromEvent(ContVal_NO_CONTINUE, t);
        // The reported stop emptied the step-over queues. The thread that runs on from here is
        // stepped over the site's breakpoint first: the handler wants that step's end, to protect
        // the page again, or the watch would be lost.
        if (siteABH) {
            siteABH->delStepOverHndlr(this);
            siteABH->pushStepOverHndlr(this);
        }
        return kEvHandled;
    }
    if (armed && !siteABH) {
        // The client took away the watch that faulted, and the step with it: the instruction runs
        // again as it is, meeting whatever watch the page still has.
        s.endFault();
        iProc->resumeFromEvent(ContVal_CONTINUE, nullptr);
        return kEvHandled;
    }
    if (!iProc->session.multiProcOk && t && t->context && t->context->currIp() >= kDataSystemSpace) {
        // System code cannot be stepped there: the page stays open until any thread stops.
        if (RunHndlr* run = runHndlrOf(proc())) run->addWaitingHndlr(RunWaitKind_ANY_STOPPED, this, nullptr);
        iProc->resumeFromEvent(ContVal_CONTINUE, nullptr);
        return kEvHandled;
    }
    stepFaultThread();
    return kEvHandled;
}

int DataBkPtHndlr::advanceInstrStep(DbgEvent& ev) {
    DataBkPtSummary& s = summary();
    EvHndlr* next = nullptr;
    if (siteABH) {
        next = siteABH->popStepOverHndlr();
        proc().evHndlrs->delAddrBreakHndlr(faultSite, addrBreakCallBack, this, nullptr);
        siteABH = nullptr;
    }
    W32Thread* kept = s.faultThread;
    std::vector<IAddrBkPt*> changed;
    if (DataPageInfo* page = s.faultPage) {
        for (DataPageFrag& frag : page->frags) {
            if (frag.bkPt->acc != DbkMemAcc_WRITE || !frag.haveCheckSum) continue;
            const uint32_t after = frag.computeCheckSum(proc());
            frag.haveCheckSum = 0;
            const bool differ = frag.readBytes(proc()) != frag.bytesBefore;
            frag.bytesBefore.clear();
            if (!differ) continue;
            if (dbkDebugEnabled)
                dbkOds("checksums differ frag at 0x%x len %d before 0x%x after 0x%x", unsigned(frag.addr),
                       int(frag.len), unsigned(frag.checkSum), unsigned(after));
            changed.push_back(frag.bkPt);
        }
    }
    // As at the fault, a client may take watches away while it is asked.
    bool stop = false;
    for (IAddrBkPt* bp : changed) {
        if (!s.watchesOnPage(bp)) continue;
        s.faultBkPt = bp;
        if (runWhenOccurs(bp)) stop = true;
    }
    s.endFault();
    if (stop) {
        if (kept) kept->changeWhyStopped(DbkTStop_AT_BP);
        iProc->resumeFromEvent(ContVal_NO_CONTINUE, kept);
        return kEvHandled;
    }
    if (next) {
        ev.reduce(this, next, ReduceVal_INSTR_STEP, iProc, kept);
        return kEvReduced;
    }
    iProc->resumeFromEvent(ContVal_CONTINUE, nullptr);
    return kEvHandled;
}

void DataBkPtHndlr::cancel() {
    if (dbkDebugEnabled) dbkOds("DataBkPtHndlr::cancel() siteABH 0x%x", unsigned(uintptr_t(siteABH)));
    if (!siteABH) return;
    siteABH->delStepOverHndlr(this);
    proc().evHndlrs->delAddrBreakHndlr(faultSite, addrBreakCallBack, this, nullptr);
    siteABH = nullptr;
}

}  // namespace kvn
